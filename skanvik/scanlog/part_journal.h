#pragma once

#include <QString>

#include <deque>

// Which file a name held when the recorder finished it: a part may be deleted later only while
// its name still leads to this very file, unchanged.
struct PartIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 diskBytes = 0; // blocks it holds; what deleting it frees (not kept in the journal)

    // The regular file under name, not following a link. false: none there (or a link, a
    // FIFO, a device, a folder).
    static bool of(const QString& name, PartIdentity* identity);
    // The same file, as the recorder left it (the time may differ after a copy back: it is kept
    // for the operator, not compared).
    bool sameFileAs(const PartIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size;
    }
};

// The finished parts of one output name's series across restarts, oldest first, kept in a small
// file beside them (".NAME.parts"), replaced as a whole at every change, so --rotate can delete
// what earlier runs of the same series wrote, and only that.
class PartJournal {
public:
    // What came before a part's first scan: the run's start, the part before it in the same
    // stream, a fault (the retry pause and reconnect), or the time window's closed hours.
    enum class Before { Start, Part, Fault, Window };
    // The recorder's missed-scan counts of a part, as its "File closed:" line gave them.
    struct Counts {
        qint64 missed = -1;      // -1: not counted (scans requested one by one)
        qint64 missedBefore = 0; // of those, the gap before its first scan
        Before before = Before::Start;
    };
    struct Entry {
        QString name; // the file's name in the journal's folder
        PartIdentity identity;
        Counts counts;
    };

    // folder: where the parts go; series: the output name's file part (e.g. "run")
    static QString pathFor(const QString& folder, const QString& series);

    // Reads the journal at path. Entries whose name no longer leads to the file they describe
    // are dropped (they are not ours any more); a journal that is missing is an empty one.
    // Returns how many entries were dropped. sameFileOnly false: every entry is kept (a reader
    // of copied parts matches them by name and size).
    int load(const QString& path, bool sameFileOnly = true);
    // Replaces the journal file as a whole. false: error() says why.
    bool save();

    // name: the part's path; the journal keeps its file name, the part being beside it.
    void add(const QString& name, const PartIdentity& identity, const Counts& counts);
    // The entry of a part file (by name, and only while it is still that file); null when none.
    const Entry* find(const QString& partPath) const;
    // Drops the oldest entry (deleted, or no longer ours).
    void dropOldest();
    bool isEmpty() const { return m_entries.empty(); }
    const Entry& oldest() const { return m_entries.front(); }
    const std::deque<Entry>& entries() const { return m_entries; }
    // Whether an entry's name still leads to the file it describes.
    bool stillOurs(const Entry& entry, PartIdentity* now = nullptr) const;
    QString filePath(const Entry& entry) const;
    // Blocks the entries that are still ours hold on disk.
    qint64 deletableBytes() const;
    QString path() const { return m_path; }
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    std::deque<Entry> m_entries;
};
