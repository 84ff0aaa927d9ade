#pragma once

#include "document/profile_point.h"
#include "document/time_stamp.h"
#include "document/xyz_conversion.h"
#include "link/return_record.h"
#include "link/shot_decoder.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CSonarBitmap;
class GuardedSonarImage;
class SonarShotPainter;

// One painted shot's output for the user-interface thread (UDP datagrams, status texts).
struct PaintedShot {
    ProfilePoint point;
    XyzPoint xyz;
    TimeStamp timeStamp;       // of the record the shot came from
    double pitchAverage = 0.0; // degrees, head's 20-sample window
    double rollAverage = 0.0;
};
Q_DECLARE_METATYPE(PaintedShot)

// The data thread: decodes and paints one shot per hand-over, off the user-interface thread.
//
// Sharing between the threads:
//  - Records and settings: every hand-over copies the record bytes and a snapshot of the
//    settings and switch command into a slot under a mutex; the worker moves the slot into its
//    own copy before it starts, so a settings change never lands halfway through a shot.
//  - Histories and the shot processor belong to the worker alone; the user-interface thread
//    sees a copy of the shot state published after each shot (lastShot()).
//  - Painted shots wait in a bounded queue under a mutex; the worker posts one delivery to the
//    user-interface thread when the queue was empty, and that delivery emits shotPainted() for
//    each. No shot is copied by Qt across threads, so every shared byte is under our own locks.
//  - The image: the worker paints one shot inside the image's with() (well under a
//    millisecond); whoever reads or clears the image goes through with() too, so the view never
//    reads rows being written. The image is owned by the document and never resized.
//  - A shot slower than 20 ms: the hand-over waits at most 20 ms, then puts the record into the
//    slot (a second buffer) while the worker still paints the previous one from its own copy.
//    If the slot is still taken at the next hand-over the waiting record is replaced by the
//    newer one and counted as dropped: the receive path never blocks longer than 20 ms, no
//    record is corrupted, and the picture stays current. Recording happens before the
//    hand-over, so a dropped shot is never missing from a recording.
class RealTimeSonarData : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHandOverWait{20};
    // Painted shots kept for a user-interface thread that has stopped taking them; older ones go.
    static constexpr std::size_t kMaxWaitingShots = 1024;

    struct HandOverResult {
        std::chrono::microseconds waited{0};
        bool completedInTime = true;  // the previous shot was done within the wait
        bool replacedWaiting = false; // a record still waiting in the slot was dropped
    };

    struct Statistics {
        long long handOvers = 0;
        long long dropped = 0;
        long long lateHandOvers = 0; // the 20 ms wait ran out
        std::chrono::microseconds maxWait{0};
    };

    RealTimeSonarData(GuardedSonarImage& image, const CSonarBitmap& colours, QObject* parent = nullptr);
    ~RealTimeSonarData() override; // stops and joins the worker

    // User-interface thread: waits at most 20 ms for the previous shot, then hands over the
    // record (only its first 283 bytes are used) with the settings snapshot and time stamp.
    HandOverResult handOver(const std::uint8_t* record, std::size_t size, ShotContext context,
                            const TimeStamp& timeStamp);

    // Waits until no shot is pending or running (tests, shutdown); false on time-out.
    bool waitIdle(std::chrono::milliseconds timeout);
    bool done() const { return m_doneFlag.load(); }

    ShotState lastShot() const;
    int processedShotCounter() const { return m_processedShots.load(); }
    Statistics statistics() const;
    // External depth for the profile output (metres); any thread.
    void setDepth(float depth);

    // User-interface thread. Both take effect at once, in lastShot() too; a shot being painted
    // at that moment gets them as soon as it is done, before any later record.
    // Full connect: instantaneous pitch and roll, the valid accumulators and the window counter to 0.
    void resetTiltForConnect();
    // Reverse: the program's copy of the step direction flips until the next record brings the head's bit.
    void invertStepDirection();

signals:
    // Every third painted shot (queued to the user-interface thread).
    void repaintRequested();
    // Every painted shot, with its profile point; emitted on the user-interface thread.
    void shotPainted(const PaintedShot& shot);

private:
    struct Job {
        std::array<std::uint8_t, return_record::kYaqLength> bytes{};
        std::size_t size = 0;
        ShotContext context;
        TimeStamp timeStamp;
    };

    enum Adjustment : unsigned { ResetTilt = 1u, InvertDirection = 2u };

    void run();
    void process(Job& job);
    void adjust(unsigned adjustments);
    void applyAdjustments();                        // m_mutex held, worker not busy
    void queuePaintedShot(const PaintedShot& shot); // worker
    // User-interface thread. Invoked by name so that Qt, not the worker, allocates the call.
    Q_INVOKABLE void deliverPaintedShots();

    GuardedSonarImage& m_image;
    std::unique_ptr<ProfilePointOutput> m_profileOutput;
    std::unique_ptr<SonarShotPainter> m_painter; // set to the image for each shot, under its lock
    ShotProcessor m_processor;                   // worker thread only
    bool m_haveXyz = false;                      // worker thread only
    XyzPoint m_lastXyz;                          // worker thread only
    ProfilePoint m_lastPoint;                    // worker thread only

    mutable std::mutex m_mutex;          // guards m_pending, m_busy, m_quit, m_stats, m_adjustments
    std::condition_variable m_wake;      // worker: a job or quit
    std::condition_variable m_completed; // hand-over: the worker is idle
    std::optional<Job> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    unsigned m_adjustments = 0; // Adjustment bits waiting for the shot in progress
    Statistics m_stats;

    mutable std::mutex m_shotMutex; // guards m_published
    ShotState m_published;
    std::mutex m_paintedMutex; // guards m_painted
    std::deque<PaintedShot> m_painted;
    std::atomic<int> m_processedShots{0};
    std::atomic<bool> m_doneFlag{true};

    std::thread m_thread; // last: starts after everything above exists
};
