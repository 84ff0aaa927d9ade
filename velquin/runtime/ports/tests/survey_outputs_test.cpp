/*
 * Tests SurveyOutputs, which writes encoded sonar records to a recording file and sends each shot
 * as a UDP datagram. Records carry an index in their echoes, so a file can be checked to hold only
 * whole, correctly encoded records. A fixture connects the recording signals to counters and an
 * event order that the tests compare against. A lowered file size limit makes a write fail
 * part-way, and a second thread writes records while recordings start and stop.
 */
#include "document/sonar_settings.h"
#include "document/xyz_conversion.h"
#include "runtime/ports/survey_outputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

// Every file size and offset checked below is a multiple of this.
constexpr int kRecord = SonarDataRecord::kSize;

// A record whose echoes say which one it is.
SonarDataRecord numberedRecord(int index)
{
    SonarDataRecord record;
    record.date = QStringLiteral("12/15/2026");
    record.time = QStringLiteral("17:55:09");
    record.milliseconds = QStringLiteral("123");
    // index & 0x7f keeps the echo byte below 128, so indexes repeat every 128 records.
    record.echoTail = QByteArray(SonarDataRecord::kEchoCount, char(index & 0x7f));
    return record;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which the size checks then catch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every 512 bytes of the file is one whole record as encoded.
bool holdsWholeRecordsOnly(const QByteArray& bytes)
{
    // A trailing partial record fails at once.
    if (bytes.size() % kRecord != 0)
        return false;
    for (int at = 0; at < bytes.size(); at += kRecord) {
        // The first echo byte gives the record's index, from which the expected encoding is
        // rebuilt and compared in full.
        const int index = static_cast<unsigned char>(bytes[at + SonarDataRecord::kEchoOffset]);
        if (bytes.mid(at, kRecord) != encodeSonarDataRecord(numberedRecord(index)))
            return false;
    }
    return true;
}

// Lowers this process's file size limit so that a write past `bytes` fails as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending
        // the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // set() is false if the current limit could not be read or the lowered one not applied;
        // only the soft limit changes.
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        // The old limit is put back only if it was changed; the old signal handler always is.
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable, so the limit and handler are restored once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
    void (*m_oldHandler)(int) = nullptr;
};

struct SurveyOutputsTest : ::testing::Test {
    QTemporaryDir dir;
    SonarSettings settings;
    // Declared after settings, so settings is built first; the tests change settings between sends
    // and outputs follows those changes.
    SurveyOutputs outputs{settings};
    int started = 0;
    int stopped = 0;
    std::vector<std::pair<QString, QString>> failures; // path, reason
    std::vector<char> order;                           // 's' started, 'x' stopped, 'f' failed

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.outputUdpAddress = QStringLiteral("127.0.0.1");
        // With no context object these lambdas run directly in whichever thread emits.
        QObject::connect(&outputs, &SurveyOutputs::recordingStarted, [this] {
            ++started;
            order.push_back('s');
        });
        QObject::connect(&outputs, &SurveyOutputs::recordingStopped, [this] {
            ++stopped;
            order.push_back('x');
        });
        QObject::connect(&outputs, &SurveyOutputs::recordingFailed,
                         [this](const QString& path, const QString& reason) {
                             failures.emplace_back(path, reason);
                             order.push_back('f');
                         });
    }
};

