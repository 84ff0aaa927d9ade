/*
 * Turns range, gain, sector, train, profile and keyed-in changes into calls on a SonarControls
 * value, then refreshes the mini bar and the panel. controls() builds that value afresh on each
 * call from the document's settings, command, train angle and clear-pending flag, and the controls
 * act on these. Each stepping method checks allowed with the Up id of its kind, so up and down
 * share one permission. It refreshes only when the step reports a change.
 */
#include "shell/pelorin_doc.h"

#include "link/range_table.h"
#include "runtime/live/sonar_link.h"
#include "shell/command_ids.h"
#include "shell/control_texts.h"
#include "shell/ctrl_panel_dlg.h"
#include "shell/mini_settings_bar.h"

// Sonar control changes: the head's settings stepped or keyed in from the hot keys, the toolbar,
// the panel and the mini bar, and the texts both control surfaces show.

SonarControls CPelorinDoc::controls()
{
    return SonarControls{m_settings, m_command, m_trainAngle, m_clearPending};
}

PanelTexts CPelorinDoc::panelTexts(bool miniBar) const
{
    PanelTexts t;
    const double metres = range_table::metresForIndex(m_settings.rangeIndex);
    // The panel text also shows the range index; the mini bar gets only the metres in the chosen
    // units.
    t.range = miniBar ? control_texts::miniBarRange(metres, m_settings.units)
                      : control_texts::panelRange(m_settings.rangeIndex, metres, m_settings.units);
    t.gain = control_texts::gain(m_command.gain());
    // The sector width is multiplied by three to give the degrees that are shown.
    t.sector = control_texts::degrees(m_command.sectorWidth() * 3);
    t.train = control_texts::degrees(m_trainAngle);
    t.profile = control_texts::profileMode(m_settings.profileDispMode);
    return t;
}

void CPelorinDoc::settingsRefresh()
{
    if (m_miniBar)
        m_miniBar->refresh(panelTexts(true));
    if (m_panel)
        m_panel->refresh(panelTexts(false));
    // A clear that a control change requested is carried out once here on the link's image and
    // history. The flag is reset even when there is no link, so it does not linger.
    if (m_clearPending) {
        if (m_link)
            m_link->clearImageAndHistory();
        m_clearPending = false;
    }
    // While disconnected, the status mark is reset and a repaint is requested here, so the new
    // settings show.
    if (!connected()) {
        emit statusResetMark();
        emit repaintRequested();
    }
    // The cursor read-outs follow the new range at once, not at the next mouse move.
    emit statusChanged();
}

void CPelorinDoc::rangeStep(int delta, SonarControls::Source source)
{
    if (!allowed(cmd::RangeUp))
        return;
    if (controls().rangeStep(delta, source))
        settingsRefresh();
}

void CPelorinDoc::gainStep(int delta, SonarControls::Source source)
{
    if (!allowed(cmd::GainUp))
        return;
    if (controls().gainStep(delta, source))
        settingsRefresh();
}

void CPelorinDoc::sectorStep(int delta)
{
    if (!allowed(cmd::SectorUp))
        return;
    if (controls().sectorStep(delta))
        settingsRefresh();
}

void CPelorinDoc::trainStep(int delta)
{
    if (!allowed(cmd::TrainUp))
        return;
    if (controls().trainStep(delta))
        settingsRefresh();
}

void CPelorinDoc::profileStep(int delta)
{
    // Profile steps make no permission check and always refresh.
    controls().profileStep(delta);
    settingsRefresh();
}

void CPelorinDoc::rangeReleased()
{
    if (!allowed(cmd::RangeUp))
        return;
    // On release, the range is set from the index already held in the settings. No refresh follows
    // here.
    controls().rangeFromPosition(m_settings.rangeIndex);
}

void CPelorinDoc::keyIn(SonarControls::KeyInKind kind, const QString& text)
{
    if (!allowed(cmd::KeyInRange))
        return;
    if (controls().keyIn(kind, text))
        settingsRefresh();
}
