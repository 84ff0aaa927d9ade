/*
 * Runs the five setting dialogs through m_dialogs and writes the answers back into the settings,
 * the sonar command or the link. Each dialog starts from the current settings and returns an
 * optional, and an empty optional leaves the final apply step undone. The pipe and minimum range
 * dialogs also take a callback that applies values while the dialog is open. The COM port dialog
 * probes the ports, changes and reopens the link's ports, and reports any failures through the
 * prompter.
 */
#include "shell/pelorin_doc.h"

#include "runtime/live/sonar_link.h"
#include "runtime/ports/serial_ports.h"
#include "shell/document_dialogs.h"
#include "shell/port_texts.h"
#include "shell/small_dialog_rules.h"
#include "shell/ui_prompter.h"

#include <QSerialPort>

// The five setting dialogs: what each starts from, and what the document does with the answer.
// The frame's dialog runner shows them.

void CPelorinDoc::pipeParameterDialog()
{
    PipeParameters start;
    start.diameter = m_settings.circleDiameter;
    start.width = m_settings.horseShoeWidth;
    start.height = m_settings.horseShoeHeight;
    start.shape = m_settings.pipeShape;
    // Only the size fields are applied while the dialog is open. The shape is taken only from a
    // final answer.
    const auto applySize = [this](const PipeParameters& v) {
        m_settings.circleDiameter = v.diameter;
        m_settings.horseShoeWidth = v.width;
        m_settings.horseShoeHeight = v.height;
    };
    const std::optional<PipeParameters> chosen =
        m_dialogs->pipeParameters(start, m_settings.units, [this, applySize](const PipeParameters& v) {
            applySize(v);
            emit repaintRequested();
        });
    if (chosen) {
        applySize(*chosen);
        m_settings.pipeShape = chosen->shape;
    }
    emit repaintRequested();
}

void CPelorinDoc::comPortDialog()
{
    ComPortChoice start;
    start.sonarPort = m_settings.sonarComPort;
    start.rts = m_settings.rts;
    start.prdEnabled = m_settings.enablePrdInput;
    start.prdPort = m_settings.prdComPort;
    start.baudIndex = com_port_rules::baudIndex(m_settings.prdComPortBaud);
    start.sonarType = m_settings.sonarType;

    // COM1..COM32 under the serial port mapping; a port is offered when it opens now.
    QVector<int> available;
    // Each mapped device is opened read-write and closed again at once. Ports with no device path
    // are skipped, and a port that fails to open is not offered.
    for (int port = 1; port <= 32; ++port) {
        const QString device = comPortDevicePath(port);
        if (device.isEmpty())
            continue;
        QSerialPort probe(device);
        if (probe.open(QIODevice::ReadWrite)) {
            probe.close();
            available.push_back(port);
        }
    }
    // The orientation port number is passed as held while that port is open, and 0 otherwise.
    const int held = m_link->orientation().isOpen() ? m_settings.prdComPort : 0;
    const std::optional<ComPortChoice> chosen = m_dialogs->comPorts(start, available, held);
    if (!chosen)
        return;
    const ComPortChoice choice = *chosen;
    if (choice.sonarPort != m_settings.sonarComPort) {
        // Orientation input is suspended while the sonar port changes and is resumed whatever the
        // result.
        m_link->orientation().setSuspended(true);
        const bool opened = m_link->changeSonarComPort(choice.sonarPort, choice.rts);
        m_link->orientation().setSuspended(false);
        if (!opened) {
            for (const QString& text : sonarPortTexts(m_link->sonarPortFailure(), choice.sonarPort))
                m_prompter.message(text);
        }
    }
    // Every accepted answer closes the orientation port. It is reopened only when input stays
    // enabled, so the new port and baud settings take effect.
    m_link->orientation().close();
    m_settings.prdComPort = choice.prdPort;
    m_settings.enablePrdInput = choice.prdEnabled;
    // The baud index is clamped to the range 0 to 5 before it indexes kBaudList. For example, an
    // index of 9 picks entry 5.
    m_settings.prdComPortBaud = com_port_rules::kBaudList[std::clamp(choice.baudIndex, 0, 5)];
    if (m_settings.enablePrdInput && !m_link->reopenOrientationPort()) {
        for (const QString& text :
             orientationPortTexts(m_link->orientation().failure(), m_settings.prdComPort))
            m_prompter.message(text);
    }
}

void CPelorinDoc::ipAddressDialog()
{
    const std::optional<QString> address = m_dialogs->ipAddress(m_settings.ipAddress);
    if (!address)
        return;
    // In playback only the stored address changes; live, the address is handed to the link.
    if (playback())
        m_settings.ipAddress = *address;
    else
        m_link->setIpAddress(*address);
}

void CPelorinDoc::minimumRangeDialog()
{
    // Used both while the dialog is open and for the final answer, so the settings and the command
    // stay in step.
    const auto apply = [this](double metres) {
        m_settings.ppMinRange = metres;
        m_command.setProfileMinRangeMetres(metres);
    };
    if (const std::optional<double> metres = m_dialogs->minimumRange(m_settings.ppMinRange, apply))
        apply(*metres);
}

void CPelorinDoc::soundVelocityDialog()
{
    // The dialog is told whether playback runs. Only an accepted answer replaces the speed.
    if (const std::optional<double> speed = m_dialogs->soundVelocity(m_settings.speedOfSound, playback()))
        m_settings.speedOfSound = *speed;
}
