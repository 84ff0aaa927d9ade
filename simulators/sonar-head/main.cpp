// Stand-in for the sonar head: a TCP server that answers every 27-byte command with one
// 283-byte "YAQ" record, or writes a synthetic survey as a sonar data file.

#include "head_server.h"
#include "orientation_pty.h"
#include "project_version.h"
#include "survey_writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A Unix socket pair used as a self-pipe. The signal handler writes to one end, and the event loop
// watches the other, so the quit runs on the main thread outside the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // write() is safe to call in a signal handler, unlike anything in Qt. If the byte cannot be
    // written, a byte already waiting still wakes the loop.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupted start again instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int failUsage(const QString& message)
{
    std::fprintf(stderr, "sonar-head-sim: %s\n", qPrintable(message));
    // Exit status 2 for every refused option and every start-up failure.
    return 2;
}

// Options of several values ("--oval A B", "--dent D C W") cannot be read by the parser; their
// values travel joined as one "A,B". A value may be negative, so it is never taken for an option.
QStringList joinMultiValues(QStringList args)
{
    // Each option with the number of values it takes.
    const std::pair<const char*, int> options[] = {{"--oval", 2}, {"--dent", 3}, {"--dent-along", 2}};
    // Starts at 1 to skip the program name.
    for (int i = 1; i < args.size(); ++i) {
        for (const auto& [name, values] : options) {
            // An option without enough words after it is left alone.
            if (args.at(i) != QLatin1String(name) || i + values >= args.size())
                continue;
            // Example: "--dent 0.06 2 40" becomes "--dent" "0.06,2,40". Each takeAt removes the
            // next word, so i + 2 always names the following value.
            for (int k = 1; k < values; ++k)
                args[i + 1] += QLatin1Char(',') + args.takeAt(i + 2);
            // Skips the joined value so it is not compared against the option names.
            ++i;
            break;
        }
    }
    return args;
}

