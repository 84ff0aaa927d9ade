// The recorder's command line as a script sees it: what is refused, with which words, and the
// exit status of every way the program ends before recording.
#include "qt_printers.h"
#include "recorder_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommandLine, RefusalsAndExitStatuses)
{
    QTemporaryDir dir;
    // A plain file, so that "-f afile/run" puts the name prefix inside something that is not a
    // folder.
    QFile aFile(dir.filePath("afile"));
    ASSERT_TRUE(aFile.open(QIODevice::WriteOnly));
    aFile.close();
    // Port 1 on loopback: nothing here may get as far as connecting.
    const struct {
        // The recorder's arguments; the working folder and the port are given to RecorderProcess
        // separately.
        QStringList args;
        // 2 for a refused command line; 0 for help, version, device listing and a run without a
        // device, as the help text below lists.
        int status;
        // Only has to appear somewhere in the output. The address cases end at "(" because the
        // resolver's reason follows it. The --help case matches a piece of the exit-status
        // section. The "-f nothing" case expects usage text because no device was given.
        QString output;
    } cases[] = {
        {{"-e", "127.0.0.1", "-d", "abc"}, 2, "Invalid duration for -d/--duration: abc\n"},
        {{"-e", "127.0.0.1", "-d", "1.5h"}, 2, "Invalid duration for -d/--duration: 1.5h\n"},
        {{"-e", "127.0.0.1", "-d", "1h30m"}, 2, "Invalid duration for -d/--duration: 1h30m\n"},
        {{"-e", "127.0.0.1", "-p", "xyz"}, 2, "Invalid duration for -p/--part: xyz\n"},
        {{"-e", "127.0.0.1", "-g", "..."}, 2, "Invalid duration for -g/--group: ...\n"},
        {{"-e", "127.0.0.1", "-t", "[08:00,17:00]"}, 2, "Invalid time window for -t/--time: [08:00,17:00]\n"},
        {{"-e", "127.0.0.1", "-t", "25:00,06:00"}, 2, "Invalid time window for -t/--time: 25:00,06:00\n"},
        {{"-e", "127.0.0.1", "-t", "08:00"}, 2, "Invalid time window for -t/--time: 08:00\n"},
        {{"-e", "127.0.0.1", "-r", "100"}, 2, "Invalid step interval for -r/--range: 100\n"},
        {{"-e", "127.0.0.1", "-s", "/dev/ttyACM0"},
         2,
         "Give either -e/--ethernet or -s/--serial, not both.\n"},
        {{"-e", "127.0.0.1", "--min-free", "lots"}, 2, "Invalid size for --min-free: lots\n"},
        {{"-e", "127.0.0.1", "--bogus"}, 2, "Unknown option 'bogus'.\n"},
        {{"-e", "127.0.0.1", "-d"}, 2, "Missing value after '-d'.\n"},
        {{"-e", "127.0.0.1", "1h"}, 2, "Unexpected argument: 1h\n"},
        {{"-e", "127.0.0.1", "-p", "0m"}, 2, "Split duration must be at least 1 minute: 0m\n"},
        {{"-e", "127.0.0.1", "-d", "-5m"}, 2, "Duration must not be negative: -5m\n"},
        {{"-e", "127.0.0.1", "-g", "-1m"}, 2, "Skip period must not be negative: -1m\n"},
        {{"-e", "127.0.0.1", "--part-size", "big"}, 2, "Invalid size for --part-size: big\n"},
        {{"-e", "127.0.0.1", "--part-size", "0"}, 2, "Invalid size for --part-size: 0\n"},
        {{"-e", "127.0.0.1", "--retry-after", "0"}, 2, "Invalid number of seconds for --retry-after: 0\n"},
        {{"-e", "127.0.0.1", "--retry-after", "1m"}, 2, "Invalid number of seconds for --retry-after: 1m\n"},
        // What no retry can mend is refused before connecting.
        {{"-e", "127.0.0.1", "-f", "no/such/run"},
         2,
         "Output folder does not exist: " + dir.filePath("no/such") + "\n"},
        {{"-e", "127.0.0.1", "-f", "/nonexistent/run"}, 2, "Output folder does not exist: /nonexistent\n"},
        {{"-e", "127.0.0.1", "-f", "afile/run"},
         2,
         "Output folder is not a folder: " + dir.filePath("afile") + "\n"},
        {{"-e", "not-an-ip"}, 2, "Invalid address for -e/--ethernet: not-an-ip ("},
        {{"-e", "300.1.2.3"}, 2, "Invalid address for -e/--ethernet: 300.1.2.3 ("},
        {{"--help"}, 0, "\nExit status:\n  0  normal end of the plan"},
        {{"-h", "-d", "abc"}, 0, "  --min-free <size>"},
        {{"--version"}, 0, "Skanvik Console 2.1.0\n"},
        {{"-l", "-e", "127.0.0.1"}, 0, "Serial devices list:\n"},
        {{"-f", "nothing"}, 0, "  -s, --serial <COM number>    Serial device with  <COM number>.\n"},
    };
    // Each case is its own recorder process. Besides the status and the text, it must never print
    // "Connecting..." and must leave errors() empty.
    for (const auto& c : cases) {
        RecorderProcess recorder(dir.path(), c.args, "1");
        EXPECT_EQ(recorder.exitCode(), c.status) << c.args.join(' ') << "\n" << recorder.output();
        EXPECT_TRUE(recorder.output().contains(c.output)) << c.args.join(' ') << "\n" << recorder.output();
        EXPECT_FALSE(recorder.output().contains("Connecting...")) << c.args.join(' ');
        EXPECT_EQ(recorder.errors(), QString()) << c.args.join(' ');
    }
    // Whatever check a refused run reached, it left nothing behind in the working folder, not even
    // the output-folder write probe.
    EXPECT_EQ(filesIn(dir.path()), QStringList{"afile"}) << "not even a test file is left";
}

