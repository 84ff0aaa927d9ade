/*
 * Builds one row of label and up-down field pairs in the order of the fields array, and turns the
 * range, gain, sector and train fields' steps into the bar's own signals. Speed and Mode get fixed
 * texts once and are never connected or refreshed, so only the first four fields ever change.
 */
#include "shell/mini_settings_bar.h"

#include "shell/up_down_field.h"

#include <QHBoxLayout>
#include <QLabel>

MiniSettingsBar::MiniSettingsBar(QWidget* parent)
    : QWidget(parent), m_range(new UpDownField(this)), m_gain(new UpDownField(this)),
      m_sector(new UpDownField(this)), m_train(new UpDownField(this)), m_speed(new UpDownField(this)),
      m_mode(new UpDownField(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    // The array's order is the left-to-right order on screen, each label placed just before its
    // field.
    const std::pair<const char*, UpDownField*> fields[] = {{"Range:", m_range},   {"Gain:", m_gain},
                                                           {"Sector:", m_sector}, {"Train:", m_train},
                                                           {"Speed:", m_speed},   {"Mode:", m_mode}};
    for (const auto& [label, field] : fields) {
        layout->addWidget(new QLabel(QString::fromLatin1(label), this));
        layout->addWidget(field);
    }
    // The stretch after the last field keeps every pair packed at the left when the bar is wider
    // than its contents.
    layout->addStretch(1);
    // Speed and Mode have a zero range: their arrows change nothing.
    m_speed->setText(QStringLiteral("Fast"));
    m_mode->setText(QStringLiteral("Polar"));
    // Only the range field also forwards its release; gain, sector and train forward steps alone.
    connect(m_range, &UpDownField::stepped, this, &MiniSettingsBar::rangeStep);
    connect(m_range, &UpDownField::released, this, &MiniSettingsBar::rangeReleased);
    connect(m_gain, &UpDownField::stepped, this, &MiniSettingsBar::gainStep);
    connect(m_sector, &UpDownField::stepped, this, &MiniSettingsBar::sectorStep);
    connect(m_train, &UpDownField::stepped, this, &MiniSettingsBar::trainStep);
}

// Speed and Mode are left as the constructor set them; only the four stepping fields take new
// texts.
void MiniSettingsBar::refresh(const PanelTexts& texts)
{
    m_range->setText(texts.range);
    m_gain->setText(texts.gain);
    m_sector->setText(texts.sector);
    m_train->setText(texts.train);
}
