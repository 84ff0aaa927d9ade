// Velquin given bad input: the command line (the parser, and the program run as a user runs
// it), --play, a settings file that cannot be read or saved or holds absurd numbers, and
// outputs whose names reach the survey being played.

#include "fake_prompter.h"
#include "project_version.h"
#include "test_environment.h"

#include "document/ini_file.h"
#include "shell/command_ids.h"
#include "shell/command_line.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Filled by runShellTests through its pointer in main. It holds the shared folder for survey files
// and the default settings file.
QString g_folder;
const QString kVelquin = QStringLiteral(TEST_BIN_DIR "/Velquin");

// Each row gives the arguments and the expected action, record name and play file. A refused line
// still reports the names it read before refusing: "--play x.vqk name" fills both.
TEST(CommandLineParser, ActionsNamesAndRefusals)
{
    using Action = VelquinCommandLine::Action;
    const struct {
        QStringList args;
        Action action;
        const char* name;
        const char* play;
    } cases[] = {
        {{}, Action::Run, "", ""},
        {{"survey.dat"}, Action::Run, "survey.dat", ""},
        {{"a", "b"}, Action::Run, "a", ""}, // the first name records, as before
        {{"--play", "x.vqk"}, Action::Run, "", "x.vqk"},
        {{"--play=x.vqk"}, Action::Run, "", "x.vqk"},
        {{"--", "-odd"}, Action::Run, "-odd", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"-v"}, Action::Version, "", ""},
        {{"--bogus", "--help"}, Action::Help, "", ""},
        {{"-x"}, Action::Refuse, "", ""},
        {{"--record", "a"}, Action::Refuse, "a", ""},
        {{"--play"}, Action::Refuse, "", ""},
        {{"--play", "x.vqk", "name"}, Action::Refuse, "name", "x.vqk"},
        {{"--play", "x.vqk", "--play", "y.vqk"}, Action::Refuse, "", "x.vqk"},
        {{"-"}, Action::Refuse, "", ""},
    };
    for (const auto& c : cases) {
        const VelquinCommandLine line = parseCommandLine(c.args);
        const QString shown = c.args.join(QLatin1Char(' '));
        EXPECT_EQ(line.action, c.action) << qPrintable(shown);
        EXPECT_EQ(line.recordName, QString::fromLatin1(c.name)) << qPrintable(shown);
        EXPECT_EQ(line.playFile, QString::fromLatin1(c.play)) << qPrintable(shown);
        // The problem text must be empty for Run and filled for Refuse; Help and Version are not
        // checked here.
        if (c.action == Action::Run || c.action == Action::Refuse) {
            EXPECT_EQ(line.problem.isEmpty(), c.action == Action::Run) << qPrintable(shown);
        }
    }
    EXPECT_TRUE(commandLineUsage().contains(QLatin1String("--play FILE")));
}

// The program started as a user starts it, in a folder of its own, with its own settings file.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out, err;
    QStringList filesLeft; // in the working folder afterwards
};

// Each run gets a fresh temporary folder that serves as working folder, HOME, XDG_CONFIG_HOME and
// the VELQUIN_INI location. Anything the program writes therefore shows up in filesLeft, and the
// folder is removed when the function returns.
ProgramRun runVelquin(const QStringList& args, const QByteArray& platform = "offscreen")
{
    QTemporaryDir work;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELQUIN_INI"), work.filePath(QStringLiteral("Velquin.INI")));
    env.insert(QStringLiteral("HOME"), work.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work.path());
    process.start(kVelquin, args);
    ProgramRun run;
    // A program still running after 10 seconds is killed, and an empty result with exit code -1 is
    // returned so every expectation on it fails.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // A crash leaves exitCode at -1 rather than reporting the crash's code.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // Hidden entries are listed too, so a dot-file written by the program also counts as a
    // leftover.
    run.filesLeft = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return run;
}

