// Real-time link figures: sustained record rate against the simulator with decoding, painting
// and recording on; the user-interface thread's CPU share at a realistic ping rate; and the
// cost of one shot on the data thread. Reports figures only.
#include "display/guarded_sonar_image.h"
#include "display/sonar_bitmap.h"
#include "display/sonar_shot_painter.h"
#include "document/sonar_settings.h"
#include "link/shot_decoder.h"
#include "link/sonar_hold.h"
#include "link/switch_command.h"
#include "runtime/live/sonar_link.h"
#include "runtime/ports/survey_outputs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

// Starts the head simulator on a port the system picks and reads that port from its output. port()
// stays 0 if no "listening on" line matched within 5 s or the process stopped first.
class Simulator {
public:
    explicit Simulator(const QStringList& extra)
    {
        m_process.setProgram(QStringLiteral(BENCH_BIN_DIR "/sonar-head-sim"));
        m_process.setArguments(QStringList{"--bind", "127.0.0.1", "--port", "0"} + extra);
        m_process.start();
        m_process.waitForStarted(5000);
        static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && m_port == 0 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const auto m = listening.match(QString::fromLatin1(out));
            if (m.hasMatch())
                m_port = quint16(m.captured(1).toUInt());
        }
    }
    // The simulator is asked to stop first and killed if it is still running after 2 s. It is then
    // waited for again.
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// SurveyOutputs is built from settings, so settings must stay declared before outputs.
struct Objects {
    SonarSettings settings;
    SwitchCommand command;
    GuardedSonarImage image;
    CSonarBitmap colours;
    SurveyOutputs outputs{settings};
    SonarHold hold;
    Objects()
    {
        settings.ipAddress = QStringLiteral("127.0.0.1");
        settings.outputUdpAddress = QStringLiteral("127.0.0.1");
        settings.profileDispMode = 2;
    }
};

