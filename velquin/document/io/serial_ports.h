#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The settings keep serial ports as COM numbers. On Linux COM n is
//   1. the device named by the environment variable VELQUIN_COM<n> when set
//      (e.g. VELQUIN_COM3=/dev/ttyUSB0, or a pseudo-terminal in tests), else
//   2. the n-th entry (1-based) of the sorted list of serial devices the system reports
//      (/dev/ttyACM0, /dev/ttyS0, /dev/ttyUSB0, ...).
// Empty when neither gives a device.
QString comPortDevicePath(int comNumber);
QStringList systemSerialDevices();

// Result of the serial-port open routine: the port, or the message the operator must see
// (empty when opening simply failed, which the routine reports silently).
struct CommPortResult {
    std::unique_ptr<QSerialPort> port;
    QString message;
};

// Opens COM n for reading and writing, exclusive: raw 8N1, no flow control, at the given speed;
// both buffers discarded.
CommPortResult openCommPort(int comNumber, int baudRate);
// The open routine as its users hold it, so tests can stand in for a device.
using CommPortOpener = std::function<CommPortResult(int comNumber, int baudRate)>;
