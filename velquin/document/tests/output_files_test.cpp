/*
 * Tests the output-file helpers in a real temporary folder. A parameterised test first puts
 * nothing, a 0600 file, or a symbolic, hard or dangling link under the output name. It then writes
 * through openNewFile or saveFileBytes and checks that the name ends as a new regular file holding
 * only the new bytes, while the other file keeps its contents. A second test covers refusing a
 * folder, and a staged file that is cancelled or dropped.
 */
#include "document/output_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so these checks cannot tell a missing file from
    // an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT inside a void helper only returns from the helper, so the test goes on after a
    // failed write.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t permissions(const QString& path)
{
    struct stat info {};
    // lstat looks at the entry itself rather than a link's target; the mask keeps permission,
    // setuid, setgid and sticky bits, and a failed call gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What is under the output name before the write, and what the write must leave.
enum class Before { Nothing, File0600, SymbolicLink, HardLink, DanglingLink };

struct Case {
    const char* name;
    Before before;
    bool grow; // openNewFile (a recording) rather than a staged file written whole
};

class OutputName : public testing::TestWithParam<Case> {};

// Every way of writing an output puts a new regular file under the name; whatever a link there
// pointed at keeps its bytes, and a regular file's permissions carry over.
TEST_P(OutputName, BecomesANewFileOfItsOwn)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.vqk"));
    const QString name = dir.filePath(QStringLiteral("out.vqk"));
    writeAll(other, "another survey");
    switch (c.before) {
    case Before::Nothing: break;
    case Before::File0600:
        writeAll(name, "old output");
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0600), 0);
        break;
    case Before::SymbolicLink: ASSERT_TRUE(QFile::link(other, name)); break;
    case Before::HardLink:
        // With a hard link, name and other are one file, so a write in place would change other's
        // bytes; the later check on other catches that.
        ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()), 0);
        break;
    // The link points at a name that never exists, so a write that followed it would create a
    // third file, which the final count would catch.
    case Before::DanglingLink: ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), name)); break;
    }

    QString error;
    if (c.grow) {
        QFile file;
        ASSERT_TRUE(openNewFile(file, name, QIODevice::Unbuffered, &error)) << error.toStdString();
        EXPECT_EQ(readAll(name), QByteArray()) << "the name is a new, empty file from the start";
        // The write is unbuffered, and the QFile closes at the end of this block, before the
        // content checks below.
        EXPECT_EQ(file.write("new"), 3);
    } else {
        ASSERT_TRUE(saveFileBytes("new", name, &error)) << error.toStdString();
    }
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    EXPECT_EQ(readAll(name), QByteArray("new"));
    EXPECT_EQ(readAll(other), QByteArray("another survey"));
    if (c.before == Before::File0600) {
        EXPECT_EQ(permissions(name), mode_t(0600));
    }
    // Only other and out may remain; QDir::System makes broken links count too, so a link left
    // behind would also raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2)
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputName,
                         testing::Values(Case{"new_whole", Before::Nothing, false},
                                         Case{"file_whole", Before::File0600, false},
                                         Case{"symlink_whole", Before::SymbolicLink, false},
                                         Case{"hardlink_whole", Before::HardLink, false},
                                         Case{"dangling_whole", Before::DanglingLink, false},
                                         Case{"file_grown", Before::File0600, true},
                                         Case{"symlink_grown", Before::SymbolicLink, true},
                                         Case{"hardlink_grown", Before::HardLink, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Each instance is named after its case, so a failure names the case
                             // it belongs to, for example symlink_grown.
                             return std::string(info.param.name);
                         });

TEST(OutputFiles, AFolderIsRefusedAndACancelledFileLeavesTheOldOne)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder.xyz"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both writers are expected to refuse with the same reason text that outputRefusal gives, and
    // to leave the folder in place.
    EXPECT_EQ(outputRefusal(folder), QStringLiteral("it is a folder, not a regular file"));
    QString error;
    EXPECT_FALSE(saveFileBytes("new", folder, &error));
    EXPECT_EQ(error, QStringLiteral("it is a folder, not a regular file"));
    QFile file;
    EXPECT_FALSE(openNewFile(file, folder, QIODevice::NotOpen, &error));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString old = dir.filePath(QStringLiteral("old.xyz"));
    writeAll(old, "old lines");
    {
        // Each block writes part of a staged file over old.xyz; one cancels and the other is
        // destroyed without a commit, and neither may change the old bytes.
        StagedFile staged(old);
        ASSERT_TRUE(staged.open());
        staged.device().write("half");
        staged.cancel();
    }
    {
        StagedFile dropped(old); // destroyed without a commit
        ASSERT_TRUE(dropped.open());
        dropped.device().write("half");
    }
    EXPECT_EQ(readAll(old), QByteArray("old lines"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left";
}

} // namespace
