// The service's starter: a conf file becomes the recorder's arguments and nothing else.
#include "qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Run with sh, not executed directly; the path is fixed relative to the test sources, so the
// packaging tree has to sit beside the console sources.
const QString kStarter =
    QStringLiteral(TEST_SOURCE_DIR "/../../../packaging/skanvik/skanvik-console-service");

// Keeps status at -1 and both texts empty when the starter has not finished within ten seconds, so
// every check of such a run fails rather than passing on defaults.
struct Started {
    int status = -1;
    QString arguments; // as the recorder got them, each in brackets; empty when not started
    QString errors;
};

// Runs the starter on a conf file of the given bytes, with the unit's option before the file's,
// and a stub in the recorder's place.
Started start(const QTemporaryDir& dir, const QByteArray& conf)
{
    // The conf always has the same name, so the refusal messages the tests expect can be built
    // from dir.filePath("run.conf").
    const QString confPath = dir.filePath("run.conf"), stub = dir.filePath("stub");
    QFile file(confPath);
    // Truncate makes the file hold exactly the given bytes; an empty QByteArray gives the
    // zero-length file of the "an empty file" case.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(conf);
    file.close();
    QFile script(stub);
    script.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The stub prints each argument in brackets with nothing between, so word splitting shows
    // directly: "my run" as one argument gives [my run], two give [my][run], and an empty argument
    // gives [].
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    script.close();
    // Owner-only permissions with execute, since the starter runs the stub as the recorder.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess starter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The starter runs whatever this variable names in the recorder's place.
    env.insert("SKANVIK_SERVICE_TEST_RECORDER", stub);
    starter.setProcessEnvironment(env);
    // A command that ran from the conf's text would create "made" in this folder, which every case
    // checks is absent.
    starter.setWorkingDirectory(dir.path());
    // The unit's two options come after the conf path here, yet the expected output starts with
    // them: the starter puts them before the file's options.
    starter.start("sh", {kStarter, confPath, "--status", "/run/skanvik-console/run.json"});
    Started started;
    // On a timeout the defaults are returned unchanged, with status -1.
    if (!starter.waitForFinished(10000))
        return started;
    started.status = starter.exitCode();
    // Standard output holds only what the stub printed, so it stays empty when the starter refuses
    // and never runs the stub.
    started.arguments = QString::fromUtf8(starter.readAllStandardOutput());
    started.errors = QString::fromUtf8(starter.readAllStandardError());
    return started;
}

} // namespace

TEST(ServiceStarter, ConfFilesBecomeTheRecordersArguments)
{
    // How the unit's --status option looks in the stub's bracket form; every accepted case expects
    // it as the prefix.
    const QString unit = "[--status][/run/skanvik-console/run.json]";
    // Only noScanner refusals get the hint ": give -s PORT or -e ADDRESS" after the file name;
    // noOptions refusals end at the name.
    const QString noOptions = "no options in ", noScanner = "no scanner in ";
    const struct {
        const char* what;
        QByteArray conf;
        QString arguments; // after the unit's; empty: refused
        QString refusal;   // what the refusal says before the conf's name
    } cases[] = {
        {"one line", "-s /dev/ttyACM0 -f scan -p 1h\n", "[-s][/dev/ttyACM0][-f][scan][-p][1h]", {}},
        {"CRLF line ends", "-e 192.168.0.10\r\n-f run\r\n", "[-e][192.168.0.10][-f][run]", {}},
        {"a second line, blank lines and comments",
         "# the scanner\n\n-e 192.168.0.10   # on the mast\n\n\t-p 2h\t-i\n# end\n",
         "[-e][192.168.0.10][-p][2h][-i]",
         {}},
        {"double quotes",
         "-s/dev/ttyACM0 -f \"my run\" -d \"\" -t 08:00,17:00\n",
         "[-s/dev/ttyACM0][-f][my run][-d][][-t][08:00,17:00]",
         {}},
        {"quotes inside a word, a # inside a word",
         "--ethernet=10.0.0.2 -f\"/data/run 1\"/a#b\n",
         "[--ethernet=10.0.0.2][-f/data/run 1/a#b]",
         {}},
        {"no line end at the end", "-e 10.0.0.2", "[-e][10.0.0.2]", {}},
        {"shell text stays text",
         "--serial /dev/ttyS0 -f $(touch made) `touch made` *;touch made '-d' \\\n",
         "[--serial][/dev/ttyS0][-f][$(touch][made)][`touch][made`][*;touch][made]['-d'][\\]",
         {}},
        {"options but no scanner", "-f scan -p 1h\n", {}, noScanner},
        {"the scanner only in a comment", "-f scan # -e 10.0.0.2\n", {}, noScanner},
        {"comments only", "# -e 10.0.0.2\n   # nothing here\n", {}, noOptions},
        {"CRLF blank lines only", "\r\n\r\n  \r\n", {}, noOptions},
        {"an empty file", "", {}, noOptions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const Started started = start(dir, c.conf);
        // An empty expected argument list marks a refusal; for "options but no scanner" the exact
        // error is "skanvik-console-service: no scanner in DIR/run.conf: give -s PORT or -e
        // ADDRESS".
        if (c.arguments.isEmpty()) {
            EXPECT_EQ(started.status, 2);
            const QString tail = c.refusal == noScanner ? ": give -s PORT or -e ADDRESS\n" : "\n";
            EXPECT_EQ(started.errors,
                      "skanvik-console-service: " + c.refusal + dir.filePath("run.conf") + tail);
            EXPECT_EQ(started.arguments, QString()) << "the recorder must not start";
        } else {
            EXPECT_EQ(started.status, 0) << started.errors;
            EXPECT_EQ(started.arguments, unit + c.arguments);
            EXPECT_EQ(started.errors, QString());
        }
        // Checked for every case, accepted or refused: no text of the conf may be run as a
        // command.
        EXPECT_FALSE(QFile::exists(dir.filePath("made")));
    }
}

TEST(ServiceStarter, RefusesAnUnclosedQuoteAndAnUnreadableFile)
{
    QTemporaryDir dir;
    const Started unclosed = start(dir, "-e 10.0.0.2\n-f \"my run\n");
    EXPECT_EQ(unclosed.status, 2);
    EXPECT_EQ(unclosed.errors,
              "skanvik-console-service: a quote is not closed in " + dir.filePath("run.conf") + " line 2\n");
    EXPECT_EQ(unclosed.arguments, QString());

    QProcess starter;
    // No unit options here; the file was never written, so the starter has nothing to read.
    starter.start("sh", {kStarter, dir.filePath("missing.conf")});
    ASSERT_TRUE(starter.waitForFinished(10000));
    EXPECT_EQ(starter.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(starter.readAllStandardError()),
              "skanvik-console-service: cannot read " + dir.filePath("missing.conf") + "\n");
}

int main(int argc, char** argv)
{
    // The Qt application object exists for the whole gtest run, before any test creates a
    // QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
