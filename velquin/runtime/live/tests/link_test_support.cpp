/*
 * Helpers for the link tests. There is a polling wait that runs the event loop, and fork/exec
 * handling that starts and reaps a head simulator, whose listening port is read from its output. A
 * scripted TCP head cuts the incoming stream into fixed-size commands and answers each with a
 * generated record, which it may truncate or split in two. A thread can host that head, and a
 * builder makes records that differ by index.
 */
#include "link_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Each turn processes events for up to 10 ms and then sleeps 200 µs. On timeout the predicate is
// asked once more, so a condition met at the last moment still counts.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

void spin(int ms)
{
    // The predicate never holds, so this just runs the event loop for ms.
    waitUntil([] { return false; }, ms);
}

pid_t startProgram(const QStringList& programAndArguments, int outputFd)
{
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<QByteArray> bytes;
    for (const QString& word : programAndArguments)
        bytes.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& word : bytes)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Without an output descriptor the child's stdout goes to /dev/null. If exec fails, the
        // child leaves with 127 and does not run the parent's code.
        const int out = outputFd >= 0 ? outputFd : ::open("/dev/null", O_WRONLY);
        if (out >= 0)
            ::dup2(out, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool waitForChild(pid_t pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A child that has been reaped counts as gone, and so does a waitpid error other than
        // EINTR. The do-while checks at least once, even with a timeout of 0.
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        QThread::msleep(10);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

SimulatorProcess::~SimulatorProcess()
{
    // The child first gets SIGTERM and 2 s to exit, then SIGKILL and another 2 s.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        if (!waitForChild(m_pid, 2000)) {
            ::kill(m_pid, SIGKILL);
            waitForChild(m_pid, 2000);
        }
    }
    if (m_output >= 0)
        ::close(m_output);
}

bool SimulatorProcess::start(const QStringList& extraArguments)
{
    char name[] = "/tmp/sonar-head-sim-XXXXXX";
    // The name is unlinked at once, so the output stays readable through m_output but leaves no
    // file behind.
    m_output = ::mkstemp(name);
    if (m_output < 0)
        return false;
    ::unlink(name);
    // Port 0 lets the system choose a free port, which the simulator then reports in its output.
    m_pid =
        startProgram(QStringList{QStringLiteral(TEST_BIN_DIR "/sonar-head-sim"), QStringLiteral("--bind"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")} +
                         extraArguments,
                     m_output);
    if (m_pid < 0)
        return false;
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        char text[512];
        // Each poll rereads the output from offset 0, looking at the first 512 bytes only.
        const ssize_t n = ::pread(m_output, text, sizeof text, 0);
        const QRegularExpressionMatch m =
            listening.match(QString::fromLatin1(text, n > 0 ? static_cast<int>(n) : 0));
        if (m.hasMatch()) {
            m_port = static_cast<quint16>(m.captured(1).toUInt());
            // A captured port of 0 counts as a failed start.
            return m_port != 0;
        }
        int status = 0;
        // A child that has already exited ends the wait at once instead of after 5 s.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        QThread::msleep(20);
    }
    return false;
}

ScriptedHead::ScriptedHead(std::function<QByteArray(int)> makeRecord, const QHostAddress& address,
                           quint16 port)
    : m_makeRecord(std::move(makeRecord))
{
    m_clock.start();
    m_server.listen(address, port);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Reparenting ties each accepted socket's lifetime to the head.
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        }
    });
}

std::vector<ScriptedHead::Command> ScriptedHead::commands() const
{
    std::lock_guard<std::mutex> lock(m_listsMutex);
    return m_commands;
}

std::vector<QByteArray> ScriptedHead::replies() const
{
    std::lock_guard<std::mutex> lock(m_listsMutex);
    return m_replies;
}