TEST(CommandLine, AcceptedValuesKeepTheirMeaning)
{
    // "1h:xyz" still has a component that converts; two equal times mean "at any time".
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    // localhost goes through getaddrinfo. --min-free takes the fractional 1.5G, while -d refused
    // 1.5h above. "-r ," is accepted as a step interval.
    RecorderProcess recorder(
        dir.path(), {"-e", "localhost", "-d", "1h:xyz", "-t", "08:00,08:00", "-r", ",", "--min-free", "1.5G"},
        sim.port());
    ASSERT_TRUE(recorder.waitFor("Recording started...\n")) << recorder.output();
    recorder.interrupt();
    // An interrupted run ends with 0, the first exit status of the help text.
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    // The summary shows the duration as typed, yet a partition of 1h and one file, so only the
    // component that converts counted.
    EXPECT_TRUE(recorder.output().contains("Duration:\t1h:xyz\nPartition:\t1h\nFiles count:\t1\n"))
        << recorder.output();
}

TEST(CommandLine, HelpDocumentsTheExitStatuses)
{
    QTemporaryDir dir;
    RecorderProcess recorder(dir.path(), {"--help"}, "1");
    ASSERT_EQ(recorder.exitCode(), 0);
    // The whole exit-status section is compared up to the end of the help, line breaks included.
    // Any rewording or rewrapping of the help text has to be made here too.
    EXPECT_TRUE(recorder.output().endsWith(
        "Exit status:\n"
        "  0  normal end of the plan, or stopped by CTRL+C, SIGTERM or SIGHUP in any\n"
        "     state (also while pausing after a fault); also after --help, --version,\n"
        "     --list and without a device\n"
        "  2  command line refused: unknown option, bad value, -e with -s, an output\n"
        "     folder that does not exist or cannot be written, an -e host that does not\n"
        "     resolve, or a step range or capture mode the scanner does not offer;\n"
        "     nothing recorded\n"
        "  3  disk almost full: less than --min-free left in the output folder (with\n"
        "     --rotate: and none of this run's finished parts left to delete)\n"))
        << recorder.output();
}

TEST(CommandLine, AReadOnlyOutputFolderIsRefused)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Root writes through any permission bits: only a read-only mount stops it.
    const QString script = "mount -t tmpfs -o ro tmpfs \"$1\" || exit 99\nshift\nexec \"$@\"\n";
    RecorderProcess recorder(
        dir.path(), {"-e", "127.0.0.1", "-f", "ro/run"}, "1", 1,
        {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", folder});
    const int status = recorder.exitCode();
    if (status == 99)
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not allowed here (needs root)";
    EXPECT_EQ(status, 2) << recorder.output();
    // "Read-only file system" is strerror's text for the EROFS that the mkstemp probe meets.
    EXPECT_TRUE(recorder.output().contains("Output folder cannot be written: " + folder +
                                           " (Read-only file system)\n"))
        << recorder.output();
    EXPECT_FALSE(recorder.output().contains("Connecting..."));
}

int main(int argc, char** argv)
{
    // The application object exists before any test runs; InitGoogleTest then takes its own flags
    // out of argc and argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
