#pragma once

#include <QHash>
#include <QList>

#include <functional>

// One handler per command id, filled while the main window is built: the window, its view and
// the document each add the commands they carry out. A menu click, a toolbar button, an
// accelerator and the context menu all end in run().
class CommandRegistry {
public:
    using Handler = std::function<void()>;

    // False for an id that already has a handler (logged): the first handler stays, so two
    // owners of one command show up at once rather than as a command that silently changed.
    bool add(int id, Handler handler);
    bool contains(int id) const { return m_handlers.contains(id); }
    // Runs the id's handler; false for an id nobody added.
    bool run(int id) const;
    QList<int> ids() const { return m_handlers.keys(); }

private:
    QHash<int, Handler> m_handlers;
};