void ScriptedHead::onData(QTcpSocket* socket)
{
    m_pending += socket->readAll();
    // Commands are SwitchCommand::kSize bytes long. A partial command stays in m_pending until the
    // next readyRead completes it.
    while (m_pending.size() >= SwitchCommand::kSize) {
        Command c;
        c.bytes = m_pending.left(SwitchCommand::kSize);
        m_pending.remove(0, SwitchCommand::kSize);
        c.receivedNs = m_clock.nsecsElapsed();
        int replied = 0;
        {
            std::lock_guard<std::mutex> lock(m_listsMutex);
            replied = int(m_replies.size());
            // This is the time from the previous reply to this command, and 0 before any reply has
            // been sent.
            c.sinceReplyNs = replied == 0 ? 0 : c.receivedNs - m_lastReplyNs;
            m_commands.push_back(c);
        }
        // With answering off, commands are still recorded but get no reply.
        if (!answering)
            continue;
        // The reply index is the number of replies so far, so the first command gets
        // makeRecord(0).
        QByteArray reply = m_makeRecord(replied);
        const int truncate = truncateTo;
        const int split = splitAt;
        const int every = splitEvery;
        if (truncate > 0)
            reply.truncate(truncate);
        // With splitEvery 3, replies 2, 5, 8 (the third, sixth, ninth) are split. With splitEvery
        // 0 or below, every reply is split.
        const bool splitThis = every <= 0 || (replied + 1) % every == 0;
        if (splitThis && split > 0 && split < reply.size()) {
            socket->write(reply.left(split));
            socket->flush();
            const QByteArray tail = reply.mid(split);
            // The tail follows after splitDelayMs. Using the socket as the context drops the send
            // if the socket is destroyed first.
            QTimer::singleShot(splitDelayMs.load(), socket, [socket, tail] {
                socket->write(tail);
                socket->flush();
            });
        } else {
            socket->write(reply);
            socket->flush();
        }
        std::lock_guard<std::mutex> lock(m_listsMutex);
        m_lastReplyNs = m_clock.nsecsElapsed();
        // The stored reply is the truncated form, and the reply time is taken after the write.
        m_replies.push_back(reply);
    }
}

ThreadedHead::ThreadedHead(std::function<QByteArray(int)> makeRecord) : m_makeRecord(std::move(makeRecord))
{
    // The constructor blocks until run() has made the head, so the port is readable as soon as
    // construction returns.
    start();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_started.wait(lock, [this] { return m_head != nullptr; });
}

ThreadedHead::~ThreadedHead()
{
    // quit ends exec(), and wait joins the thread, which has destroyed the head before it ends.
    quit();
    wait();
}

void ThreadedHead::run()
{
    // The head is made on this thread, so its server and sockets are served by this thread's
    // exec() loop and destroyed when it returns.
    ScriptedHead head(m_makeRecord);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_head = &head;
        m_port = head.port();
    }
    m_started.notify_all();
    exec();
}

// Builds a 283-byte record: 'YAQ' at the start, the index in bytes 4 and 8, 250 echo bytes from
// offset 32 and 0xFC at 282. The position is split into 7-bit and 6-bit parts. For index 2,
// position 620 gives r[5] = 108 and r[6] = 4 (4 × 128 + 108 = 620). The data count 250 gives r[10]
// = 122 and r[11] = 1.
QByteArray distinctRecord(int index)
{
    QByteArray r(283, '\0');
    r[0] = 'Y';
    r[1] = 'A';
    r[2] = 'Q';
    r[4] = char(index & 0xFF);
    const int position = (600 + 10 * index) & 0x1FFF;
    r[5] = char(position & 0x7F);
    r[6] = char((position >> 7) & 0x3F);
    r[7] = 10;
    r[8] = char(index & 0x7F);
    r[9] = 1;
    r[10] = 250 & 0x7F; // data-byte count
    r[11] = 250 >> 7;
    for (int i = 0; i < 250; ++i)
        r[32 + i] = char((i * 7 + index * 13) & 0xFF);
    r[282] = char(0xFC);
    return r;
}

LinkFixtureObjects::LinkFixtureObjects()
{
    // Loopback addresses keep the link and the UDP output on this machine.
    settings.ipAddress = QStringLiteral("127.0.0.1");
    settings.outputUdpAddress = QStringLiteral("127.0.0.1");
}
