#include "shell/command_registry.h"

#include "shell/log_category.h"

bool CommandRegistry::add(int id, Handler handler)
{
    if (!handler || m_handlers.contains(id)) {
        qCWarning(lcShell) << "command" << id << (handler ? "registered twice" : "without a handler");
        return false;
    }
    m_handlers.emplace(id, std::move(handler));
    return true;
}

bool CommandRegistry::run(int id) const
{
    const auto it = m_handlers.constFind(id);
    if (it == m_handlers.cend())
        return false;
    // A copy, so the handler stays whole even if running it changes the registry.
    const Handler handler = it.value();
    handler();
    return true;
}
