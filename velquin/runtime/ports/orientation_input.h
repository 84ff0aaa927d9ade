#pragma once

#include "document/orientation_sentence.h"
#include "runtime/ports/serial_ports.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSerialPort;

// External pitch, roll and depth as the last poll found them.
using ExternalOrientationValues = OrientationReading;

// The orientation sensor's serial port. Nothing is read between polls: a poll takes what
// waits (at most 1024 bytes), discards the rest and parses the first sentence in it.
class OrientationInput : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufferSize = kOrientationBufferSize;

    explicit OrientationInput(QObject* parent = nullptr);
    ~OrientationInput() override;

    // Opens COM comNumber at the given speed, 8N1. False when it gives no port: failure()
    // says why and errorString() gives the system's reason; both are cleared by a success.
    bool open(int comNumber, int baudRate);
    CommPortFailure failure() const { return m_failure; }
    QString errorString() const { return m_error; }
    void setOpener(CommPortOpener opener) { m_open = std::move(opener); }
    void close();
    bool isOpen() const { return m_port != nullptr; }

    // Reads what waits, discards the rest and parses it. False without a port or when suspended.
    bool poll(double pitchOffset, double rollOffset);
    void setSuspended(bool suspended) { m_suspended = suspended; }
    bool suspended() const { return m_suspended; }

    const ExternalOrientationValues& values() const { return m_values; }
    void resetValues() { m_values = ExternalOrientationValues(); }
    // The bytes the last poll read.
    const QByteArray& lastBuffer() const { return m_buffer; }

signals:
    void updated();

private:
    std::unique_ptr<QSerialPort> m_port;
    CommPortOpener m_open = openCommPort;
    CommPortFailure m_failure = CommPortFailure::None; // of the last open
    QString m_error;
    QByteArray m_buffer;
    ExternalOrientationValues m_values;
    bool m_suspended = false;
};
