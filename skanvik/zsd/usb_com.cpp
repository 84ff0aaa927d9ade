/*
 * Decides whether a serial port is the scanner's by finding its name among the sysfs serial ports
 * under the configured root and matching that port's texts against two driver names.
 */
#include "zsd/usb_com.h"

#include "zsd/sysfs_serial.h"

#include <QFileInfo>

namespace zsd {

RztUsbCom::RztUsbCom(const QString& sysRoot) : m_sysRoot(sysRoot) {}

bool RztUsbCom::isUsbCom(const QString& port) const
{
    static const QStringList driverNames = {QStringLiteral("RZT Series USB Device Driver"),
                                            QStringLiteral("RZT-Q2 USB Device Driver")};
    const QString name = QFileInfo(port).fileName();
    if (name.isEmpty())
        return false;
    for (const SysfsSerialPort& present : listSysfsSerialPorts(m_sysRoot))
        if (QFileInfo(present.path).fileName() == name)
            return matchesDriverName(present.texts, driverNames);
    // A port missing from the sysfs listing is never reported as the scanner's.
    return false;
}

} // namespace zsd
