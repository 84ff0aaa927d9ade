#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QAction;
class QMenu;

// The File menu's most recently played files: the list kept in the user's settings (beside the
// settings file when VELQUIN_INI names one) and its numbered menu entries, shown above a given
// separator each time the menu opens.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 4;

    // before: the entries go above this action of the menu.
    RecentFiles(QMenu* menu, QAction* before, QObject* parent = nullptr);

    // The list's own file when VELQUIN_INI is set: "<settings file's base name>-recent.ini"
    // in the settings file's folder.
    static QString recentFilesPath();

    QStringList files() const;
    // Puts the path first, dropping its older place and the oldest beyond the limit.
    void add(const QString& path);

signals:
    void openRequested(const QString& path);

private:
    void refreshMenu();

    QMenu* m_menu;
    QAction* m_before;
    QList<QAction*> m_entries;
};
