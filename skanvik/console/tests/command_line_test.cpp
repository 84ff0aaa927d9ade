// The recorder's command line as a script sees it: what is refused, with which words, and the
// exit status of every way the program ends before recording.
#include "qt_printers.h"
#include "recorder_harness.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommandLine, RefusalsAndExitStatuses)
{
    QTemporaryDir dir;
    // Port 1 on loopback: nothing here may get as far as connecting.
    const struct {
        QStringList args;
        int status;
        const char* output;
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
        {{"--help"}, 0, "\nExit status:\n  0  normal end;"},
        {{"-h", "-d", "abc"}, 0, "  --min-free <size>"},
        {{"--version"}, 0, "Skanvik Console 2.1.0\n"},
        {{"-l", "-e", "127.0.0.1"}, 0, "Serial devices list:\n"},
        {{"-f", "nothing"}, 0, "  -s, --serial <COM number>    Serial device with  <COM number>.\n"},
    };
    for (const auto& c : cases) {
        Recorder recorder(dir.path(), c.args, "1");
        EXPECT_EQ(recorder.exitCode(), c.status) << c.args.join(' ') << "\n" << recorder.output();
        EXPECT_TRUE(recorder.output().contains(c.output)) << c.args.join(' ') << "\n" << recorder.output();
        EXPECT_FALSE(recorder.output().contains("Connecting...")) << c.args.join(' ');
        EXPECT_EQ(recorder.errors(), QString()) << c.args.join(' ');
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

TEST(CommandLine, AcceptedValuesKeepTheirMeaning)
{
    // "1h:xyz" still has a component that converts; two equal times mean "at any time".
    QTemporaryDir dir;
    Simulator sim({"--tcp", "127.0.0.1:0"});
    Recorder recorder(
        dir.path(), {"-e", "127.0.0.1", "-d", "1h:xyz", "-t", "08:00,08:00", "-r", ",", "--min-free", "1.5G"},
        sim.port());
    ASSERT_TRUE(recorder.waitFor("Recording started...\n")) << recorder.output();
    recorder.interrupt();
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.output();
    EXPECT_TRUE(recorder.output().contains("Duration:\t1h:xyz\nPartition:\t1h\nFiles count:\t1\n"))
        << recorder.output();
}

TEST(CommandLine, HelpDocumentsTheExitStatuses)
{
    QTemporaryDir dir;
    Recorder recorder(dir.path(), {"--help"}, "1");
    ASSERT_EQ(recorder.exitCode(), 0);
    EXPECT_TRUE(recorder.output().endsWith(
        "Exit status:\n"
        "  0  normal end; also after --help, --version, --list and without a device\n"
        "  1  stopped after a connection or recording error\n"
        "  2  command line refused: unknown option, bad value, -e with -s, or a step\n"
        "     range or capture mode the scanner does not offer; nothing recorded\n"
        "  3  disk almost full: less than --min-free left in the output folder\n"))
        << recorder.output();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
