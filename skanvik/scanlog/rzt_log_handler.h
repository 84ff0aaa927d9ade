#pragma once

#include "zsd/sensor_data_array.h"
#include "zsd/sensor_records.h"

#include <QObject>
#include <QString>

#include <memory>

// Writes a recording into one file at a time: a .qlf scan log (.qlf.zst: the same log through
// zstd), or .csv, .xls or .xy output, chosen by the suffix given to create (any case). One
// handler goes on from file to file: create, header items, scans, close, create again.
// A failure returns false or a negative number and keeps its kind for lastFailure() and its
// reason for lastError(), a fixed text of this class; the handler itself reports nothing.
// Callers decide on the kind: the text is for the operator. Calls come from one thread at a time.
class RztLogHandler : public QObject {
    Q_OBJECT
public:
    enum class State {
        NotCreated, // no file is open and none was closed: before the first create(), or
                    // after creates of other formats than the scan log that failed
        Open,       // a file is open (a workbook is being filled); writes go to it, and may
                    // still fail
        Closed,     // closed by close(), or by a failed create() of a scan log (which closes
                    // even a handler that never had a file); writes do nothing until the next
                    // create() succeeds
    };

    // What the last failure was; set together with lastError(), whose text follows the kind.
    enum class Failure {
        None,               // "No errors" before any failure; after a good close() the text is empty
        FormatNotSupported, // "File format not supported."
        CannotCreate,       // "File could not be created."
        NotOpen,            // "Create log file first!"
        AlreadyClosed,      // "Log file is already closed"
        WriteFailed,        // "Could not write NAME: REASON"
        SaveFailed,         // "Could not save NAME: REASON"
        WorkbookFull,       // "Workbook is full: it holds at most 1270 scans."
        TooManySteps,       // "A worksheet holds at most 65535 steps per scan."
    };

    explicit RztLogHandler(QObject* parent = nullptr);
    ~RztLogHandler() override; // closes, as close() does

    // Closes an open file first, as close() does (a failure of that shows only in lastError()),
    // then opens fileName, emptying a file of that name. true: State::Open, scansWritten() 0,
    // lastError() as it was. A scan log is then on disk with its appName and appVersion items;
    // a .csv or .xy file exists, its lines following with the scans; a workbook reaches the
    // disk only on close(). false: lastError() is exactly
    // - "File format not supported." for another suffix: no file of that name was touched;
    // - "File could not be created." when the file could not be opened: no file of that name
    //   was touched (after a scan log's, the handler is Closed);
    // - "Could not write NAME: REASON" when a scan log was opened but refused its first items:
    //   the file exists, empty, and the handler is Closed.
    // Any failure leaves the handler ready for another create().
    bool create(const QString& fileName);
    // true: a scan log hands every block to the system at once, so a crash loses nothing
    // written before; false (the default): blocks are gathered and handed over in larger
    // pieces, so a write failure may show only at a later write or at close().
    void setFlush(bool flushEachWrite);
    // The mode whose data layout the scans use. Ignored (the mode is still returned) until a
    // create() has opened a file. Returns mode, not a count.
    int setCaptureMode(int mode);

    // Header items, written after create and before the first scan. Each returns the
    // characters it added to a scan log (> 0), or -1 when that write failed (lastError():
    // "Could not write NAME: REASON"; the log ends after its last whole item). 0 means nothing
    // was written to a file: the item went into a workbook's Info sheet, the format has no
    // header (.csv, .xy), no file is open, or the last create() named a scan log that is not
    // open (then lastError(): "Create log file first!").
    // writeSensorParameters adds up its six items, or returns the first failure.
    int writeSensorParameters(const zsd::SensorParameter& parameter);
    // Also sets the capture mode; an unknown mode writes nothing and returns 0.
    int writeCaptureMode(int mode);
    int writeScanMsec(int scanMsec);
    int writeStartStep(int step);
    int writeEndStep(int step);
    int writeSerialNumber(const QString& serialNumber);

    // Writes one scan. What the result means depends on the state and the format:
    // Open, .qlf and .qlf.zst: the characters of the scan's block (> 0), or -1 when the block
    //   could not be handed over (lastError(): "Could not write NAME: REASON"). The file then
    //   ends after the last whole block handed over. A plain log stays usable and takes later
    //   scans if the disk does; a compressed log takes nothing more (every later call returns
    //   -1 too), and without setFlush(true) the blocks it had gathered are lost with it.
    // Open, .csv and .xy: 10 (a fixed mark, not a count) when the lines were taken; they reach
    //   the disk in larger pieces, at the latest on close(). -1 as for the plain scan log.
    // Open, .xls: 0 when the scan went into the workbook (it waits in a nameless scratch file
    //   beside the workbook, which appears only on close(); a failure of that file shows as
    //   close()'s "Could not save NAME: REASON"); -1 when the workbook refused it, with
    //   lastError() "Workbook is full: it holds at most 1270 scans." or "A worksheet holds at
    //   most 65535 steps per scan.". The workbook keeps every scan before it and stays usable;
    //   the refused scan's columns stay empty.
    // NotCreated: nothing is written; 0, or -1 ("Create log file first!") when the last create()
    //   was of a .csv or .xy file that could not be opened.
    // Closed: nothing is written; 0.
    // scansWritten() counts every call since the last successful create() except those in the
    // Closed state, whatever they returned.
    int writeScan(const zsd::SensorDataArray& distances, const zsd::SensorDataArray& intensities,
                  qint32 timestamp);

    // Whether a file of the last create()'s name exists now (a workbook: once saved).
    bool fileExists() const;
    // Ends the open file: the rest is handed to the system, a workbook is saved; the handler
    // is Closed afterwards, whatever the result. true: the whole file is on disk, and
    // lastError() is empty. false: lastError() is "Could not write NAME: REASON" (the file
    // keeps every whole block handed over before) or "Could not save NAME: REASON" (no
    // workbook was written under that name).
    // In the other states close() does nothing and returns false: NotCreated sets lastError()
    // to "Log file is already closed", Closed leaves it as it is.
    bool close();
    QString lastError() const;
    Failure lastFailure() const;
    // Why the last create() of a scan log could not make its file ("No such file or
    // directory", "it is a FIFO, not a regular file"); lastError() keeps its fixed text.
    QString createError() const;

    QString fileName() const;
    State state() const;
    int captureMode() const;
    int scansWritten() const;
    // state() == State::Closed.
    bool isClosed() const;

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
