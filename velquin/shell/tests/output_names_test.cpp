// Names the operator gives for a recording, a copy, an XYZ file or a screenshot that are already
// taken by a link, a FIFO, a device or a folder, through the real dialogs answered by a driver
// and against the real head simulator. A link is replaced as a name and the survey it pointed at
// keeps its bytes; the others are refused with the flow's own message. The nodes are made on a
// tmpfs in this program's own mount namespace.
#include "modal_driver.h"
#include "test_environment.h"

#include "runtime/live/sonar_link.h"
#include "shell/capture_flow.h"
#include "shell/command_ids.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/playback_bar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString g_folder; // settings and the like
QString g_disk;   // the private tmpfs; empty when none could be made
QString g_noDisk; // why not

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The file type under a name, links not followed (0: nothing there).
mode_t typeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Whole 512-byte records, each starting with its marker; -1 when the file is not such a file.
int wholeRecords(const QByteArray& file)
{
    if (file.isEmpty() || file.size() % 512 != 0)
        return -1;
    for (int i = 0; i < file.size(); i += 512)
        if (file.mid(i, 3) != "VQK")
            return -1;
    return file.size() / 512;
}

bool makeLink(bool symbolic, const QString& target, const QString& name)
{
    QFile::remove(name);
    const QByteArray from = QFile::encodeName(target), to = QFile::encodeName(name);
    return (symbolic ? ::symlink(from.constData(), to.constData())
                     : ::link(from.constData(), to.constData())) == 0;
}

class OutputNames : public testing::Test {
protected:
    void SetUp() override
    {
        if (g_disk.isEmpty())
            GTEST_SKIP() << g_noDisk.toStdString();
        ASSERT_TRUE(m_head.start());
        qputenv("VELQUIN_HEAD_PORT", QByteArray::number(m_head.port()));
    }
    void TearDown() override
    {
        m_app.reset();
        qunsetenv("VELQUIN_HEAD_PORT");
        EXPECT_TRUE(m_driver.done()) << "dialogs expected but never shown";
        EXPECT_TRUE(m_driver.unexpected.isEmpty())
            << m_driver.unexpected.join(QLatin1String(" | ")).toStdString();
    }
    void startProgram(const QStringList& arguments = {})
    {
        m_app = std::make_unique<CPelorinApp>();
        ASSERT_TRUE(m_app->initInstance(arguments));
        m_frame = m_app->mainFrame();
        m_doc = m_app->document();
    }
    void command(int id)
    {
        QAction* action = m_frame->action(id);
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    void setSpeed(int speed) { m_frame->playbackBar()->speedStep(m_doc->settings().playbackSpeed - speed); }
    void waitForLive()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_doc->link()->recordsReceived() > 5; }, 10000));
    }
    void play(const QString& survey)
    {
        m_driver.expectFile(QStringLiteral("Open Data File:"), survey);
        command(cmd::OpenPlayback);
        ASSERT_TRUE(m_doc->playback());
    }
    QString disk(const char* name) const { return g_disk + QLatin1Char('/') + QLatin1String(name); }

    HeadSimulator m_head;
    ModalDriver m_driver;
    std::unique_ptr<CPelorinApp> m_app;
    CMainFrame* m_frame = nullptr;
    CPelorinDoc* m_doc = nullptr;
};

