// What a monitoring system sees of the recorder: the status file in every state it reaches,
// the service manager's notify messages, and the figures behind both.
#include "console/health_status.h"
#include "console/status_file.h"

#include "qt_printers.h"
#include "recorder_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QJsonObject readStatus(const QString& path)
{
    // A missing file, or text that is not JSON, gives an empty object, which matches no state.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

// Waits until the status file shows the state (recording: with a part open); returns the last
// object read.
QJsonObject waitForState(const QString& path, const QString& state, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    QJsonObject status;
    // Re-reads every 20 ms until the state matches or the time runs out. For "recording" the file
    // must also be non-null, since a recording status may still have no part open.
    do {
        status = readStatus(path);
        if (status.value("state").toString() == state &&
            (state != "recording" || !status.value("file").isNull()))
            return status;
        QThread::msleep(20);
    } while (timer.elapsed() < timeoutMs);
    return status;
}

QString shown(const QJsonObject& object)
{
    // Compact JSON of the object, for failure messages.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Every key of the status file, with the kind of value it holds when known.
void expectShape(const QJsonObject& status)
{
    const QStringList keys{"state",         "file",       "part",        "scans",  "missed",
                           "last_scan_utc", "free_bytes", "started_utc", "version"};
    // The count check together with the loop means exactly these nine keys and no others.
    EXPECT_EQ(status.keys().size(), keys.size()) << shown(status);
    for (const QString& key : keys)
        EXPECT_TRUE(status.contains(key)) << key.toStdString() << " in " << shown(status);
    EXPECT_EQ(status.value("version").toString(), "2.1.0");
    EXPECT_TRUE(QDateTime::fromString(status.value("started_utc").toString(), Qt::ISODateWithMs).isValid())
        << shown(status);
    // The ISO parser also accepts an offset, so the trailing Z is checked separately to insist on
    // UTC.
    EXPECT_TRUE(status.value("started_utc").toString().endsWith('Z')) << shown(status);
    // Read as double because the byte count can exceed 32 bits.
    EXPECT_GT(status.value("free_bytes").toDouble(), 0) << shown(status);
}

// A datagram socket in the test's place of the service manager, read all the time as the
// manager does: a queue left full would block the recorder's next message.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // At most sizeof sun_path - 1 bytes are copied, so the zeroed address keeps a terminating
        // zero even for a long path.
        std::memcpy(
            address.sun_path, name.constData(),
            std::min<std::size_t>(static_cast<std::size_t>(name.size()), sizeof address.sun_path - 1));
        // If the socket or bind fails, bound() stays false and no reader starts; the tests then
        // stop at their ASSERT.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        m_bound = true;
        // Each poll waits at most 50 ms, so the thread notices m_quit within that time. Each
        // datagram of up to 4096 bytes becomes one message.
        m_reader = std::thread([this] {
            char buffer[4096];
            while (!m_quit.load()) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (n < 0)
                    continue;
                // The lock guards m_messages against messages() running on the test thread.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages << QString::fromUtf8(buffer, static_cast<int>(n));
            }
        });
    }
    ~NotifySocket()
    {
        // The thread is stopped and joined before the descriptor is closed, so recv never runs on
        // a closed descriptor.
        m_quit.store(true);
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // Every message that arrived so far, in order.
    QStringList messages()
    {
        QThread::msleep(100); // what is on its way
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    std::atomic<bool> m_quit{false};
    std::thread m_reader;
    std::mutex m_mutex;
    QStringList m_messages;
};

// Sets environment variables for the recorders started while it lives.
class Environment {
public:
    explicit Environment(const std::map<QByteArray, QByteArray>& values) : m_values(values)
    {
        // qputenv changes this process's environment, which child processes started meanwhile
        // inherit.
        for (const auto& value : m_values)
            qputenv(value.first.constData(), value.second);
    }
    ~Environment()
    {
        // The variables are unset, not restored, so a value that was set before the Environment is
        // lost.
        for (const auto& value : m_values)
            qunsetenv(value.first.constData());
    }

private:
    std::map<QByteArray, QByteArray> m_values;
};

} // namespace

