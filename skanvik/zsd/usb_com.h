#pragma once

#include <QString>
#include <QStringList>

namespace zsd {

class IsUsbCom {
public:
    virtual ~IsUsbCom() = default;
    virtual QStringList baseNames() const { return {}; }
    virtual QStringList driverNames() const { return {}; }
};

// Tells whether a serial port belongs to a scanner's USB interface: its USB interface,
// product or driver text contains "RZT Series USB Device Driver" or "RZT-Q2 USB Device Driver".
class RztUsbCom : public IsUsbCom {
public:
    explicit RztUsbCom(const QString& sysRoot = QStringLiteral("/sys"));
    // port: a device path such as /dev/ttyACM0, or the bare name ttyACM0
    bool isUsbCom(const QString& port) const;

private:
    QString m_sysRoot;
};

} // namespace zsd
