/*
 * Maps the settings' COM numbers to Linux device paths and opens them as configured serial ports.
 * comPortDevicePath tries the VELQUIN_COM<n> override first, then the sorted device list.
 * openCommPort uses that path, opens the device, and applies the speed and 8N1 framing. When any
 * step fails, it returns a CommPortFailure and a reason instead of a port.
 */
#include "runtime/ports/serial_ports.h"

#include "runtime/ports/log_category.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

QStringList systemSerialDevices()
{
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    // Sorting keeps the numbering stable whatever order the system reports devices in.
    std::sort(devices.begin(), devices.end());
    return devices;
}

QString comPortDevicePath(int comNumber)
{
    if (comNumber < 1)
        return QString();
    const QByteArray overridePath = qgetenv(QByteArray("VELQUIN_COM") + QByteArray::number(comNumber));
    if (!overridePath.isEmpty())
        return QString::fromLocal8Bit(overridePath);
    const QStringList devices = systemSerialDevices();
    // For example, with /dev/ttyACM0 and /dev/ttyS0 listed, COM 2 is /dev/ttyS0 and COM 3 is
    // empty.
    return comNumber <= devices.size() ? devices.at(comNumber - 1) : QString();
}

CommPortResult openCommPort(int comNumber, int baudRate)
{
    CommPortResult result;
    const QString device = comPortDevicePath(comNumber);
    if (device.isEmpty()) {
        qCInfo(lcDocumentIo) << "no device for COM" << comNumber;
        result.failure = CommPortFailure::NoDevice;
        return result;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(device);
    // Qt opens serial ports exclusively (it takes the device lock).
    if (!port->open(QIODevice::ReadWrite)) {
        qCInfo(lcDocumentIo) << "cannot open" << device << port->errorString();
        result.failure = CommPortFailure::OpenFailed;
        result.reason = port->errorString();
        return result;
    }
    // The checks short-circuit: a speed of 0 or less is refused before any setter runs, and the
    // first refused setter stops the rest.
    const bool configured = baudRate > 0 && port->setBaudRate(baudRate) &&
                            port->setDataBits(QSerialPort::Data8) && port->setParity(QSerialPort::NoParity) &&
                            port->setStopBits(QSerialPort::OneStop) &&
                            port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        result.failure = CommPortFailure::SettingsRefused;
        result.reason = baudRate > 0 ? port->errorString() : QStringLiteral("invalid speed %1").arg(baudRate);
        qCInfo(lcDocumentIo) << "settings refused by" << device << result.reason;
        // Returning drops the opened port, and destroying it closes the device again.
        return result;
    }
    // The poll reads at most 1024 bytes; keeping more would only hold stale sentences.
    port->setReadBufferSize(1024);
    // Discards whatever was queued before the port is handed to the caller.
    port->clear(QSerialPort::AllDirections);
    result.port = std::move(port);
    return result;
}