TEST(HealthFigures, JsonHasNullsUntilKnownAndTheFiguresAfter)
{
    HealthFigures figures;
    // Only the start time and the version are set at first; every other figure keeps its default.
    figures.startedUtc = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    figures.version = "2.1.0";
    QJsonParseError error{};
    QJsonObject first = QJsonDocument::fromJson(statusJson(figures), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(first.value("state").toString(), "waiting");
    for (const char* unknown : {"file", "part", "last_scan_utc", "free_bytes"})
        EXPECT_TRUE(first.value(unknown).isNull()) << unknown;
    // scans starts as the number 0, not null.
    EXPECT_EQ(first.value("scans").toInt(-1), 0);
    EXPECT_EQ(first.value("started_utc").toString(), "2026-12-15T10:00:00.000Z");

    figures.state = RecorderState::DiskGuard;
    // The quotes must survive JSON escaping and read back unchanged.
    figures.file = "/data/run \"7\"_0003.qlf";
    figures.part = 3;
    figures.scans = 5000000000; // more than 32 bits: weeks at 40 scans a second
    figures.missed = -1;        // a skip period: not counted
    figures.lastScanUtc = QDateTime(QDate(2026, 12, 15), QTime(11, 30, 0, 250), Qt::UTC);
    figures.freeBytes = qint64{3} << 40;
    const QJsonObject later = QJsonDocument::fromJson(statusJson(figures), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(later.value("state").toString(), "disk_guard");
    EXPECT_EQ(later.value("file").toString(), figures.file);
    EXPECT_EQ(later.value("part").toInt(), 3);
    // Read as double: 5000000000 is beyond the range of a 32-bit int.
    EXPECT_EQ(later.value("scans").toDouble(), 5000000000.0);
    EXPECT_TRUE(later.value("missed").isNull());
    EXPECT_EQ(later.value("last_scan_utc").toString(), "2026-12-15T11:30:00.250Z");
    // 3 << 40 is 3298534883328, which the status line below shows as "3.0 TB".
    EXPECT_EQ(later.value("free_bytes").toDouble(), 3298534883328.0);

    figures.file = "/data/odd\nname_0003.qlf";
    figures.missed = 12;
    // The one-line form, the same one that the STATUS= messages in the service-manager tests
    // carry.
    const QString line = statusLine(figures);
    // The newline in the name becomes '?', so a file name cannot split the line.
    EXPECT_FALSE(line.contains('\n')) << line;
    EXPECT_TRUE(
        line.startsWith("disk_guard, file /data/odd?name_0003.qlf, part 3, 5000000000 scans, 12 missed, "
                        "last scan 2026-12-15T11:30:00.250Z, 3.0 TB free"))
        << line;
}

TEST(HealthFigures, WatchdogIsFedOnlyWhileTheLoopShowsLife)
{
    // A 60 s watchdog period and a fixed now; each case puts the last scan sinceScan ms before
    // now.
    constexpr qint64 kWatchdog = 60000, kNow = 1000000;
    const struct {
        RecorderState state;
        qint64 sinceScan; // ms
        qint64 scanGap;   // ms
        bool alive;
    } cases[] = {
        {RecorderState::Recording, 25, 0, true},
        {RecorderState::Recording, 29999, 0, true},
        {RecorderState::Recording, 30000, 0, false},      // hung: half the period without a scan
        {RecorderState::Recording, 140000, 120000, true}, // a 2-minute skip period
        {RecorderState::Recording, 150000, 0, false},
        // Waiting and retrying feed it from each step of the pause, a second apart.
        {RecorderState::Waiting, 1000, 0, true},
        {RecorderState::Retrying, 29999, 0, true},
        {RecorderState::Waiting, 30000, 0, false},   // hung in a window check
        {RecorderState::Retrying, 600000, 0, false}, // hung in a connect
        {RecorderState::DiskGuard, 0, 0, false},
        {RecorderState::Stopped, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(stateName(c.state));
        SCOPED_TRACE(c.sinceScan);
        // While recording, the loop counts as alive below half the period since its last scan:
        // 29999 ms passes and 30000 fails. A scanGap of 120000 lets 140000 ms pass, while 150000
        // without a gap fails. Waiting and Retrying hold to the same half-period limit in these
        // cases. DiskGuard and Stopped are never alive, even at 0 ms.
        EXPECT_EQ(watchdogAlive(c.state, kNow, kNow - c.sinceScan, kWatchdog, c.scanGap), c.alive);
    }
}

TEST(StatusFile, ReplacesALinkAndRefusesWhatIsNoFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere.json"), status = dir.filePath("status.json");
    // status.json starts as a symlink to elsewhere.json, which is then given other content.
    ASSERT_TRUE(QFile::link(target, status));
    {
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("theirs\n");
    }
    // The write must replace the link itself with a regular file and leave the link's target as it
    // was.
    EXPECT_EQ(writeStatusFile(status, "{\"state\":\"waiting\"}\n"), QString());
    EXPECT_FALSE(QFileInfo(status).isSymLink());
    QFile written(status), untouched(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "{\"state\":\"waiting\"}\n");
    EXPECT_EQ(untouched.readAll(), "theirs\n");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"elsewhere.json", "status.json"}))
        << "no temporary file left";

    // A regular file and a name not yet there are both accepted; a folder is refused with its own
    // message.
    EXPECT_EQ(statusFileRefusal(status), QString());
    EXPECT_EQ(statusFileRefusal(dir.filePath("new.json")), QString());
    EXPECT_EQ(statusFileRefusal(dir.path()), "The status file " + dir.path() + " is a folder.");
    // A missing folder makes opening the staging file fail, and the error text is returned.
    EXPECT_FALSE(writeStatusFile(dir.filePath("missing/status.json"), "{}\n").isEmpty());
}

