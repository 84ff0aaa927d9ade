#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace zsd {

// Lists the serial ports the kernel knows (sysfs class tty). A port is the scanner's when the
// interface, product or driver text of its USB device contains a registered driver name.
// Port names are device paths (/dev/ttyACM0, /dev/ttyUSB0, ...).
class FindComPorts {
public:
    // sysRoot: the root of the device tree, normally "/sys"; tests give a fake one.
    explicit FindComPorts(const QString& sysRoot = QStringLiteral("/sys"));
    ~FindComPorts();

    void addBaseName(const QString& baseName);
    void addDriverName(const QString& driverName);
    QStringList baseNames() const;
    QStringList driverNames() const;

    // Appends the ports (scanner ports first) and their descriptions; returns ports.size().
    // allPorts false: only the scanner's ports.
    int find(QStringList& ports, QStringList& descriptions, bool allPorts) const;

private:
    class Private;
    std::unique_ptr<Private> m_d;
};

} // namespace zsd