// Reads the CPU time of the calling thread alone, in seconds, using the POSIX thread CPU clock.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A real event loop (so the idle user-interface thread really sleeps), left when done() holds
// at one of the checks or after timeoutMs.
void runFor(const std::function<bool()>& done, int timeoutMs, int checkMs = 5)
{
    // Returns at once, without entering a loop, when the condition already holds.
    if (done())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(checkMs);
    // The timeout quits the loop whether or not done ever holds.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records per second with the simulator answering at once; recording and UDP output on.
void BM_SustainedLinkRate(benchmark::State& state)
{
    const long long records = state.range(0);
    Simulator sim({QStringLiteral("--delay-ms"), QStringLiteral("0")});
    if (sim.port() == 0) {
        state.SkipWithError("simulator did not start");
        return;
    }
    // The simulator's port is passed through the environment for the duration of the benchmark and
    // removed afterwards.
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(sim.port()));
    for (auto _ : state) {
        Objects o;
        o.settings.enableUdpOutputXyz = 1;
        o.settings.outputUdpPort = 9; // discard port: sends happen, nobody listens
        QTemporaryDir dir;
        SonarLink link(o.settings, o.command, o.image, o.colours, o.outputs, o.hold);
        link.fullConnect();
        // Waits up to 3 s for the link to connect. Timing starts only after recording has begun.
        runFor([&] { return link.linkState() == LinkState::Connected; }, 3000);
        const QString path = dir.filePath(QStringLiteral("bench.vqk"));
        o.outputs.startRecording(path);
        const long long start = link.recordsReceived();
        QElapsedTimer timer;
        timer.start();
        // Waits up to 60 s for the requested number of new records.
        runFor([&] { return link.recordsReceived() - start >= records; }, 60000);
        const double seconds = timer.nsecsElapsed() * 1e-9;
        // After the hold, 100 ms of event processing lets queued events be handled before
        // recording stops.
        link.toggleHold();
        runFor([] { return false; }, 100);
        o.outputs.stopRecording();
        // Waits up to 2 s for the data thread to go idle, so the statistics and the last shot read
        // below are final.
        link.dataThread().waitIdle(std::chrono::seconds(2));
        const long long received = link.recordsReceived() - start;
        const auto stats = link.dataThread().statistics();
        const long long painted = link.dataThread().lastShot().shotCounter;
        state.SetIterationTime(seconds);
        state.counters["records_per_s"] = double(records) / seconds;
        // Counts the 512-byte records in the recording.
        state.counters["recorded"] = double(QFile(path).size() / 512);
        state.counters["received"] = double(received);
        // The total records received, minus the shot counter of the last shot painted.
        state.counters["not_painted"] = double(link.recordsReceived() - painted);
        state.counters["dropped_handovers"] = double(stats.dropped);
        state.counters["late_handovers"] = double(stats.lateHandOvers);
        state.counters["max_handover_wait_us"] = double(stats.maxWait.count());
    }
    qunsetenv("VELQUIN_HEAD_PORT");
}
// Runs once, with the iteration time set by SetIterationTime.
BENCHMARK(BM_SustainedLinkRate)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// CPU share of the user-interface thread at about 50 pings per second, recording on.
void BM_UiThreadCpuAt50Pings(benchmark::State& state)
{
    // A delay of 20 ms gives roughly 50 pings per second.
    Simulator sim({QStringLiteral("--delay-ms"), QStringLiteral("20")});
    if (sim.port() == 0) {
        state.SkipWithError("simulator did not start");
        return;
    }
    qputenv("VELQUIN_HEAD_PORT", QByteArray::number(sim.port()));
    for (auto _ : state) {
        Objects o;
        QTemporaryDir dir;
        SonarLink link(o.settings, o.command, o.image, o.colours, o.outputs, o.hold);
        link.fullConnect();
        // Waits for more than five records before recording starts and the measurement begins.
        runFor([&] { return link.recordsReceived() > 5; }, 3000);
        o.outputs.startRecording(dir.filePath(QStringLiteral("cpu.vqk")));
        const long long start = link.recordsReceived();
        const double cpuStart = threadCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        // The condition never holds and is checked only once a second, so the thread idles for the
        // full 5 s.
        runFor([] { return false; }, 5000, 1000);
        const double wall = timer.nsecsElapsed() * 1e-9;
        const double cpu = threadCpuSeconds() - cpuStart;
        state.SetIterationTime(wall);
        state.counters["pings_per_s"] = double(link.recordsReceived() - start) / wall;
        // For example, 0.25 s of CPU time over 5 s of wall time gives 5 %.
        state.counters["ui_cpu_percent"] = 100.0 * cpu / wall;
        link.toggleHold();
    }
    qunsetenv("VELQUIN_HEAD_PORT");
}
BENCHMARK(BM_UiThreadCpuAt50Pings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One shot on the data thread: header decode, history shift, scan conversion, profile point.
void BM_DecodeAndPaintShot(benchmark::State& state)
{
    Objects o;
    // The argument is divided by 100: 100 gives zoom 1.0 and 300 gives zoom 3.0.
    o.settings.zoom = double(state.range(0)) / 100.0;
    SonarImage image;
    SonarShotPainter painter(image, o.colours);
    ShotProcessor processor(&painter);
    ShotContext context;
    context.settings = o.settings;
    context.command = o.command;
    // A 283-byte record that begins with 'Y', 'A', 'Q' and carries 250 echo bytes from offset 32,
    // at levels 0 to 117.
    std::vector<std::uint8_t> record(283, 0);
    record[0] = 'Y';
    record[1] = 'A';
    record[2] = 'Q';
    for (int i = 0; i < 250; ++i)
        record[size_t(32 + i)] = std::uint8_t(i % 118);
    int position = 0;
    for (auto _ : state) {
        // The position steps by 10 and wraps at 1200. Its low 7 bits go into byte 5 and the next 6
        // bits into byte 6: 1190 gives 38 and 9.
        position = (position + 10) % 1200;
        record[5] = std::uint8_t(position & 0x7F);
        record[6] = std::uint8_t((position >> 7) & 0x3F);
        benchmark::DoNotOptimize(
            processor.processShot(record.data(), record.size(), context, std::chrono::steady_clock::now()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndPaintShot)->Arg(100)->Arg(300);

} // namespace

int main(int argc, char** argv)
{
    // Provides the application object that the event loops, timers and processes here run under.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
