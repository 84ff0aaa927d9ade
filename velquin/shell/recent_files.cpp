/*
 * Keeps the recently played paths under the numbered keys "Recent File List/File1" to "File4" in
 * the store that recentSettings picks, and rebuilds the menu's entries from them. files() reads
 * the slots in order, add() rewrites every slot with the new path first, and refreshMenu runs on
 * each aboutToShow. It replaces the old actions with new ones placed before m_before, and each new
 * action emits openRequested with its full path.
 */
#include "shell/recent_files.h"

#include "document/settings_location.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {
// Each call opens the store anew, so a reader and a writer each use their own QSettings object.
QSettings recentSettings()
{
    // A settings file named by VELQUIN_INI (a crew's own profile, a test) keeps its list beside
    // it, so one profile never lists another's files.
    if (!qEnvironmentVariableIsEmpty("VELQUIN_INI"))
        return QSettings(RecentFiles::recentFilesPath(), QSettings::IniFormat);
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ombrix"),
                     QStringLiteral("Velquin"));
}

QString key(int number)
{
    return QStringLiteral("Recent File List/File%1").arg(number);
}
} // namespace

QString RecentFiles::recentFilesPath()
{
    const QFileInfo ini(settingsIniPath());
    // Example: "/home/c/crew.ini" gives "/home/c/crew-recent.ini"; completeBaseName drops only the
    // last suffix, so "a.b.ini" gives "a.b-recent.ini".
    return ini.absolutePath() + QLatin1Char('/') + ini.completeBaseName() + QStringLiteral("-recent.ini");
}

RecentFiles::RecentFiles(QMenu* menu, QAction* before, QObject* parent)
    : QObject(parent), m_menu(menu), m_before(before)
{
    // The list is read again on every opening, so a path passed to add() shows the next time the
    // menu opens without any other call.
    connect(m_menu, &QMenu::aboutToShow, this, &RecentFiles::refreshMenu);
}

QStringList RecentFiles::files() const
{
    QSettings settings = recentSettings();
    QStringList files;
    for (int i = 1; i <= kMaxFiles; ++i) {
        const QString file = settings.value(key(i)).toString();
        // Empty slots are skipped, so gaps among the numbered keys close up in the returned list.
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

void RecentFiles::add(const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList list = files();
    list.removeAll(path);
    // Removing before prepending moves a known path to the front instead of listing it twice:
    // [a,b,c,d] with add(c) gives [c,a,b,d].
    list.prepend(path);
    QSettings settings = recentSettings();
    // Every slot is written; value(i) past the end yields an empty string that clears the slot,
    // and a fifth entry is never written: [a,b,c,d] with add(e) stores e,a,b,c.
    for (int i = 0; i < kMaxFiles; ++i)
        settings.setValue(key(i + 1), list.value(i));
}

void RecentFiles::refreshMenu()
{
    for (QAction* a : std::as_const(m_entries)) {
        m_menu->removeAction(a);
        // The old action is taken off the menu now and destroyed later from the event loop.
        a->deleteLater();
    }
    m_entries.clear();
    const QStringList list = files();
    for (int i = 0; i < list.size(); ++i) {
        auto* a =
            new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(list.at(i)).fileName()), m_menu);
        a->setStatusTip(list.at(i));
        // The path is captured by value, so each entry opens its own file even after the list has
        // changed.
        connect(a, &QAction::triggered, this, [this, file = list.at(i)] { emit openRequested(file); });
        m_menu->insertAction(m_before, a);
        m_entries << a;
    }
}