TEST_F(OutputNames, RecordCopyXyzAndScreenshotReplaceALinkNotTheFileItPointsAt)
{
    StallWatchdog watchdog(120000);
    const QString precious = writeSurveyFile(g_disk, 20, {}, QStringLiteral("precious.vqk"));
    const QByteArray preciousBytes = readAll(precious);
    ASSERT_EQ(preciousBytes.size(), 20 * 512);
    const QString preciousText = disk("precious.xyz"), preciousPicture = disk("precious.png");
    writeAll(preciousText, "another survey's points\r\n");
    writeAll(preciousPicture, "another survey's picture");
    const auto untouched = [&] {
        EXPECT_EQ(readAll(precious), preciousBytes);
        EXPECT_EQ(readAll(preciousText), QByteArray("another survey's points\r\n"));
        EXPECT_EQ(readAll(preciousPicture), QByteArray("another survey's picture"));
    };
    // Record or Copy to File onto an existing name: the program asks, Yes replaces the name.
    const auto recordOnto = [&](const QString& name) {
        m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), name);
        m_driver.expectMessage(name + QStringLiteral(" already exists !\nDo you want to replace it?"));
        command(cmd::RecordStartStop);
        ASSERT_TRUE(m_doc->recording());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(name).size() >= 10 * 512; }, 10000));
        command(cmd::RecordStartStop);
        EXPECT_EQ(typeOf(name), mode_t(S_IFREG));
        EXPECT_GE(wholeRecords(readAll(name)), 10);
    };

    startProgram();
    waitForLive();
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const QString name = disk("rec.vqk");
        ASSERT_TRUE(makeLink(symbolic, precious, name));
        recordOnto(name);
        untouched();
    }

    const QString survey = writeSurveyFile(g_disk, 60);
    play(survey);
    setSpeed(1);
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "copy onto a symbolic link" : "copy onto a hard link");
        const QString name = disk("copy.vqk");
        ASSERT_TRUE(makeLink(symbolic, precious, name));
        recordOnto(name);
        untouched();
    }

    // The XYZ name comes from the played file: played.xyz for played.vqk.
    const QString played = disk("played.vqk"), xyz = disk("played.xyz");
    ASSERT_TRUE(QFile::copy(survey, played));
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "xyz onto a symbolic link" : "xyz onto a hard link");
        ASSERT_TRUE(makeLink(symbolic, preciousText, xyz));
        m_driver.expectFile(QStringLiteral("Open Data File:"), played);
        m_driver.expectMessage(QStringLiteral("Conversion Complete!"));
        command(cmd::ConvertToXyz);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done() && !m_doc->xyzConverting(); }, 20000));
        EXPECT_EQ(typeOf(xyz), mode_t(S_IFREG));
        EXPECT_EQ(readAll(xyz).count("\r\n"), 60);
        untouched();
    }

    // Save Screen: the save dialog asks itself before a name is replaced.
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "screenshot onto a symbolic link" : "screenshot (GIF) onto a hard link");
        const QString name = disk(symbolic ? "shot.png" : "shot.gif");
        ASSERT_TRUE(makeLink(symbolic, preciousPicture, name));
        const int asked = m_driver.overwriteQuestions;
        m_driver.expectFile(QStringLiteral("Save Image As:"), name);
        command(cmd::SaveScreen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame->capture().pending(); }, 5000));
        EXPECT_EQ(m_driver.overwriteQuestions, asked + 1);
        EXPECT_EQ(typeOf(name), mode_t(S_IFREG));
        EXPECT_TRUE(QImageReader(name).canRead());
        untouched();
    }
}

TEST_F(OutputNames, CommandLineRecordingNameThatIsALinkIsReplacedOnYes)
{
    StallWatchdog watchdog;
    const QString precious = writeSurveyFile(g_disk, 20, {}, QStringLiteral("kept.vqk"));
    const QByteArray preciousBytes = readAll(precious);
    const QString name = disk("given.vqk");
    ASSERT_TRUE(makeLink(true, precious, name));
    // Typed relative to the working folder; the question names the full path.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(g_disk));
    m_driver.expectMessage(name + QStringLiteral(" already exists !\nDo you want to replace it?   "));
    startProgram({QStringLiteral("given.dat")});
    QDir::setCurrent(saved);
    ASSERT_TRUE(m_doc->recording());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile(name).size() >= 10 * 512; }, 10000));
    command(cmd::RecordStartStop);
    EXPECT_EQ(readAll(precious), preciousBytes);
    EXPECT_EQ(typeOf(name), mode_t(S_IFREG));
    EXPECT_GE(wholeRecords(readAll(name)), 10);
}

