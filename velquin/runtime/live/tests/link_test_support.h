#pragma once

#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "document/sonar_settings.h"
#include "link/sonar_hold.h"
#include "link/switch_command.h"
#include "runtime/ports/survey_outputs.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until pred holds or timeoutMs passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);
// Runs the event loop for ms milliseconds.
void spin(int ms);

// Starts a program of the build with fork and exec, its standard output into outputFd (or
// /dev/null with -1); -1 when it cannot be started. QProcess starts children with a clone() that
// ThreadSanitizer's runtime cannot follow, and these tests run under it.
pid_t startProgram(const QStringList& programAndArguments, int outputFd = -1);
// Waits up to timeoutMs for the child to end; true when it has.
bool waitForChild(pid_t pid, int timeoutMs);

// The sonar-head-sim program on 127.0.0.1 with an ephemeral port, stopped by process id.
class SimulatorProcess {
public:
    ~SimulatorProcess();
    // False when the program cannot be started or does not report its port in time.
    bool start(const QStringList& extraArguments = {});
    quint16 port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_output = -1; // an unlinked file: the child never blocks on it, the test reads it with pread
    quint16 m_port = 0;
};

// A scripted head inside the test: answers every 27-byte command with one record made by
// makeRecord(index) and keeps every command with the time it arrived. It works on the thread
// that created it; the reply shaping and the lists may be used from any thread.
class ScriptedHead : public QObject {
public:
    struct Command {
        QByteArray bytes;
        qint64 receivedNs = 0;   // since the head started
        qint64 sinceReplyNs = 0; // since the previous reply was written
    };

    explicit ScriptedHead(std::function<QByteArray(int)> makeRecord,
                          const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
                          quint16 port = 0);
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Copies, taken under the head's lock.
    std::vector<Command> commands() const;
    std::vector<QByteArray> replies() const;
    std::atomic<bool> answering{true};
    // Reply shaping: send only the first truncateTo bytes (0 = all); or split a reply at
    // splitAt and send the tail splitDelayMs later: every reply, or only every splitEvery-th
    // (counted from 1).
    std::atomic<int> truncateTo{0};
    std::atomic<int> splitAt{0};
    std::atomic<int> splitDelayMs{0};
    std::atomic<int> splitEvery{0};

private:
    void onData(QTcpSocket* socket);

    QTcpServer m_server;
    QElapsedTimer m_clock;
    qint64 m_lastReplyNs = 0;
    std::function<QByteArray(int)> m_makeRecord;
    QByteArray m_pending;
    mutable std::mutex m_listsMutex; // guards m_commands, m_replies
    std::vector<Command> m_commands;
    std::vector<QByteArray> m_replies;
};

// A ScriptedHead on a thread and event loop of its own, so that timing seen by the link under
// test does not depend on the test's event loop (and the pair runs under ThreadSanitizer).
// The head is made, run and destroyed inside run(); only our own lock hands it over, so
// ThreadSanitizer checks every step.
class ThreadedHead : public QThread {
public:
    explicit ThreadedHead(std::function<QByteArray(int)> makeRecord);
    ~ThreadedHead() override; // ends the head's loop; the head goes with its thread
    ScriptedHead& head() { return *m_head; }
    quint16 port() const { return m_port; }

protected:
    void run() override;

private:
    std::function<QByteArray(int)> m_makeRecord;
    std::mutex m_mutex;
    std::condition_variable m_started;
    ScriptedHead* m_head = nullptr;
    quint16 m_port = 0;
};

// A 283-byte "YAQ" record whose bytes depend on index.
QByteArray distinctRecord(int index);

// The objects a link needs, owned together.
struct LinkFixtureObjects {
    SonarSettings settings;
    SwitchCommand command;
    GuardedSonarImage image;
    CSonarBitmap colours;
    SurveyOutputs outputs{settings};
    SonarHold hold;
    LinkFixtureObjects();
};
