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

// Why the serial-port open routine gave no port. Only SettingsRefused has ever been told to
// the operator on its own; the other two have always been silent (a caller that needed the
// port says that it is not available).
enum class CommPortFailure {
    None,            // the port is open
    NoDevice,        // no device for the COM number
    OpenFailed,      // the device would not open: gone, busy or not permitted
    SettingsRefused, // it opened, but refused the speed or the 8N1 framing; it is closed again
};

// Result of the serial-port open routine: the port, or why there is none.
struct CommPortResult {
    std::unique_ptr<QSerialPort> port;
    CommPortFailure failure = CommPortFailure::None;
    QString reason; // the system's words for OpenFailed and SettingsRefused, for the log
};

// Opens COM n for reading and writing, exclusive: raw 8N1, no flow control, at the given speed;
// both buffers discarded.
CommPortResult openCommPort(int comNumber, int baudRate);
// The open routine as its users hold it, so tests can stand in for a device.
using CommPortOpener = std::function<CommPortResult(int comNumber, int baudRate)>;
