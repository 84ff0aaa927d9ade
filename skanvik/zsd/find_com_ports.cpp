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

FindComPorts::FindComPorts(const QString& sysRoot) : d(std::make_unique<Private>())
{
    d->sysRoot = sysRoot;
}

FindComPorts::~FindComPorts() = default;

void FindComPorts::addBaseName(const QString& baseName)
{
    d->baseNames.prepend(baseName);
}

void FindComPorts::addDriverName(const QString& driverName)
{
    d->driverNames.append(driverName);
}

QStringList FindComPorts::baseNames() const
{
    return d->baseNames;
}

QStringList FindComPorts::driverNames() const
{
    return d->driverNames;
}

int FindComPorts::find(QStringList& ports, QStringList& descriptions, bool allPorts) const
{
    bool ok = false;
    const auto present = listSysfsSerialPorts(d->sysRoot, &ok);
    if (!ok)
        return 0;
    QStringList foundPorts;
    QStringList foundDescriptions;
    for (const SysfsSerialPort& port : present) {
        if (matchesDriverName(port.texts, d->driverNames)) {
            foundPorts.prepend(port.path);
            foundDescriptions.prepend(port.description);
        } else if (allPorts) {
            foundPorts.append(port.path);
            foundDescriptions.append(port.description);
        }
    }
    ports += foundPorts;
    descriptions += foundDescriptions;
    return ports.size();
}

} // namespace zsd