// Each bad --status value ends the recorder with 2 before it connects. The missing folder shows up
// through a first real write, and strerror's text ends that message.
TEST(StatusFile, TheRecorderRefusesAStatusItCannotWrite)
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        QString path;
        QString message;
    } cases[] = {
        {"a folder", dir.path(), "The status file " + dir.path() + " is a folder.\n"},
        {"a missing folder", dir.filePath("no/status.json"),
         "Could not write the status file " + dir.filePath("no/status.json") +
             ": No such file or directory\n"},
        {"no name", "", "No file name for --status.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "--status", c.path}, "1");
        EXPECT_EQ(recorder.exitCode(), 2) << recorder.output();
        EXPECT_TRUE(recorder.output().contains(c.message)) << recorder.output();
        EXPECT_FALSE(recorder.output().contains("Connecting")) << recorder.output();
    }
}

TEST(StatusFile, ADeviceOrFifoIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const struct {
        const char* name;
        const char* make; // makes the node on a private tmpfs
        const char* kind; // what `stat -c %F` says of it afterwards
    } cases[] = {
        {"null", "mknod \"$disk/null\" c 1 3", "character special file"},
        {"fifo", "mkfifo \"$disk/fifo\"", "fifo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString node = disk + "/" + c.name;
        // The script mounts a private tmpfs on disk, makes the node there, runs the recorder and
        // keeps its exit status, then prints the node's kind with stat. Exit 99 means mounting or
        // making the node was not allowed.
        const QString script = QStringLiteral("disk=$1; shift\n"
                                              "mount -t tmpfs tmpfs \"$disk\" || exit 99\n"
                                              "%1 || exit 99\n"
                                              "\"$@\"; status=$?\n"
                                              "stat -c %F \"%2\"\n"
                                              "exit $status\n")
                                   .arg(QLatin1String(c.make), node);
        RecorderProcess recorder(
            dir.path(), {"-e", "127.0.0.1", "--status", node}, "1", 1,
            {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", disk});
        const int status = recorder.exitCode();
        if (status == 99)
            GTEST_SKIP() << "a tmpfs in a private mount namespace is not allowed here (needs root)";
        EXPECT_EQ(status, 2) << recorder.output();
        EXPECT_TRUE(recorder.output().contains("The status file " + node + " is not a regular file.\n"))
            << recorder.output();
        // The output ends with stat's report of the same kind, so the node was left as it was, not
        // replaced by a regular file.
        EXPECT_TRUE(recorder.output().endsWith(QString(c.kind) + "\n")) << recorder.output();
    }
}

TEST(StatusFile, TheDiskGuardStaysTheLastState)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath("disk"), status = dir.filePath("status.json");
    ASSERT_TRUE(QDir().mkpath(disk));
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // The recorder works on a 3 MB tmpfs and wants 10 MB kept free: it stops before the first part.
    const QString script = QStringLiteral("mount -t tmpfs -o size=3m tmpfs \"$1\" || exit 99\n"
                                          "cd \"$1\" && shift && exec \"$@\"\n");
    RecorderProcess recorder(
        dir.path(), {"-e", "127.0.0.1", "-f", "run", "--min-free", "10M", "--status", status}, sim.port(), 1,
        {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", disk});
    const int exit = recorder.exitCode();
    if (exit == 99)
        GTEST_SKIP() << "a tmpfs in a private mount namespace is not allowed here (needs root)";
    // 3 is the disk-almost-full status of the help text.
    ASSERT_EQ(exit, 3) << recorder.output();
    const QJsonObject last = readStatus(status);
    // The last status written is disk_guard, not stopped, and it records no scans.
    EXPECT_EQ(last.value("state").toString(), "disk_guard") << shown(last);
    expectShape(last);
    EXPECT_EQ(last.value("scans").toInt(-1), 0) << shown(last);
}

TEST(StatusFile, EveryStateTheRecorderPassesThrough)
{
    QTemporaryDir dir;
    const QString statusFolder = dir.filePath("run"), status = dir.filePath("run/status.json");
    ASSERT_TRUE(QDir().mkpath(statusFolder));
    // 40 scans a connection, then silence until the recorder connects again; the minute's
    // retry pause passes in a second.
    Simulator sim({"--tcp", "127.0.0.1:0", "--silence-after", "40"});
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run", "--status", status}, sim.port(),
                             60);

    const QJsonObject recording = waitForState(status, "recording");
    ASSERT_EQ(recording.value("state").toString(), "recording") << shown(recording) << recorder.output();
    expectShape(recording);
    // "-f run" is taken relative to the working folder, and the status names the part by its full
    // path.
    EXPECT_EQ(recording.value("file").toString(), QDir(dir.path()).filePath("run_0000.qlf"));
    EXPECT_EQ(recording.value("part").toInt(-1), 0);

    const QJsonObject retrying = waitForState(status, "retrying");
    ASSERT_EQ(retrying.value("state").toString(), "retrying") << shown(retrying) << recorder.output();
    expectShape(retrying);
    // 40 scans came from the first connection, and none were missed.
    EXPECT_EQ(retrying.value("scans").toInt(), 40) << shown(retrying);
    EXPECT_EQ(retrying.value("missed").toInt(-1), 0) << shown(retrying);
    // Outside a part there is no file: the one just closed is no longer being written.
    EXPECT_TRUE(retrying.value("file").isNull()) << shown(retrying);
    EXPECT_TRUE(retrying.value("part").isNull()) << shown(retrying);
    const QDateTime lastScan =
        QDateTime::fromString(retrying.value("last_scan_utc").toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(lastScan.isValid()) << shown(retrying);
    // last_scan_utc lies within a minute of now.
    EXPECT_LE(qAbs(lastScan.secsTo(QDateTime::currentDateTimeUtc())), 60) << shown(retrying);

    // Connected again: the scans of the second connection add to those of the first.
    const QJsonObject again = waitForState(status, "recording");
    ASSERT_EQ(again.value("state").toString(), "recording") << shown(again) << recorder.output();
    // The second connection writes a new part.
    EXPECT_NE(again.value("file").toString(), recording.value("file").toString());
    ASSERT_TRUE(recorder.waitFor("Recording Error: Capture Error")) << recorder.output();

    // A status that cannot be written is reported once, and so is the first one written again.
    ASSERT_TRUE(QDir(statusFolder).removeRecursively());
    // Another Capture Error takes about ten silent seconds. The listener is called at least once a
    // second meanwhile, so many status writes are tried and fail.
    ASSERT_TRUE(recorder.waitForNext("Recording Error: Capture Error", 30000)) << recorder.output();
    QThread::msleep(200);
    // With the folder back, the next write succeeds and the recording status shows a third part.
    ASSERT_TRUE(QDir().mkpath(statusFolder));
    const QJsonObject third = waitForState(status, "recording");
    ASSERT_EQ(third.value("state").toString(), "recording") << shown(third) << recorder.output();
    const QString thirdFile = third.value("file").toString();
    // At least five scans in the third part before the recorder is stopped.
    ASSERT_TRUE(waitForScans(thirdFile, 5)) << recorder.output();

    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    const QJsonObject stopped = readStatus(status);
    EXPECT_EQ(stopped.value("state").toString(), "stopped") << shown(stopped);
    expectShape(stopped);
    EXPECT_TRUE(stopped.value("file").isNull()) << shown(stopped);
    // The run's total adds 40 from each of the first two connections to whatever the third part
    // holds.
    EXPECT_EQ(stopped.value("scans").toInt(), 80 + static_cast<int>(readRecording(thirdFile).scans.size()))
        << shown(stopped);
    // Hidden names are listed too, so a leftover staging file would show here.
    EXPECT_EQ(QDir(statusFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"status.json"});
    // The many failed writes are reported in one line, and the recovery in one more.
    EXPECT_EQ(recorder.errors(), "Could not write the status file " + status +
                                     ": No such file or directory\nThe status file " + status +
                                     " is written again.\n");
}

TEST(StatusFile, WaitingInAClosedTimeWindow)
{
    QTemporaryDir dir;
    const QString status = dir.filePath("status.json");
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A window that opened two hours from now would close an hour later.
    const QTime now = QTime::currentTime();
    // Both times wrap past midnight: at 23:30 the window becomes "01:30,02:30", still two hours
    // ahead.
    const QString window = now.addSecs(7200).toString("HH:mm") + "," + now.addSecs(10800).toString("HH:mm");
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-t", window, "--status", status}, sim.port());
    ASSERT_TRUE(recorder.waitFor("Waiting for starting time")) << recorder.output();
    const QJsonObject waiting = waitForState(status, "waiting");
    EXPECT_EQ(waiting.value("state").toString(), "waiting") << shown(waiting);
    expectShape(waiting);
    EXPECT_TRUE(waiting.value("file").isNull()) << shown(waiting);
    // Nothing has been recorded yet: no file and no last scan.
    EXPECT_TRUE(waiting.value("last_scan_utc").isNull()) << shown(waiting);
    EXPECT_EQ(waiting.value("scans").toInt(-1), 0);

    recorder.interrupt();
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    // Even a run ended while waiting leaves stopped as its last status.
    EXPECT_EQ(readStatus(status).value("state").toString(), "stopped") << shown(readStatus(status));
}

TEST(ServiceManager, ReadyStatusWatchdogAndStopping)
{
    QTemporaryDir dir;
    NotifySocket manager(dir.filePath("notify"));
    ASSERT_TRUE(manager.bound());
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // A one-second watchdog: the recorder feeds it every half second while scans arrive.
    Environment environment(
        {{"NOTIFY_SOCKET", QFile::encodeName(dir.filePath("notify"))}, {"WATCHDOG_USEC", "1000000"}});
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port());
    // 120 scans at 25 ms is about three seconds of recording.
    ASSERT_TRUE(waitForScans(dir.filePath("run_0000.qlf"), 120)) << recorder.output();
    recorder.signal(SIGTERM);
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.output();

    const QStringList messages = manager.messages();
    const QString all = messages.join(" | ");
    ASSERT_FALSE(messages.isEmpty());
    // filter matches anywhere in a message, so the anchors make READY=1 a whole line; exactly one
    // message may carry it.
    EXPECT_EQ(messages.filter(QRegularExpression("(^|\n)READY=1(\n|$)")).size(), 1) << all;
    // indexOf needs the pattern to match the whole message, hence the (.|\n)* on both sides.
    const int ready = messages.indexOf(QRegularExpression("(.|\n)*READY=1(.|\n)*"));
    EXPECT_TRUE(messages.value(ready).contains("STATUS=recording, "))
        << "ready once the scanner answered: " << all;
    // About six in three seconds of scans; a loaded machine may delay a few.
    EXPECT_GE(messages.filter(QRegularExpression("^WATCHDOG=1$")).size(), 2) << all;
    const QString last = messages.last();
    // The part is closed by then: no file is named.
    EXPECT_TRUE(last.contains(QRegularExpression("^STOPPING=1\nSTATUS=stopped, [1-9]\\d* scans, "))) << all;
    EXPECT_FALSE(last.contains("run_0000.qlf")) << all;
    // The stopping status still gives the time of the last scan.
    EXPECT_TRUE(last.contains(" missed, last scan 20")) << all;
    for (const QString& message : messages) {
        // Every line of every message is one of the four assignments.
        for (const QString& line : message.split('\n'))
            EXPECT_TRUE(QRegularExpression("^(READY|STATUS|WATCHDOG|STOPPING)=").match(line).hasMatch())
                << line;
    }
}

TEST(ServiceManager, TheWatchdogStarvesWhileAConnectedScannerIsSilent)
{
    QTemporaryDir dir;
    NotifySocket manager(dir.filePath("notify"));
    ASSERT_TRUE(manager.bound());
    // 40 scans, then a connected scanner that says nothing: ten captures wait a second each
    // before the recorder gives up on it and retries.
    Simulator sim({"--tcp", "127.0.0.1:0", "--silence-after", "40"});
    Environment environment(
        {{"NOTIFY_SOCKET", QFile::encodeName(dir.filePath("notify"))}, {"WATCHDOG_USEC", "1000000"}});
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "run"}, sim.port(), 60);
    ASSERT_TRUE(recorder.waitFor("Recording Error: Capture Error", 30000)) << recorder.output();
    QThread::msleep(1500); // pinged again while retrying
    recorder.signal(SIGTERM);
    // Only that the recorder ended is checked, not its status.
    EXPECT_NE(recorder.exitCode(), -1) << recorder.output();

    const QStringList messages = manager.messages();
    const QString all = messages.join(" | ");
    // indexOf finds the first message for each state.
    const int recording = messages.indexOf(QRegularExpression("(.|\n)*STATUS=recording, file (.|\n)*"));
    const int retrying = messages.indexOf(QRegularExpression("(.|\n)*STATUS=retrying, (.|\n)*"));
    ASSERT_GE(recording, 0) << all;
    ASSERT_GT(retrying, recording) << all;
    // A ping every half second while the 40 scans arrive, none through the ten silent seconds
    // (a pinger that did not watch the scans would send about twenty).
    const int silentPings =
        messages.mid(recording, retrying - recording).filter(QRegularExpression("^WATCHDOG=1$")).size();
    EXPECT_LE(silentPings, 6) << all;
    // Retrying feeds the watchdog again, so at least one ping follows.
    EXPECT_GE(messages.mid(retrying).filter(QRegularExpression("^WATCHDOG=1$")).size(), 1) << all;
}

TEST(ServiceManager, AnOutputFolderThatAppearsLaterIsWaitedFor)
{
    QTemporaryDir dir;
    NotifySocket manager(dir.filePath("notify"));
    ASSERT_TRUE(manager.bound());
    Simulator sim({"--tcp", "127.0.0.1:0"});
    const QString status = dir.filePath("status.json");
    Environment environment({{"NOTIFY_SOCKET", QFile::encodeName(dir.filePath("notify"))}});
    // The disk with the folder mounts after the service started.
    RecorderProcess recorder(dir.path(), {"-e", "127.0.0.1", "-f", "disk/run", "--status", status},
                             sim.port());
    // The missing disk folder is waited for, not refused, and the status meanwhile shows waiting.
    ASSERT_TRUE(recorder.waitFor("Waiting for output folder ")) << recorder.output();
    EXPECT_EQ(waitForState(status, "waiting").value("state").toString(), "waiting");
    // Creating the folder lets the first part start in it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("disk")));
    ASSERT_TRUE(recorder.waitFor("File created: disk/run_0000.qlf\n")) << recorder.output();
    ASSERT_TRUE(waitForScans(dir.filePath("disk/run_0000.qlf"), 5)) << recorder.output();
    recorder.signal(SIGTERM);
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    EXPECT_TRUE(manager.messages().join('\n').contains("READY=1")) << "started while it waited";
}

int main(int argc, char** argv)
{
    // The application object exists before any test runs; InitGoogleTest then takes its own flags
    // out of argc and argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
