/*
 * Lists serial ports from the sysfs tree under sysRoot and orders them: ports whose USB texts
 * match a registered driver name come first, and other ports follow only when allPorts is set.
 * Base names are stored and returned but play no part in the search.
 */
#include "zsd/find_com_ports.h"

#include "zsd/sysfs_serial.h"

namespace zsd {

class FindComPorts::Private {
public:
    QString sysRoot;
    // Kept for callers that list device path prefixes; sysfs names every port itself.
    QStringList baseNames;
    QStringList driverNames;
};

FindComPorts::FindComPorts(const QString& sysRoot) : m_d(std::make_unique<Private>())
{
    m_d->sysRoot = sysRoot;
}

FindComPorts::~FindComPorts() = default;

void FindComPorts::addBaseName(const QString& baseName)
{
    // Prepends, so the name added last comes first in baseNames().
    m_d->baseNames.prepend(baseName);
}

void FindComPorts::addDriverName(const QString& driverName)
{
    m_d->driverNames.append(driverName);
}

QStringList FindComPorts::baseNames() const
{
    return m_d->baseNames;
}

QStringList FindComPorts::driverNames() const
{
    return m_d->driverNames;
}

int FindComPorts::find(QStringList& ports, QStringList& descriptions, bool allPorts) const
{
    bool ok = false;
    const auto present = listSysfsSerialPorts(m_d->sysRoot, &ok);
    // When listing fails, nothing is appended and 0 is returned, even if ports already held
    // entries.
    if (!ok)
        return 0;
    QStringList foundPorts;
    QStringList foundDescriptions;
    for (const SysfsSerialPort& port : present) {
        if (matchesDriverName(port.texts, m_d->driverNames)) {
            // Prepending reverses the matching ports' listing order, and keeps them ahead of the
            // non-matching ones appended below.
            foundPorts.prepend(port.path);
            foundDescriptions.prepend(port.description);
        } else if (allPorts) {
            foundPorts.append(port.path);
            foundDescriptions.append(port.description);
        }
    }
    // Results are collected separately so they join after whatever the caller's lists already
    // held; the returned count includes those earlier entries.
    ports += foundPorts;
    descriptions += foundDescriptions;
    return ports.size();
}

} // namespace zsd