// The numbers of a joined value, or an empty list unless there are exactly `count` finite ones.
std::vector<double> joinedNumbers(const QString& value, int count)
{
    const QStringList parts = value.split(QLatin1Char(','));
    std::vector<double> numbers;
    for (const QString& part : parts) {
        bool good = false;
        const double v = part.toDouble(&good);
        if (!good || !std::isfinite(v))
            return {};
        numbers.push_back(v);
    }
    // Checked after every part is parsed: "1,2" where three numbers are wanted is refused even
    // though both are good numbers.
    if (static_cast<int>(numbers.size()) != count)
        return {};
    return numbers;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sonar-head-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated pipe-profiling sonar head. Answers every 27-byte command with one 283-byte "
                       "\"YAQ\" record, or writes a synthetic survey file with --write-vqk."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bind(
        QStringLiteral("bind"), "Loopback address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption port(QStringLiteral("port"), "TCP port (default 4040; 0 picks a free port).",
                                  "port", "4040");
    const QCommandLineOption shape(
        QStringLiteral("shape"),
        "Pipe shape: circle or horseshoe (default circle). --oval, --fill and --dent "
        "apply to either.",
        "shape", "circle");
    const QCommandLineOption diameter(QStringLiteral("diameter"), "Circle diameter in metres (default 1.0).",
                                      "m", "1.0");
    const QCommandLineOption width(QStringLiteral("width"), "Horse shoe width in metres (default 1.6).", "m",
                                   "1.6");
    const QCommandLineOption height(QStringLiteral("height"), "Horse shoe height in metres (default 2.0).",
                                    "m", "2.0");
    const QCommandLineOption offsetX(QStringLiteral("offset-x"),
                                     "Head right of the pipe centre, metres (default 0.05).", "m", "0.05");
    const QCommandLineOption offsetY(QStringLiteral("offset-y"),
                                     "Head above the pipe centre, metres (default -0.03).", "m", "-0.03");
    const QCommandLineOption noise(QStringLiteral("noise"), "Wall distance noise, metres (default 0.002).",
                                   "m", "0.002");
    const QCommandLineOption debris(QStringLiteral("debris"), "Number of debris echoes (default 3).", "n",
                                    "3");
    const QCommandLineOption pitch(QStringLiteral("pitch"), "Head pitch in degrees (default 1.5).", "deg",
                                   "1.5");
    const QCommandLineOption roll(QStringLiteral("roll"), "Head roll in degrees (default -2.0).", "deg",
                                  "-2.0");
    const QCommandLineOption seed(QStringLiteral("seed"), "Random seed (default 1).", "n", "1");
    const QCommandLineOption silenceAfter(QStringLiteral("silence-after"),
                                          "Stop answering after N replies on a connection.", "N", "0");
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"), "Close a connection after N replies.",
                                       "N", "0");
    const QCommandLineOption shortEvery(QStringLiteral("short-record-every"),
                                        "Cut every Nth reply short (141 bytes).", "N", "0");
    const QCommandLineOption garbageEvery(QStringLiteral("garbage-every"),
                                          "Send 19 stray bytes before every Nth reply.", "N", "0");
    const QCommandLineOption falseMarkerEvery(
        QStringLiteral("false-marker-every"),
        "Send 9 stray bytes that spell the record marker (\"YAQ\") before every Nth reply.", "N", "0");
    const QCommandLineOption neverAnswer(
        QStringLiteral("never-answer"),
        "Accept connections and read commands, but never answer (a hung head).");
    const QCommandLineOption delay(
        QStringLiteral("delay-ms"),
        "Delay every reply by D milliseconds; 0 answers at once (a flood). Without it each reply takes as "
        "long as a real head's ping: about 25 ms at 1 m, 50 ms at 6 m.",
        "D");
    const QCommandLineOption flood(
        QStringLiteral("flood"),
        "After the first command, send R records per second without waiting for commands (a head gone wrong).",
        "R", "0");
    const QCommandLineOption dataCount(
        QStringLiteral("count"),
        "Data-byte count every reply carries in header bytes 10-11 (default 250; 0..32767). With it or "
        "--end-byte, the header bytes no reader uses carry a pattern instead of 0.",
        "N", "250");
    const QCommandLineOption endByte(QStringLiteral("end-byte"),
                                     "Last byte of every reply, 0..255 (default 252 = 0xFC; 0x.. accepted).",
                                     "B", "252");
    const QCommandLineOption writeVqk(QStringLiteral("write-vqk"),
                                      "Write a synthetic survey to FILE and exit.", "FILE");
    const QCommandLineOption records(QStringLiteral("records"),
                                     "Records written by --write-vqk (default 400).", "N", "400");
    const QCommandLineOption rangeCode(QStringLiteral("range-code"),
                                       "Range code of the --write-vqk survey (default 10 = 1 m).", "code",
                                       "10");
    const QCommandLineOption sectorWidth(
        QStringLiteral("sector"),
        "Sector width of the --write-vqk survey in degrees (default 360 = full circle).", "deg", "360");
    const QCommandLineOption trainAngle(
        QStringLiteral("train"), "Centre of the --write-vqk sector in degrees, 0 up, clockwise (default 0).",
        "deg", "0");
    const QCommandLineOption oval(
        QStringLiteral("oval"),
        "Pipe squeezed out of shape (--oval A B): a circle becomes an ellipse of horizontal and vertical "
        "diameters A and B metres; a horse shoe is stretched about its arch centre to A metres wide and B "
        "metres high overall.",
        "A B");
    const QCommandLineOption dent(
        QStringLiteral("dent"),
        "Smooth dent of the wall (--dent DEPTH_M CLOCK_H ARC_DEG): the wall moves DEPTH_M metres towards the "
        "pipe centre (a negative depth is an outward bulge) at clock position CLOCK_H about the pipe centre "
        "(the arch centre of a horse shoe; 12 at the crown, 3 to the right, decimals allowed), tapering to "
        "nothing over ARC_DEG degrees of wall.",
        "D C W");
    const QCommandLineOption dentAlong(
        QStringLiteral("dent-along"),
        "Where along the run the dent is (--dent-along FROM_M TO_M): external distances in metres, the "
        "distance of each record being 1 m plus --distance-step per record before it (default: the whole "
        "run).",
        "FROM TO");
    const QCommandLineOption fill(QStringLiteral("fill"),
                                  "Flat sediment H metres deep at the invert (default 0).", "H", "0");
    const QCommandLineOption distanceStep(
        QStringLiteral("distance-step"),
        "External distance advance per record of the --write-vqk survey and the "
        "--orientation-pty sentences, metres (default 0.01).",
        "M", "0.01");
    const QCommandLineOption withOrientation(
        QStringLiteral("with-orientation"),
        "Store external pitch, roll and depth in the --write-vqk survey.");
    const QCommandLineOption orientationPty(
        QStringLiteral("orientation-pty"),
        "While serving, play the orientation sensor: create a pseudo-terminal with a symlink PATH to its serial "
        "side (for VELQUIN_COM<n>=PATH) and write one orientation sentence per answered record, with --pitch, "
        "--roll and a distance from 1 m growing by --distance-step. The symlink is removed on exit.",
        "PATH");
    const QCommandLineOption mount(
        QStringLiteral("mount"),
        "How the head faces, as Velquin's Xdcr Fwd / Aft says: fwd or aft (default aft, Velquin's default). "
        "Clock positions and bearings are taken looking in the direction of travel either way.",
        "fwd|aft", QStringLiteral("aft"));
    const QCommandLineOption zero(QStringLiteral("zero"),
                                  "Where the head's zero points, as Velquin's Zero Up/Down says: up or down "
                                  "(default up, Velquin's default).",
                                  "up|down", QStringLiteral("up"));
    parser.addOptions({mount, zero});
    parser.addOptions({sectorWidth,    trainAngle, withOrientation,
                       orientationPty, bind,       port,
                       shape,          diameter,   width,
                       height,         offsetX,    offsetY,
                       noise,          debris,     pitch,
                       roll,           seed,       silenceAfter,
                       dropAfter,      shortEvery, garbageEvery,
                       neverAnswer,    delay,      flood,
                       writeVqk,       records,    rangeCode,
                       oval,           fill,       distanceStep,
                       dent,           dentAlong,  falseMarkerEvery,
                       dataCount,      endByte});
    // The arguments are joined before parsing. process() handles --help and --version itself and
    // exits on options it does not know.
    parser.process(joinMultiValues(app.arguments()));

    // The first option whose value is refused, named in the message.
    QString refused;
    // Only the first refusal is kept, so the message names the earliest bad option read.
    const auto refuse = [&parser, &refused](const QCommandLineOption& option) {
        if (refused.isEmpty())
            refused = QStringLiteral("bad value '%1' for --%2 (see --help)")
                          .arg(parser.value(option), option.names().constFirst());
    };
    // A refused value is still returned and stored, but nothing uses it, since main returns at the
    // refused check before the values are used.
    const auto number = [&parser, &refuse](const QCommandLineOption& option) {
        bool good = false;
        const double v = parser.value(option).toDouble(&good);
        if (!good || !std::isfinite(v))
            refuse(option);
        return v;
    };
    // Integer options are refused when negative or above maximum; most allow any non-negative int.
    const auto count = [&parser, &refuse](const QCommandLineOption& option, int maximum = INT_MAX) {
        bool good = false;
        const int v = parser.value(option).toInt(&good);
        if (!good || v < 0 || v > maximum)
            refuse(option);
        return v;
    };

    sim::PipeConfig pipe;
    // Mounting, zero and shape fail at once with their own message, rather than through refuse.
    const QString mountName = parser.value(mount).toLower();
    if (mountName != QLatin1String("aft") && mountName != QLatin1String("fwd"))
        return failUsage(QStringLiteral("unknown mounting '%1' (fwd or aft)").arg(parser.value(mount)));
    pipe.aft = mountName == QLatin1String("aft");
    const QString zeroName = parser.value(zero).toLower();
    if (zeroName != QLatin1String("up") && zeroName != QLatin1String("down"))
        return failUsage(QStringLiteral("unknown zero direction '%1' (up or down)").arg(parser.value(zero)));
    pipe.zeroDown = zeroName == QLatin1String("down");
    const QString shapeName = parser.value(shape).toLower();
    if (shapeName == QLatin1String("horseshoe"))
        pipe.shape = sim::PipeShape::HorseShoe;
    else if (shapeName != QLatin1String("circle"))
        return failUsage(QStringLiteral("unknown shape '%1' (circle or horseshoe)").arg(shapeName));
    // The joined "A,B" value is split here. A circle turns into the Ellipse shape, while a horse
    // shoe keeps its shape and is marked as squeezed.
    if (parser.isSet(oval)) {
        const QStringList diameters = parser.value(oval).split(QLatin1Char(','));
        bool goodA = false, goodB = false;
        if (diameters.size() == 2) {
            pipe.ovalWidth = diameters.at(0).toDouble(&goodA);
            pipe.ovalHeight = diameters.at(1).toDouble(&goodB);
        }
        // Both flags stay false unless exactly two parts were given, so a wrong count falls into
        // the same message.
        if (!goodA || !goodB || pipe.ovalWidth <= 0.0 || pipe.ovalHeight <= 0.0)
            return failUsage(QStringLiteral("--oval needs two diameters in metres, e.g. --oval 1.04 0.96"));
        if (pipe.shape == sim::PipeShape::HorseShoe)
            pipe.ovalHorseShoe = true;
        else
            pipe.shape = sim::PipeShape::Ellipse;
    }
    if (parser.isSet(dent)) {
        const std::vector<double> d = joinedNumbers(parser.value(dent), 3);
        // The depth must be under 10 m either way, and the arc must be above 0 and no more than
        // 360 degrees. The clock position is not range-checked.
        if (d.empty() || std::fabs(d[0]) >= 10.0 || d[2] <= 0.0 || d[2] > 360.0)
            return failUsage(
                QStringLiteral("--dent needs a depth in metres, a clock position in hours and an "
                               "arc of 0 to 360 degrees, e.g. --dent 0.06 2 40"));
        pipe.dent.depth = d[0];
        pipe.dent.clock = d[1];
        pipe.dent.arc = d[2];
    }
    if (parser.isSet(dentAlong)) {
        const std::vector<double> along = joinedNumbers(parser.value(dentAlong), 2);
        // Equal ends are accepted, a dent present at one distance only.
        if (along.empty() || along[1] < along[0])
            return failUsage(QStringLiteral("--dent-along needs two external distances in metres, the "
                                            "first not beyond the second, e.g. --dent-along 2 4"));
        // Checked after the distances are validated, so bad numbers are reported before the
        // missing --dent.
        if (!parser.isSet(dent))
            return failUsage(QStringLiteral("--dent-along needs --dent"));
        pipe.dent.from = along[0];
        pipe.dent.to = along[1];
    }
    pipe.diameter = number(diameter);
    pipe.width = number(width);
    pipe.height = number(height);
    pipe.offsetX = number(offsetX);
    pipe.offsetY = number(offsetY);
    pipe.rangeNoise = number(noise);
    if (pipe.rangeNoise < 0.0)
        refuse(noise);
    pipe.debrisCount = count(debris);
    pipe.pitch = number(pitch);
    pipe.roll = number(roll);
    // Read through count, so a negative seed is refused rather than wrapped to a large unsigned
    // value.
    pipe.seed = static_cast<unsigned>(count(seed));

    sim::FaultConfig faults;
    faults.silenceAfter = count(silenceAfter);
    faults.dropAfter = count(dropAfter);
    faults.shortRecordEvery = count(shortEvery);
    faults.garbageEvery = count(garbageEvery);
    faults.falseMarkerEvery = count(falseMarkerEvery);
    // -1 when the option is absent, which paces replies like a real head; an explicit 0 answers at
    // once.
    faults.delayMs = parser.isSet(delay) ? count(delay) : -1;
    faults.neverAnswer = parser.isSet(neverAnswer);
    faults.floodRate = count(flood);
    sim::ReplyFormat format;
    format.dataByteCount = count(dataCount, 32767);
    {
        bool good = false;
        // Base 0 accepts decimal, 0x hex or a leading-0 octal, so "0xFC" and "252" both give 252.
        const uint end = parser.value(endByte).toUInt(&good, 0);
        if (!good || end > 255)
            refuse(endByte);
        format.endByte = static_cast<std::uint8_t>(end);
    }
    // Giving either option turns on the pattern, even when it repeats the default value.
    format.fillUnusedBytes = parser.isSet(dataCount) || parser.isSet(endByte);
    const int portNumber = count(port, 65535);
    const int recordCount = count(records);
    // Capped at 255 by count, so the min below never changes the value before it is narrowed to a
    // byte.
    const int surveyRange = count(rangeCode, 255);
    const double sectorDegrees = number(sectorWidth);
    if (sectorDegrees < 0.0 || sectorDegrees > 360.0)
        refuse(sectorWidth);
    const double trainDegrees = number(trainAngle);
    sim::SurveyPlan plan;
    plan.records = recordCount;
    plan.rangeCode = static_cast<std::uint8_t>(std::min(surveyRange, 255));
    plan.withOrientation = parser.isSet(withOrientation);
    plan.distanceStep = number(distanceStep);
    pipe.fill = number(fill);
    if (pipe.fill < 0.0)
        refuse(fill);
    // Every value above is checked before any of them is used.
    if (!refused.isEmpty())
        return failUsage(refused);
    // The sector width is counted in 3-degree steps: 360 degrees gives 120 and 90 gives 30.
    plan.sectorWidth = static_cast<int>(std::lround(sectorDegrees / 3.0));
    // The bearing is turned into the head's own angle for the chosen mounting and zero, and only
    // then into a train byte.
    plan.train = sim::trainByteForAngle(sim::headAngleForBearing(pipe, trainDegrees));

    // Writing a survey file needs no socket, so it exits before the address is checked or anything
    // listens.
    if (parser.isSet(writeVqk)) {
        QString error;
        if (!sim::writeSurvey(parser.value(writeVqk), pipe, plan, &error))
            return failUsage(error);
        std::printf("wrote %d records to %s\n", recordCount, qPrintable(parser.value(writeVqk)));
        return 0;
    }

    const QHostAddress address(parser.value(bind));
    // Only loopback addresses are served; an address that does not parse is null and is refused
    // too.
    if (address.isNull() || !address.isLoopback())
        return failUsage(
            QStringLiteral("--bind must be a loopback address, got '%1'").arg(parser.value(bind)));

    if (!installSignalHandlers())
        return failUsage(QStringLiteral("cannot install signal handlers"));
    // The byte is never read, so the notifier may fire again, but one quit ends the loop.
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // Made before the port is announced, so a client told the port finds the link too.
    std::unique_ptr<sim::OrientationPty> sensor;
    if (parser.isSet(orientationPty)) {
        sensor = std::make_unique<sim::OrientationPty>(parser.value(orientationPty));
        QString error;
        if (!sensor->open(&error))
            return failUsage(error);
    }

    sim::HeadServer server(pipe, faults, plan.distanceStep);
    server.setReplyFormat(format);
    // Counts the sentences sent, giving each one its record's distance in the order the records
    // leave.
    int answered = 0;
    if (sensor) {
        // Captures locals by reference; they live until main returns, after the event loop ends.
        QObject::connect(&server, &sim::HeadServer::recordAnswered, &app, [&] {
            sensor->send(
                sim::orientationSentence(sim::orientationForRecord(pipe, plan.distanceStep, answered++)));
        });
    }
    if (!server.listen(address, static_cast<quint16>(portNumber)))
        return failUsage(QStringLiteral("cannot listen on %1:%2: %3")
                             .arg(address.toString())
                             .arg(portNumber)
                             .arg(server.errorString()));
    // With --port 0 the system picks the port, so the port actually bound is printed.
    std::printf("listening on %s:%u\n", qPrintable(address.toString()), static_cast<unsigned>(server.port()));
    if (sensor)
        std::printf("orientation sentences on %s\n", qPrintable(parser.value(orientationPty)));
    // Flushed so a process reading the output through a pipe sees the port before the event loop
    // starts.
    std::fflush(stdout);
    // The signal pipe is closed only once the loop has ended.
    const int rc = app.exec();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return rc;
}
