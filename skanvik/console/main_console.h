#pragma once

#include "console_output.h"
#include "exit_status.h"
#include "recorder.h"
#include "recording_plan.h"
#include "run_state.h"

#include <QString>
#include <QStringList>

#include <atomic>

// The recorder program's wiring: the command line read into a RecordingPlan, the plan handed
// to the Recorder, and both speaking through one ConsoleOutput.
class MainConsole {
public:
    static constexpr const char* kApplicationName = "Skanvik Console";
    static constexpr const char* kApplicationVersion = "2.1.0";
    static constexpr const char* kOrganizationName = "Skanvik Instruments";
    static constexpr const char* kOrganizationDomain = "skanvik.example";

    // stopRequested is set from a signal handler; the recorder checks it between scans.
    explicit MainConsole(const std::atomic<bool>& stopRequested);
    MainConsole(const MainConsole&) = delete;
    MainConsole& operator=(const MainConsole&) = delete;

    void printBanner();
    // false: the program ends with exitStatus(): 0 after help, version, the port list or
    // without a device, 2 for a refused command line. --version ends the program here.
    bool parseArguments(const QStringList& arguments);
    // The whole run of the plan; returns the exit status.
    int run();

    const RunState& runState() const { return m_recorder.runState(); }
    void setRunStateListener(RunState::Listener listener)
    {
        m_recorder.setRunStateListener(std::move(listener));
    }
    ExitStatus exitStatus() const
    {
        return m_exitStatus != ExitStatus::Normal ? m_exitStatus : m_recorder.exitStatus();
    }

private:
    bool refuse(const QString& message);
    void listSerialPorts();

    ConsoleOutput m_output;
    PlanReader m_reader;
    RecordingPlan m_plan;
    Recorder m_recorder;
    ExitStatus m_exitStatus = ExitStatus::Normal; // of reading the command line
};