TEST(CommandLineProgram, HelpVersionAndRefusalsStartNothing)
{
    const struct {
        QStringList args;
        int exitCode;
        const char* out; // start of standard output
        const char* err; // contained in standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: Velquin", ""},
        {{"-h"}, 0, "Usage: Velquin", ""},
        {{"--version"}, 0, "Velquin " PROJECT_VERSION_TEXT "\n", ""},
        {{"-v"}, 0, "Velquin " PROJECT_VERSION_TEXT "\n", ""},
        {{"-x"}, 2, "", "Velquin: unknown option '-x'\n\nUsage: Velquin"},
        {{"--bogus", "rec"}, 2, "", "unknown option '--bogus'"},
        {{"--play"}, 2, "", "--play needs a file name"},
        {{"--play", "a.vqk", "rec"}, 2, "", "cannot be combined"},
    };
    for (const auto& c : cases) {
        const QString shown = c.args.join(QLatin1Char(' '));
        const ProgramRun run = runVelquin(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(shown) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith(c.out)) << qPrintable(shown) << run.out.constData();
        // An empty expected text is contained in any output, so cases with "" check nothing on
        // standard error.
        EXPECT_TRUE(run.err.contains(c.err)) << qPrintable(shown) << run.err.constData();
        // Nothing recorded, no settings file written.
        EXPECT_TRUE(run.filesLeft.isEmpty()) << qPrintable(shown) << qPrintable(run.filesLeft.join(' '));
    }
    // Help needs no window system at all: a platform that does not exist would stop Qt.
    const ProgramRun help = runVelquin({QStringLiteral("--help")}, "no-such-platform");
    EXPECT_EQ(help.exitCode, 0) << help.err.constData();
}

class CommandLineApp : public testing::Test {
protected:
    // Tests point VELQUIN_INI elsewhere, so it is set back to the shared folder's file after each
    // one.
    void TearDown() override
    {
        qputenv("VELQUIN_INI", QFile::encodeName(g_folder + QStringLiteral("/Velquin.INI")));
    }
    // A readable settings file at `ini` (its folder made too), which the program then uses.
    static void useSettingsFile(const QString& ini)
    {
        QDir().mkpath(QFileInfo(ini).path());
        QFile seed(ini);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // The seed uses CRLF line ends and loopback addresses for the head and the output, so no
        // test reaches for the built-in head address.
        seed.write("[System Settings]\r\nIP Address=127.0.0.1\r\nOutput UDP Address=127.0.0.1\r\n");
        seed.close();
        qputenv("VELQUIN_INI", QFile::encodeName(ini));
    }
    FakePrompter m_prompter;
};

TEST_F(CommandLineApp, PlayOpensTheFileForPlaybackLikeTheOpenCommand)
{
    const QString survey = writeSurveyFile(g_folder, 40);
    CPelorinApp app(&m_prompter);
    int percentSignals = 0;
    ASSERT_TRUE(app.initInstance({QStringLiteral("--play"), survey}, false));
    CPelorinDoc* doc = app.document();
    // The counter is connected only after initInstance returns; it counts the percent signals
    // emitted while the file plays.
    QObject::connect(doc, &CPelorinDoc::playbackPercent, [&](int) { ++percentSignals; });
    EXPECT_TRUE(m_prompter.messages.isEmpty()) << qPrintable(m_prompter.messages.join('|'));
    ASSERT_TRUE(doc->playback());
    EXPECT_EQ(doc->playbackPath(), QFileInfo(survey).absoluteFilePath());
    EXPECT_FALSE(doc->recording());
    EXPECT_EQ(app.mainFrame()->windowTitle(),
              QStringLiteral("Velquin - Playback File [") + doc->playbackPath() + QStringLiteral("] "));
    EXPECT_TRUE(m_prompter.lastRequest.title.isEmpty());                    // no file dialog
    EXPECT_TRUE(QTest::qWaitFor([&] { return percentSignals > 5; }, 5000)); // it plays
}

