/*
 * Reads the kernel's sysfs tree to list serial ports. Each tty class entry with a device link
 * becomes a SysfsSerialPort. Its texts come from walking up from the device toward the USB device
 * above it. matchesDriverName then searches those texts for given driver names.
 */
#include "zsd/sysfs_serial.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zsd {

namespace {
constexpr int kMaxTextLength = 255;
constexpr int kMaxLevels = 4; // tty -> usb-serial port -> interface -> usb device

QString readText(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(kMaxTextLength)).trimmed();
}

QString driverOf(const QString& dir)
{
    const QFileInfo link(dir + "/driver");
    return link.exists() ? QFileInfo(link.canonicalFilePath()).fileName() : QString();
}
} // namespace

std::vector<SysfsSerialPort> listSysfsSerialPorts(const QString& sysRoot, bool* ok)
{
    std::vector<SysfsSerialPort> ports;
    const QDir classDir(sysRoot + "/class/tty");
    // ok is set before listing; a missing directory gives an empty name list and so an empty
    // result.
    if (ok)
        *ok = classDir.exists();
    QStringList names = classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    QCollator collator;
    collator.setNumericMode(true);
    // Numeric collation puts ttyUSB2 before ttyUSB10.
    std::sort(names.begin(), names.end(), collator);

    for (const QString& name : names) {
        const QString ttyDir = classDir.filePath(name);
        const QFileInfo deviceLink(ttyDir + "/device");
        if (!deviceLink.exists())
            continue; // virtual terminals and pseudo-terminals have no device
        // Legacy UART slots report type 0 when no chip answers there.
        if (QFileInfo::exists(ttyDir + "/type") && readText(ttyDir + "/type") == "0")
            continue;

        SysfsSerialPort port;
        port.path = "/dev/" + name;
        QString interfaceText;
        QString product;
        QString driver;
        QString dir = deviceLink.canonicalFilePath();
        // Each level keeps the first interface text and driver found below it. The walk stops at
        // the directory holding idVendor, which supplies product and manufacturer, or after four
        // levels.
        for (int level = 0; level < kMaxLevels && !dir.isEmpty(); ++level) {
            if (interfaceText.isEmpty())
                interfaceText = readText(dir + "/interface");
            if (driver.isEmpty())
                driver = driverOf(dir);
            if (QFileInfo::exists(dir + "/idVendor")) {
                product = readText(dir + "/product");
                const QString manufacturer = readText(dir + "/manufacturer");
                if (!manufacturer.isEmpty())
                    port.texts << manufacturer;
                break;
            }
            dir = QFileInfo(dir).absolutePath();
        }
        // Texts end up with the manufacturer first, then interface, product and driver, each only
        // when found.
        for (const QString& text : {interfaceText, product, driver})
            if (!text.isEmpty())
                port.texts << text;
        port.description = !interfaceText.isEmpty() ? interfaceText : !product.isEmpty() ? product : driver;
        ports.push_back(port);
    }
    return ports;
}

bool matchesDriverName(const QStringList& texts, const QStringList& driverNames)
{
    for (const QString& text : texts)
        for (const QString& driverName : driverNames)
            if (!driverName.isEmpty() && text.contains(driverName, Qt::CaseSensitive))
                return true;
    return false;
}

} // namespace zsd
