/*
 * Keeps a series' journal of finished parts as a text file. It holds one comment line, then one
 * space-separated line per part: device, inode, size, mtime in nanoseconds, both missed counts,
 * the before keyword and the file name. load parses it and drops malformed lines and, by default,
 * entries whose name no longer leads to the same file. add and dropOldest change the in-memory
 * deque, oldest at the front. save writes the whole list to a staged file, syncs it and commits it
 * under the journal's name. stillOurs and deletableBytes re-stat each part to check that it still
 * matches.
 */
#include "scanlog/part_journal.h"

#include "scanlog/staged_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kFirstLine =
    "# finished parts: device inode size mtime_ns missed missed_before before(start|part|fault|window) name";
// An entry's index here is its Before value, so the order must stay Start, Part, Fault, Window.
const char* const kBeforeNames[] = {"start", "part", "fault", "window"};
} // namespace

bool PartIdentity::of(const QString& name, PartIdentity* identity)
{
    struct stat info {};
    // lstat does not follow a link, so a link under the name fails S_ISREG and counts as no part.
    if (::lstat(QFile::encodeName(name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity->device = static_cast<quint64>(info.st_dev);
    identity->inode = static_cast<quint64>(info.st_ino);
    identity->size = static_cast<qint64>(info.st_size);
    // For example, 12 s and 34 ns give 12000000034.
    identity->mtimeNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // On Linux st_blocks counts 512-byte units, so this is the space the file really occupies.
    identity->diskBytes = static_cast<qint64>(info.st_blocks) * 512;
    return true;
}

QString PartJournal::pathFor(const QString& folder, const QString& series)
{
    // For example, folder "logs" and series "run" give "logs/.run.parts".
    return QDir(folder).filePath(QLatin1Char('.') + series + QLatin1String(".parts"));
}

int PartJournal::load(const QString& path, bool sameFileOnly)
{
    m_path = path;
    // Cleared first, so a missing or unreadable journal leaves the journal empty and returns 0.
    m_entries.clear();
    QFile file(path);
    // Only a regular file of ours is read: a FIFO here would hold the start up.
    PartIdentity self;
    if (!PartIdentity::of(path, &self) || !file.open(QIODevice::ReadOnly))
        return 0;
    int dropped = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '));
        // Eight fields at least; any beyond the eighth belong to the name.
        if (fields.size() < 8) {
            ++dropped;
            continue;
        }
        Entry entry;
        bool ok[6] = {false, false, false, false, false, false};
        entry.identity.device = fields[0].toULongLong(&ok[0]);
        entry.identity.inode = fields[1].toULongLong(&ok[1]);
        entry.identity.size = fields[2].toLongLong(&ok[2]);
        entry.identity.mtimeNs = fields[3].toLongLong(&ok[3]);
        entry.counts.missed = fields[4].toLongLong(&ok[4]);
        entry.counts.missedBefore = fields[5].toLongLong(&ok[5]);
        const auto before = std::find(std::begin(kBeforeNames), std::end(kBeforeNames), fields[6]);
        // An unknown keyword gives index 4, which is past the last Before value. The check below
        // drops that entry before it is kept.
        entry.counts.before = static_cast<Before>(std::distance(std::begin(kBeforeNames), before));
        // The name is the rest of the line: it may hold spaces.
        entry.name = line.section(QLatin1Char(' '), 7);
        // A name holding a slash would make filePath lead out of the journal's folder.
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) ||
            before == std::end(kBeforeNames) || entry.name.isEmpty() ||
            entry.name.contains(QLatin1Char('/')) || (sameFileOnly && !stillOurs(entry))) {
            ++dropped;
            continue;
        }
        m_entries.push_back(entry);
    }
    return dropped;
}

bool PartJournal::save()
{
    StagedOutput staged(m_path);
    if (!staged.create()) {
        m_error = staged.errorString();
        return false;
    }
    QFile file(staged.path());
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    // The first line starts with '#', which load skips.
    QByteArray text = QByteArray(kFirstLine) + '\n';
    for (const Entry& entry : m_entries)
        text += QByteArray::number(entry.identity.device) + ' ' + QByteArray::number(entry.identity.inode) +
                ' ' + QByteArray::number(entry.identity.size) + ' ' +
                QByteArray::number(entry.identity.mtimeNs) + ' ' + QByteArray::number(entry.counts.missed) +
                ' ' + QByteArray::number(entry.counts.missedBefore) + ' ' +
                kBeforeNames[static_cast<int>(entry.counts.before)] + ' ' + entry.name.toUtf8() + '\n';
    // The journal must be whole after a power cut: on disk before it takes the name.
    if (file.write(text) != text.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        m_error = file.errorString();
        return false;
    }
    file.close();
    // The commit gives the staged file the journal's name. On failure, m_path keeps whatever it
    // held before.
    if (!staged.commit()) {
        m_error = staged.errorString();
        return false;
    }
    // Cleared on success, so error() speaks only of the last failed save.
    m_error.clear();
    return true;
}

void PartJournal::add(const QString& name, const PartIdentity& identity, const Counts& counts)
{
    // A name written again (--force) describes the new file only.
    const QString fileName = QFileInfo(name).fileName();
    // Every earlier entry with this file name is removed before appending, so the rewritten part
    // becomes the newest.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) { return entry.name == fileName; }),
                    m_entries.end());
    m_entries.push_back({fileName, identity, counts});
}

const PartJournal::Entry* PartJournal::find(const QString& partPath) const
{
    // Only the file name part is compared; the folder of partPath plays no role.
    const QString name = QFileInfo(partPath).fileName();
    for (const Entry& entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

QString PartJournal::filePath(const Entry& entry) const
{
    // Parts sit beside the journal. absoluteDir turns a relative journal path into a full folder.
    return QFileInfo(m_path).absoluteDir().filePath(entry.name);
}

void PartJournal::dropOldest()
{
    // An empty journal is left as it is.
    if (!m_entries.empty())
        m_entries.pop_front();
}

bool PartJournal::stillOurs(const Entry& entry, PartIdentity* now) const
{
    PartIdentity current;
    // A part that was replaced, resized or turned into a link no longer matches. The mtime is not
    // compared.
    if (!PartIdentity::of(filePath(entry), &current) || !current.sameFileAs(entry.identity))
        return false;
    if (now)
        *now = current;
    return true;
}

qint64 PartJournal::deletableBytes() const
{
    qint64 bytes = 0;
    for (const Entry& entry : m_entries) {
        PartIdentity now;
        // Entries whose file is gone or changed add nothing to the total.
        if (stillOurs(entry, &now))
            bytes += now.diskBytes;
    }
    return bytes;
}
