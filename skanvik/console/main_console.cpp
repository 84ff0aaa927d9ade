/*
 * Turns the command line into either an early end or a plan ready to run. parseArguments asks the
 * PlanReader for an outcome: help, version, the port list and a missing device print and return
 * false, while a plan gets its defaults, its checks and the health reporting started. run() may
 * follow only after parseArguments returned true. A refusal records RefusedOptions in
 * m_exitStatus, which exitStatus() reports ahead of the recorder's own status.
 */
#include "main_console.h"

#include "diagnostics.h"

// The program's run from its command line: the plan read (PlanReader), refused or printed when that
// is what it asks for, and handed to the Recorder; ConsoleOutput prints.

MainConsole::MainConsole(const std::atomic<bool>& stopRequested) : m_recorder(stopRequested, m_output) {}

void MainConsole::printBanner()
{
    m_output.banner(kApplicationName, kOrganizationName, kApplicationVersion, kOrganizationDomain);
}

bool MainConsole::parseArguments(const QStringList& arguments)
{
    // Reset first, so a refusal from an earlier call does not outlive this one.
    m_exitStatus = ExitStatus::Normal;
    m_output.restartProgressTimer();
    switch (m_reader.read(arguments, &m_plan)) {
    case PlanReader::Outcome::Refused: return refuse(m_reader.refusal());
    case PlanReader::Outcome::Help:
    // Both print the help text and keep the Normal status, so the program ends with 0.
    case PlanReader::Outcome::NoDevice: m_output.text(m_reader.helpText()); return false;
    case PlanReader::Outcome::Version:
        // Pending console output goes out before the version text.
        m_output.flush();
        m_reader.showVersion();
        return false;
    case PlanReader::Outcome::ListPorts: listSerialPorts(); return false;
    case PlanReader::Outcome::Plan: break;
    }
    for (const QString& notice : m_plan.applyDefaults())
        m_output.line(notice);
    // The service manager sets NOTIFY_SOCKET. When it is set, the recorder waits for a missing
    // output folder instead of refusing it.
    m_plan.waitForOutputFolder = qEnvironmentVariableIsSet("NOTIFY_SOCKET");
    // Checked only after the defaults are applied, so the checks see the final values.
    const QString refusal = m_plan.checkBeforeStart();
    if (!refusal.isEmpty())
        return refuse(refusal);
    if (m_plan.debug)
        showDiagnostics();
    const QString healthRefusal =
        m_recorder.startHealth(m_plan.statusPath, QLatin1String(kApplicationVersion), m_plan.outputFolder());
    if (!healthRefusal.isEmpty())
        return refuse(healthRefusal);
    return true;
}

int MainConsole::run()
{
    return m_recorder.run(m_plan);
}

// Returns false so callers can write "return refuse(...)", ending parseArguments with status 2.
bool MainConsole::refuse(const QString& message)
{
    m_output.line(message);
    m_exitStatus = ExitStatus::RefusedOptions;
    return false;
}

// scanners runs parallel to ports: one flag per port, telling whether it answers as a scanner's
// USB device.
void MainConsole::listSerialPorts()
{
    QStringList ports;
    QList<bool> scanners;
    m_recorder.findSerialPorts(&ports, &scanners);
    m_output.serialPorts(ports, scanners);
}