TEST_F(CommandLineApp, PlayRefusesWhatTheOpenCommandRefuses)
{
    const QString notes = g_folder + QStringLiteral("/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A 600-byte file of one repeated letter, which the open command does not recognise as a
    // survey.
    file.write(QByteArray(600, 'V'));
    file.close();
    CPelorinApp app(&m_prompter);
    // initInstance still succeeds: the refusal is reported as a message and no playback starts.
    ASSERT_TRUE(app.initInstance({QStringLiteral("--play"), notes}, false));
    EXPECT_EQ(m_prompter.messages,
              QStringList{QStringLiteral("ERROR: Application can not recognize this file type!\n") + notes});
    EXPECT_FALSE(app.document()->playback());
}

TEST_F(CommandLineApp, SettingsFileThatIsAFolderIsReportedOnce)
{
    const QString folder = g_folder + QStringLiteral("/folder.INI");
    ASSERT_TRUE(QDir().mkpath(folder));
    qputenv("VELQUIN_INI", QFile::encodeName(folder));
    {
        CPelorinApp app(&m_prompter);
        ASSERT_TRUE(app.initInstance({}, false));
        // The settings problem is reported asynchronously. The short wait after the first message
        // makes sure no second message follows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_prompter.messages.isEmpty(); }, 3000));
        QTest::qWait(50);
        ASSERT_EQ(m_prompter.messages.size(), 1);
        const QString& text = m_prompter.messages.first();
        EXPECT_TRUE(text.contains(QStringLiteral("The settings file ") + folder +
                                  QStringLiteral(" cannot be read: it is a folder")))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral(" cannot be saved: it is a folder"))) << qPrintable(text);
        // Closing saves the settings and fails again; the scope ends so the app is destroyed
        // before the final count.
        app.mainFrame()->close(); // saving fails again: not told twice
    }
    EXPECT_EQ(m_prompter.messages.size(), 1);
}

TEST_F(CommandLineApp, UnsavableSettingsFileIsReportedWhenItFails)
{
    // Readable at start, then its folder turns into something it cannot be written into.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("sub/Velquin.INI"));
    ASSERT_NO_FATAL_FAILURE(useSettingsFile(ini));
    CPelorinApp app(&m_prompter);
    ASSERT_TRUE(app.initInstance({}, false));
    QTest::qWait(50);
    EXPECT_TRUE(m_prompter.messages.isEmpty()) << qPrintable(m_prompter.messages.join('|'));
    // The settings file is replaced by a folder of the same name after start-up, so reading worked
    // and only the save on close can fail.
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkpath(ini)); // now a folder
    app.mainFrame()->close();
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_EQ(m_prompter.messages.first(),
              QStringLiteral("The settings file ") + ini +
                  QStringLiteral(
                      " cannot be saved: it is a folder.\nSettings changed in this session will be lost."));
}

QStringList g_shellWarnings;
// Only warnings in the velquin.shell category are kept; all other messages are dropped while this
// handler is installed.
void collectShellWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && context.category &&
        QLatin1String(context.category) == QLatin1String("velquin.shell"))
        g_shellWarnings << text;
}

// After one settings problem has been shown, a later one is not shown again but logged.
TEST_F(CommandLineApp, LaterSettingsProblemIsLoggedAfterOneWasShown)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("sub/Velquin.INI"));
    ASSERT_NO_FATAL_FAILURE(useSettingsFile(ini));
    CPelorinApp app(&m_prompter);
    ASSERT_TRUE(app.initInstance({}, false));
    QTest::qWait(50);
    ASSERT_TRUE(m_prompter.messages.isEmpty()) << qPrintable(m_prompter.messages.join('|'));
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkpath(ini)); // now a folder
    // Opening a file saves the settings first: that failure is shown (the dialog is cancelled).
    app.mainFrame()->runCommand(cmd::OpenPlayback);
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_TRUE(m_prompter.messages.first().contains(QStringLiteral("cannot be saved")));

    g_shellWarnings.clear();
    // The previous handler is restored before the expectations run, so gtest output is not
    // swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(collectShellWarnings);
    app.mainFrame()->runCommand(cmd::ConnectSonarHead); // reloads the settings from the folder
    QTest::qWait(50);
    qInstallMessageHandler(previous);
    // The prompt count stays at 1: the second failure only reaches the log, as the exact warning
    // text shows.
    EXPECT_EQ(m_prompter.messages.size(), 1);
    EXPECT_EQ(
        g_shellWarnings,
        QStringList{QStringLiteral("The settings file ") + ini +
                    QStringLiteral(" cannot be read: it is a folder.\nThe built-in settings are used.")});
    app.mainFrame()->close();
}

