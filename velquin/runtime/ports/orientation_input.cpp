#include "runtime/ports/orientation_input.h"

#include "runtime/ports/log_category.h"
#include "runtime/ports/serial_ports.h"

#include <QSerialPort>

OrientationInput::OrientationInput(QObject* parent) : QObject(parent) {}

OrientationInput::~OrientationInput() = default;

bool OrientationInput::open(int comNumber, int baudRate)
{
    close();
    CommPortResult result = m_open(comNumber, baudRate);
    m_port = std::move(result.port);
    // An opener that gives no port and no reason is taken as a device that would not open.
    m_failure =
        m_port ? CommPortFailure::None
               : (result.failure == CommPortFailure::None ? CommPortFailure::OpenFailed : result.failure);
    m_error = m_port ? QString() : result.reason;
    return m_port != nullptr;
}

void OrientationInput::close()
{
    m_port.reset();
}

bool OrientationInput::poll(double pitchOffset, double rollOffset)
{
    if (!m_port || m_suspended)
        return false;
    // The port is never waited on: what has arrived since the last poll is all there is.
    m_buffer = m_port->read(kBufferSize);
    m_port->clear(QSerialPort::AllDirections);
    // No sentence in the buffer keeps the previous values.
    if (const std::optional<OrientationReading> reading =
            parseOrientationSentence(m_buffer, pitchOffset, rollOffset))
        m_values = *reading;
    emit updated();
    return true;
}