TEST_F(SurveyOutputsTest, ARecordGoesToTheFileAndItsShotToTheUdpDestination)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    settings.outputUdpPort = receiver.localPort();
    settings.enableUdpOutputXyz = 1;
    settings.enableUdpOutputPrd = 0;

    // Nothing open: nothing is written or sent.
    XyzPoint xyz;
    xyz.x = 1.25f;
    xyz.y = -0.5f;
    xyz.z = 2.0f;
    xyz.correctedRange = 1.5f;
    xyz.angle = 370.0;
    // Before openUdp() and startRecording() the record is refused and the shot goes nowhere; the
    // receiver later gets only two datagrams.
    EXPECT_FALSE(outputs.writeRecord(numberedRecord(1)));
    outputs.sendShot(QStringLiteral("closed"), xyz, 0.0, 0.0);

    ASSERT_TRUE(outputs.openUdp());
    const QString path = dir.filePath(QStringLiteral("run.vqk"));
    // A relative path goes in, and recordPath() must give it back absolute.
    const QString relative = QDir::current().relativeFilePath(path);
    ASSERT_TRUE(outputs.startRecording(relative)) << outputs.recordError().toStdString();
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), outputs.recordPath());
    EXPECT_TRUE(outputs.recording());

    ASSERT_TRUE(outputs.writeRecord(numberedRecord(1)));
    outputs.sendShot(QStringLiteral("12/15/2026,17:55:09.123"), xyz, 1.0, -2.0);
    // Switching the datagram kind between shots takes effect because each send reads the current
    // settings.
    settings.enableUdpOutputXyz = 0;
    settings.enableUdpOutputPrd = 1;
    ASSERT_TRUE(outputs.writeRecord(numberedRecord(2)));
    // The PRD datagram carries the x and y arguments, z, the corrected range and the angle brought
    // into range: 370 becomes 10.000.
    outputs.sendShot(QStringLiteral("12/15/2026,17:55:09.456"), xyz, 1.0, -2.0);

    EXPECT_EQ(2, outputs.recordsWritten());
    EXPECT_EQ(2u * kRecord, outputs.recordedBytes());
    // Unbuffered: each record is on disk as soon as it is written.
    EXPECT_EQ(encodeSonarDataRecord(numberedRecord(1)) + encodeSonarDataRecord(numberedRecord(2)),
              readAll(path));

    // The datagram of the closed output never left; the enabled kind of each shot did.
    std::vector<QByteArray> received;
    // Reads whatever is already queued first and waits up to 2 s only when nothing is.
    while (received.size() < 2 && (receiver.hasPendingDatagrams() || receiver.waitForReadyRead(2000)))
        received.push_back(receiver.receiveDatagram().data());
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(QByteArray("12/15/2026,17:55:09.123,1.250,-0.500,2.000\r\n"), received[0]);
    EXPECT_EQ(QByteArray("12/15/2026,17:55:09.456,1.000,-2.000,2.000,1.500,10.000\r\n"), received[1]);

    outputs.stopRecording();
    outputs.closeUdp();
    EXPECT_FALSE(outputs.recording());
    EXPECT_FALSE(outputs.udpOpen());
    // The byte count resets with the stop, while the file keeps its 1024 bytes.
    EXPECT_EQ(0u, outputs.recordedBytes());
    EXPECT_EQ(2 * kRecord, QFileInfo(path).size());
    EXPECT_EQ((std::vector<char>{'s', 'x'}), order);
    EXPECT_TRUE(failures.empty());
}

TEST_F(SurveyOutputsTest, ARefusedRecordEndsTheRecordingAtAWholeRecordAndSaysWhereAndWhy)
{
    const QString path = dir.filePath(QStringLiteral("full.vqk"));
    ASSERT_TRUE(outputs.startRecording(path));
    {
        // Room for two and a half records: the third is refused part-way.
        const FileSizeLimit limit(2 * kRecord + kRecord / 2);
        ASSERT_TRUE(limit.set());
        EXPECT_TRUE(outputs.writeRecord(numberedRecord(1)));
        EXPECT_TRUE(outputs.writeRecord(numberedRecord(2)));
        EXPECT_FALSE(outputs.writeRecord(numberedRecord(3)));
        // The refused write ended the recording, so this one has no file.
        EXPECT_FALSE(outputs.writeRecord(numberedRecord(4))); // nothing open any more
    }
    EXPECT_FALSE(outputs.recording());
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ(path, failures[0].first);
    EXPECT_FALSE(failures[0].second.isEmpty());
    EXPECT_EQ(failures[0].second, outputs.recordError());
    // Stopped first, so whoever hears of the failure finds the recording already closed.
    EXPECT_EQ((std::vector<char>{'s', 'x', 'f'}), order);
    const QByteArray bytes = readAll(path);
    // Only 1024 bytes remain: the partial third record is not left in the file.
    EXPECT_EQ(2 * kRecord, bytes.size());
    EXPECT_TRUE(holdsWholeRecordsOnly(bytes));
}

// The recording is started and stopped on one thread while records arrive on another.
TEST_F(SurveyOutputsTest, StartsAndStopsWhileAnotherThreadWritesLeaveWholeRecords)
{
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    // Writes as fast as it can for the whole test; a write with no recording open is refused and
    // not counted.
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            if (outputs.writeRecord(numberedRecord(i)))
                ++accepted;
        }
    });
    constexpr int kRecordings = 5;
    for (int n = 0; n < kRecordings; ++n) {
        const int before = accepted.load();
        ASSERT_TRUE(outputs.startRecording(dir.filePath(QStringLiteral("part%1.vqk").arg(n))));
        // Spins until 20 more records have been accepted since this recording's mark.
        while (accepted.load() < before + 20)
            std::this_thread::yield();
        EXPECT_GE(outputs.recordsWritten(), 1);
        outputs.stopRecording();
    }
    done = true;
    writer.join();

    qint64 onDisk = 0;
    for (int n = 0; n < kRecordings; ++n) {
        const QByteArray bytes = readAll(dir.filePath(QStringLiteral("part%1.vqk").arg(n)));
        // At least the 20 waited for, and possibly more written before the stop.
        EXPECT_GE(bytes.size(), 20 * kRecord) << n;
        EXPECT_TRUE(holdsWholeRecordsOnly(bytes)) << n;
        onDisk += bytes.size();
    }
    // Every accepted record is in exactly one file.
    EXPECT_EQ(qint64(accepted.load()) * kRecord, onDisk);
    EXPECT_EQ(kRecordings, started);
    EXPECT_EQ(kRecordings, stopped);
    EXPECT_TRUE(failures.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the tests use Qt sockets.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
