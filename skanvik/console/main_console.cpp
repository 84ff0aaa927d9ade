#include "main_console.h"

#include "diagnostics.h"

MainConsole::MainConsole(const std::atomic<bool>& stopRequested) : recorder_(stopRequested, output_) {}

void MainConsole::printBanner()
{
    output_.banner(applicationName, organizationName, applicationVersion, organizationDomain);
}

bool MainConsole::parseArguments(const QStringList& arguments)
{
    exitStatus_ = ExitStatus::Normal;
    output_.restartProgressTimer();
    switch (reader_.read(arguments, &plan_)) {
    case PlanReader::Outcome::Refused: return refuse(reader_.refusal());
    case PlanReader::Outcome::Help:
    case PlanReader::Outcome::NoDevice: output_.text(reader_.helpText()); return false;
    case PlanReader::Outcome::Version:
        output_.flush();
        reader_.showVersion();
        return false;
    case PlanReader::Outcome::ListPorts: listSerialPorts(); return false;
    case PlanReader::Outcome::Plan: break;
    }
    for (const QString& notice : plan_.applyDefaults())
        output_.line(notice);
    const QString refusal = plan_.checkBeforeStart();
    if (!refusal.isEmpty())
        return refuse(refusal);
    if (plan_.debug)
        showDiagnostics();
    const QString healthRefusal =
        recorder_.startHealth(plan_.statusPath, QLatin1String(applicationVersion), plan_.outputFolder());
    if (!healthRefusal.isEmpty())
        return refuse(healthRefusal);
    return true;
}

int MainConsole::run()
{
    return recorder_.run(plan_);
}

bool MainConsole::refuse(const QString& message)
{
    output_.line(message);
    exitStatus_ = ExitStatus::RefusedOptions;
    return false;
}

void MainConsole::listSerialPorts()
{
    QStringList ports;
    QList<bool> scanners;
    recorder_.findSerialPorts(&ports, &scanners);
    output_.serialPorts(ports, scanners);
}
