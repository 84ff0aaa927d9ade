#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zsd {

// What the kernel tells about one serial port (sysfs class tty).
struct SysfsSerialPort {
    QString path;        // /dev/<name>
    QString description; // USB interface text, else product, else driver name
    QStringList texts;   // interface, product, manufacturer and driver texts found
};

// The serial ports with a real device behind them, in name order; ok false when the class
// directory cannot be read. Legacy UART slots the kernel reports as absent are left out.
std::vector<SysfsSerialPort> listSysfsSerialPorts(const QString& sysRoot, bool* ok = nullptr);

// True when one of the texts contains one of the driver names (case-sensitive).
bool matchesDriverName(const QStringList& texts, const QStringList& driverNames);

} // namespace zsd