TEST_F(CommandLineApp, HugeIntegersAreHeldBeforeThePanelRectangleIsSaved)
{
    const QString ini = g_folder + QStringLiteral("/huge.INI");
    QFile seed(ini);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    // The INI file holds integers far beyond int, a negative playback speed and a zoom of 1e300.
    // The panel rectangle is written back on close and must come out bounded and with positive
    // size.
    seed.write("[System Settings]\r\nIP Address=127.0.0.1\r\nOutput UDP Address=127.0.0.1\r\n"
               "Settings Left=99999999999\r\nSettings Top=-99999999999\r\nPlayback Speed=-99999999999\r\n"
               "ProfileDispMode=99999999999\r\nGridColor=99999999999\r\nZoom=1e300\r\n");
    seed.close();
    qputenv("VELQUIN_INI", QFile::encodeName(ini));
    {
        CPelorinApp app(&m_prompter);
        ASSERT_TRUE(app.initInstance({}, false));
        app.mainFrame()->show();
        QTest::qWait(50);
        app.mainFrame()->close();
    }
    IniFile saved;
    ASSERT_TRUE(saved.load(ini));
    const QString sys = QStringLiteral("System Settings");
    const int left = saved.readInt(sys, QStringLiteral("Settings Left"), 0);
    const int right = saved.readInt(sys, QStringLiteral("Settings Right"), 0);
    const int top = saved.readInt(sys, QStringLiteral("Settings Top"), 0);
    const int bottom = saved.readInt(sys, QStringLiteral("Settings Bottom"), 0);
    // Left and top are held within plus or minus 32767 before the width and height are added, so
    // right and bottom stay beyond them.
    EXPECT_LE(left, 32767);
    EXPECT_GT(right, left); // the width was added without wrapping round
    EXPECT_GE(top, -32767);
    EXPECT_GT(bottom, top);
    EXPECT_EQ(saved.readString(sys, QStringLiteral("Zoom"), {}), QStringLiteral("10.00"));
    EXPECT_EQ(saved.readInt(sys, QStringLiteral("GridColor"), 0), 0xFFFFFF);
    // Only the zoom is reported to the user; the other held integers produce no message.
    ASSERT_EQ(m_prompter.messages.size(), 1);
    EXPECT_TRUE(m_prompter.messages.first().contains(
        QStringLiteral("Settings file: Zoom 1e300 is out of range, using 10.00")))
        << qPrintable(m_prompter.messages.first());
}