// A FIFO, a device or a folder under the name: the flow's message for a file that cannot be
// created, before any question, and the node stays as it was. The played file itself is refused
// before the question too.
TEST_F(OutputNames, NamesThatAreNotRegularFilesAreRefusedBeforeAnyQuestion)
{
    StallWatchdog watchdog(120000);
    const QString fifo = disk("fifo.vqk"), device = disk("device.vqk");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod is not allowed here: " << std::strerror(errno);
    const QStringList cannotRecord{QStringLiteral("Failed to open document."),
                                   QStringLiteral("Error Opening File!")};
    // named: the last message names the file as well.
    const auto refused = [&](const QString& name, const QStringList& messages, int id, bool named) {
        SCOPED_TRACE(name.toStdString());
        m_driver.seen.clear();
        for (const QString& message : messages)
            m_driver.expectMessage(message);
        command(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_driver.done(); }, 10000));
        const QStringList seen = m_driver.seen.mid(1);
        ASSERT_EQ(seen.size(), messages.size()) << "no question before the refusal";
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen.at(i).startsWith(messages.at(i))) << seen.at(i).toStdString();
        if (named) {
            EXPECT_TRUE(seen.last().contains(QLatin1Char('\n') + name + QStringLiteral(":\n")))
                << seen.last().toStdString();
        }
        EXPECT_FALSE(m_doc->recording());
    };

    startProgram();
    waitForLive();
    for (const QString& name : {fifo, device}) {
        m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), name);
        refused(name, cannotRecord, cmd::RecordStartStop, true);
    }
    EXPECT_EQ(typeOf(fifo), mode_t(S_IFIFO));
    EXPECT_EQ(typeOf(device), mode_t(S_IFCHR));

    const QString played = writeSurveyFile(g_disk, 30, {}, QStringLiteral("blocked.vqk"));
    const QString xyz = disk("blocked.xyz");
    ASSERT_EQ(::mkfifo(QFile::encodeName(xyz).constData(), 0644), 0);
    play(played);
    setSpeed(1);
    m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), fifo);
    refused(fifo, cannotRecord, cmd::RecordStartStop, true); // Copy to File
    // Record onto the played file: refused before the save dialog or the program asks.
    const int asked = m_driver.overwriteQuestions;
    m_driver.expectFile(QStringLiteral("Save Sonar Data File:"), played);
    refused(played, {QStringLiteral("Can't write in this file ...\nThis file is used as playback!   ")},
            cmd::RecordStartStop, false);
    EXPECT_EQ(m_driver.overwriteQuestions, asked);

    m_driver.expectFile(QStringLiteral("Open Data File:"), played);
    refused(xyz, {QStringLiteral("Failed to open document."), QStringLiteral("Error Creating XYZ File!")},
            cmd::ConvertToXyz, true);
    EXPECT_EQ(typeOf(xyz), mode_t(S_IFIFO));

    // The save dialog asks before replacing; the capture is then refused.
    m_driver.expectFile(QStringLiteral("Save Image As:"), disk("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(disk("fifo.png")).constData(), 0644), 0);
    refused(disk("fifo.png"), {QStringLiteral("Can't save the screen!")}, cmd::SaveScreen, true);
    EXPECT_EQ(typeOf(disk("fifo.png")), mode_t(S_IFIFO));
}

TEST_F(OutputNames, CommandLineRecordingNameThatIsAFolderIsRefusedWithoutAQuestion)
{
    StallWatchdog watchdog;
    ASSERT_TRUE(QDir().mkpath(disk("folder.vqk")));
    m_driver.expectMessage(QStringLiteral("Failed to open document."));
    m_driver.expectMessage(QStringLiteral("Error Opening File!"));
    startProgram({disk("folder")});
    EXPECT_FALSE(m_doc->recording());
    ASSERT_EQ(m_driver.seen.size(), 2);
    EXPECT_EQ(m_driver.seen.at(0), QStringLiteral("Failed to open document."));
    EXPECT_TRUE(m_driver.seen.at(1).startsWith(QStringLiteral("Error Opening File!\n") + disk("folder.vqk") +
                                               QStringLiteral(":\n")))
        << m_driver.seen.at(1).toStdString();
    EXPECT_EQ(typeOf(disk("folder.vqk")), mode_t(S_IFDIR));
}

// A tmpfs in a mount namespace of this process alone, so FIFOs and devices never reach a real
// file system. Must run before any thread starts.
QString enterPrivateTmpfs(QString* folder)
{
    char path[] = "/tmp/velquin-names-XXXXXX";
    if (!::mkdtemp(path))
        return QStringLiteral("no temporary folder: ") + QString::fromLocal8Bit(std::strerror(errno));
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", path, "tmpfs", 0, "size=64m") != 0) {
        const int error = errno;
        ::rmdir(path);
        return QStringLiteral("no private mount namespace with a tmpfs can be made here (needs root): ") +
               QString::fromLocal8Bit(std::strerror(error));
    }
    *folder = QString::fromLocal8Bit(path);
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing)
        g_noDisk = enterPrivateTmpfs(&g_disk);
    const int status = runShellTests(argc, argv, &g_folder);
    if (!g_disk.isEmpty()) {
        ::umount2(QFile::encodeName(g_disk).constData(), MNT_DETACH);
        ::rmdir(QFile::encodeName(g_disk).constData());
    }
    return status;
}
