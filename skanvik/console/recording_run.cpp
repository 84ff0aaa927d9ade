// The recording run of MainConsole: file after file, scan after scan.
#include "main_console.h"

#include "free_space.h"
#include "logging_category.h"
#include "missed_scans.h"

#include "logging/rzt_log_handler.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

qint32 clampToInt32(qint64 value)
{
    return static_cast<qint32>(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

bool MainConsole::record()
{
    lastError_.clear();
    exitStatus_ = ExitStatus::Normal;
    if (!sensor_.isConnected()) {
        lastError_ = tr("Sensor is not connected!");
        return false;
    }
    if (!selectCaptureMode() || !applyRange()) {
        // A wrong option does not get better by retrying.
        out_ << "\n" << tr("Recording Error: ") << lastError_ << Qt::endl;
        exitStatus_ = ExitStatus::RefusedOptions;
        return true;
    }
    printSensorInformation();
    printPlan();

    RztLogHandler handler;
    const qint64 partMinutes = parseDuration(partText_);
    const qint64 groupMinutes = parseDuration(groupText_);
    const qint64 durationMinutes = durationText_.isEmpty() ? 0 : parseDuration(durationText_);
    qint64 fileIndex = 0;
    qint64 scanCount = 0;
    qint64 elapsedMinutes = 0;
    DiskGuard diskGuard(minFreeBytes_);
    // With a skip period the scans in between are left out on purpose.
    const bool countMissed = groupMinutes <= 0;
    MissedScans missed(sensor_.scanMsec());
    missedSoFar_ = countMissed ? 0 : -1;
    auto missedTotal = [&] { return countMissed ? missed.total() : -1; };

    out_ << tr("Recording started...") << Qt::endl;
    health_.runStarted(static_cast<qint64>(static_cast<double>(groupMinutes) * 60000.0 / clock_.scale()),
                       countMissed);
    QElapsedTimer runStart;
    runStart.start();

    while (!stopRequested_.load()) {
        if (durationMinutes != 0 && elapsedMinutes >= durationMinutes)
            break;
        const QString name =
            makeFileName(clampToInt32(durationMinutes), clampToInt32(partMinutes), clampToInt32(fileIndex));
        diskGuard.setFolder(QFileInfo(name).absolutePath());
        if (!diskGuard.check())
            return stopForDiskSpace(diskGuard.problem(), fileIndex, scanCount, missedTotal());
        if (!handler.create(name)) {
            // A file that was created but refused its first lines is a write error, with its reason.
            const bool notCreated = handler.lastError() == QCoreApplication::translate(
                                                               "RztLogHandler", "File could not be created.");
            lastError_ = notCreated ? tr("Could not create %1.").arg(name) : handler.lastError();
            return false;
        }
        out_ << "\n" << tr("File created") << ": " << name << Qt::endl;
        health_.partStarted(name, fileIndex);
        writeFailed_ = false;
        byteAverage_.add(writeHeader(handler));
        if (writeFailed_) {
            lastError_ = handler.lastError();
            closePart(handler, name, 0, countMissed ? 0 : -1);
            return false;
        }
        showProgress(0, elapsedMinutes, durationMinutes, static_cast<unsigned>(byteAverage_.average()), true);

        QElapsedTimer fileStart;
        fileStart.start();
        qint64 fileMinutes = 0;
        int skips = 0;
        qint64 partScans = 0;
        const qint64 missedBefore = missed.total();
        auto partMissed = [&] { return countMissed ? missed.total() - missedBefore : -1; };
        while (!stopRequested_.load() && fileMinutes < partMinutes) {
            int timestamp = 0;
            const int n = captureScan(handler, &timestamp);
            if (writeFailed_) {
                // Disk full or the like: every block before this one is complete in the file.
                lastError_ = handler.lastError();
                closePart(handler, name, partScans, partMissed());
                return false;
            }
            if (n > 0) {
                ++scanCount;
                ++partScans;
                if (countMissed) {
                    missed.add(timestamp);
                    missedSoFar_ = missed.total();
                }
                health_.scanWritten(missed.total());
            } else if (++skips >= maxSkips_) {
                lastError_ = tr("Capture Error: data skipped %1 times in the last %2 minutes.")
                                 .arg(skips)
                                 .arg(fileMinutes + 1) +
                             " " + sensor_.what();
                closePart(handler, name, partScans, partMissed());
                return false;
            }
            byteAverage_.add(n);
            const auto average = static_cast<unsigned>(byteAverage_.average());
            if (!diskGuard.checkWhenDue(n)) {
                closePart(handler, name, partScans, partMissed());
                return stopForDiskSpace(diskGuard.problem(), fileIndex + 1, scanCount, missedTotal());
            }

            for (qint64 paused = 1; groupMinutes > 0 && paused <= groupMinutes * 60; ++paused) {
                if (!clock_.pause(1000, stopRequested_))
                    break;
                showProgress(fileMinutes * 60 + paused, elapsedMinutes, durationMinutes, average, false);
            }
            const qint64 s = clock_.secondsSince(fileStart);
            showProgress(s, elapsedMinutes, durationMinutes, average, false);
            fileMinutes = s / 60;
            if (durationMinutes != 0 && fileMinutes + elapsedMinutes >= durationMinutes)
                break;
            if (window_.active() && !isInTimeWindow()) {
                closePart(handler, name, partScans, partMissed());
                return false;
            }
            sleepMs(sensor_.scanMsec() / 4);
        }
        closePart(handler, name, partScans, partMissed());
        ++fileIndex;
        elapsedMinutes = clock_.secondsSince(runStart) / 60;
    }
    printCounts(fileIndex, scanCount, missedTotal());
    return true;
}

void MainConsole::closePart(RztLogHandler& handler, const QString& name, qint64 scans, qint64 missed)
{
    if (!handler.close())
        qCWarning(consoleLog) << "closing" << name << "failed:" << handler.lastError();
    out_ << "\n" << tr("File closed") << ": " << name << ", " << tr("%1 scans").arg(scans);
    if (missed >= 0)
        out_ << ", " << tr("%1 missed").arg(missed);
    out_ << Qt::endl;
}

bool MainConsole::stopForDiskSpace(const QString& problem, qint64 files, qint64 scans, qint64 missed)
{
    // Waiting frees no space: the run ends here instead of retrying.
    health_.diskGuard();
    out_ << "\n" << tr("Recording Error: ") << problem << Qt::endl;
    printCounts(files, scans, missed);
    exitStatus_ = ExitStatus::DiskAlmostFull;
    return true;
}