TEST_F(CommandLineApp, SettingsValuesNotUsedAsTheyStoodAreNamedInOneMessage)
{
    const struct {
        const char* name;
        const char* text;
        // The lines are compared in order, so the message must name problems in exactly this
        // sequence.
        QStringList expected; // the lines of the one message
        const char* ip;       // the head address in use
        int gain;             // sent to the head
    } cases[] = {
        {"out of range and not numbers",
         "[System Settings]\r\nIP Address=127.0.0.1\r\nOutput UDP Address=127.0.0.1\r\n"
         "Playback Speed=-5\r\nOutput UDP Port=99999\r\n"
         "[Sonar Settings]\r\nGain=50\r\nPulse Length=0x20\r\nTrain Polar=121\r\n",
         {QStringLiteral("Settings file: Output UDP Port 99999 is out of range, using 4040"),
          QStringLiteral("Settings file: Playback Speed -5 is out of range, using 0"),
          QStringLiteral("Settings file: Gain 50 is out of range, using 40"),
          QStringLiteral("Settings file: Train Polar 121 is out of range, using 120"),
          QStringLiteral("Settings file: Pulse Length 0x20 is not a number, using 10")},
         "127.0.0.1",
         40},
        {"range keys that disagree",
         "[System Settings]\r\nIP Address=127.0.0.1\r\nOutput UDP Address=127.0.0.1\r\n"
         "[Sonar Settings]\r\nRange=2\r\nRange Index=4\r\nGain=loud\r\n",
         {QStringLiteral("Settings file: Gain loud is not a number, using 6"),
          QStringLiteral("Settings file: Range Index 4 does not match Range 2.00, using 5")},
         "127.0.0.1",
         6},
        {"no [System Settings] section",
         "IP Address=127.0.0.1\r\nGain=20\r\n",
         {QStringLiteral("%1 has no [System Settings] section: using built-in defaults, head 192.168.0.5")},
         "192.168.0.5",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One file path is reused for every case and truncated on each write; the prompter's
        // messages are cleared so each case counts only its own.
        const QString ini = g_folder + QStringLiteral("/named.INI");
        QFile seed(ini);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seed.write(c.text);
        seed.close();
        qputenv("VELQUIN_INI", QFile::encodeName(ini));
        m_prompter.messages.clear();
        CPelorinApp app(&m_prompter);
        ASSERT_TRUE(app.initInstance({}, false));
        // Told during start-up, before the event loop runs the connection's first step.
        ASSERT_EQ(m_prompter.messages.size(), 1) << qPrintable(m_prompter.messages.join('|'));
        QTest::qWait(50); // the connect reads the file again: nothing more is said
        ASSERT_EQ(m_prompter.messages.size(), 1) << qPrintable(m_prompter.messages.join('|'));
        QStringList expected = c.expected;
        // The %1 placeholder stands for the settings file path, which only the no-section case
        // names.
        for (QString& line : expected)
            line = line.arg(ini);
        // Blank lines between the message's parts are ignored by splitting on runs of newlines.
        EXPECT_EQ(m_prompter.messages.first().split(QRegularExpression(QStringLiteral("\n+"))), expected);
        EXPECT_EQ(app.document()->settings().ipAddress, QLatin1String(c.ip));
        EXPECT_EQ(app.document()->command().gain(), c.gain);
        // The range case expects index 5, as its expected message states; the other cases expect
        // 4.
        EXPECT_EQ(app.document()->settings().rangeIndex,
                  QString::fromLatin1(c.name).startsWith(QLatin1String("range")) ? 5 : 4);
        app.mainFrame()->close();
    }
}

TEST_F(CommandLineApp, OutputsLinkedToThePlayedSurveyAreRefused)
{
    QTemporaryDir dir;
    const QString survey = dir.filePath(QStringLiteral("linked.vqk"));
    ASSERT_TRUE(QFile::copy(writeSurveyFile(g_folder, 20), survey));
    QFile original(survey);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    // The XYZ name and a copy target are other names of the survey itself.
    ASSERT_EQ(::link(qPrintable(survey), qPrintable(dir.filePath(QStringLiteral("linked.xyz")))), 0);
    ASSERT_EQ(::link(qPrintable(survey), qPrintable(dir.filePath(QStringLiteral("copy.vqk")))), 0);

    CPelorinApp app(&m_prompter);
    ASSERT_TRUE(app.initInstance({}, false));
    CPelorinDoc* doc = app.document();
    // The queued open answer makes the convert command open the survey for playback. It then
    // refuses the XYZ output because that name is the survey itself.
    doc->settings().playbackSpeed = 0;
    m_prompter.openAnswers.push_back(survey);
    app.mainFrame()->runCommand(cmd::ConvertToXyz);
    ASSERT_TRUE(doc->playback());
    EXPECT_EQ(m_prompter.messages,
              QStringList{QStringLiteral("Can't write in this file ...\nThis file is used as playback!   ")});
    // The record command is given the second linked name. It refuses with a second message and
    // starts no recording.
    m_prompter.saveAnswers.push_back(dir.filePath(QStringLiteral("copy.vqk")));
    app.mainFrame()->runCommand(cmd::RecordStartStop);
    EXPECT_FALSE(doc->recording());
    EXPECT_EQ(m_prompter.messages.size(), 2);
    // Once conversion has ended, the survey's bytes are compared with the copy read before,
    // proving nothing wrote through either link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->xyzConverting(); }, 5000)); // played to the end
    QFile after(survey);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

// CTest starts this program through cmake/loopback-only.sh; run by hand it may reach anything.
TEST(LoopbackOnly, TestsSeeNoInterfaceButLoopback)
{
    // The check runs only when the LOOPBACK_ONLY variable is exactly "1"; otherwise it is skipped.
    if (qgetenv("LOOPBACK_ONLY") != "1")
        GTEST_SKIP() << "not started through loopback-only.sh";
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        EXPECT_TRUE(interface.flags() & QNetworkInterface::IsLoopBack) << qPrintable(interface.name());
    // The default head address cannot even be routed to.
    QTcpSocket socket;
    // The connection must fail with a network error within two seconds rather than time out or
    // connect.
    socket.connectToHost(QStringLiteral("192.168.0.5"), 4040);
    EXPECT_FALSE(socket.waitForConnected(2000));
    EXPECT_EQ(socket.error(), QAbstractSocket::NetworkError) << qPrintable(socket.errorString());
}

} // namespace

int main(int argc, char** argv)
{
    // runShellTests receives the address of g_folder and fills it before running the tests.
    return runShellTests(argc, argv, &g_folder);
}
