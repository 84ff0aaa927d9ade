/*
 * Runs one worker thread that takes each handed-over job from a single slot under m_mutex and
 * paints it without that lock. After each job it applies any queued adjustments and signals
 * m_completed. Shot state is republished under m_shotMutex after every shot and every adjustment.
 * Painted shots are queued under m_paintedMutex and delivered in batches by a call queued to this
 * object.
 */
#include "runtime/live/real_time_sonar_data.h"

#include "display/guarded_sonar_image.h"
#include "display/image_binding.h"
#include "display/sonar_shot_painter.h"
#include "runtime/live/log_category.h"

#include <algorithm>

RealTimeSonarData::RealTimeSonarData(GuardedSonarImage& image, const CSonarBitmap& colours, QObject* parent)
    : QObject(parent), m_image(image), m_profileOutput(std::make_unique<ProfilePointOutput>()),
      m_painter(std::make_unique<SonarShotPainter>(colours, m_profileOutput.get()))
{
    // Registered so that PaintedShot can travel through queued connections.
    qRegisterMetaType<PaintedShot>();
    m_processor.setPainter(m_painter.get());
    // Keeps the latest point the profile output reports. process() clears m_haveXyz before each
    // shot and reads these fields after it.
    m_profileOutput->setPointHook([this](const ProfilePoint& point, const XyzPoint& xyz) {
        m_lastPoint = point;
        m_lastXyz = xyz;
        m_haveXyz = true;
    });
    // Started in the body, after every member it uses has been constructed.
    m_thread = std::thread([this] { run(); });
}

RealTimeSonarData::~RealTimeSonarData()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the worker's wait predicate cannot miss it. run() checks quit
        // before pending, so a job still waiting is abandoned.
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

RealTimeSonarData::HandOverResult RealTimeSonarData::handOver(const std::uint8_t* record, std::size_t size,
                                                              ShotContext context, const TimeStamp& timeStamp)
{
    // Build the job before taking the lock so the worker is never held up by the copy.
    Job job;
    // Copies at most the job buffer's length. A null record gives an empty job.
    job.size = std::min(size, job.bytes.size());
    if (record)
        std::copy(record, record + job.size, job.bytes.begin());
    else
        job.size = 0;
    job.context = std::move(context);
    job.timeStamp = timeStamp;

    HandOverResult result;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    // False when the worker is still busy, or a job is still pending, after the wait.
    result.completedInTime =
        m_completed.wait_for(lock, kHandOverWait, [this] { return !m_busy && !m_pending; });
    result.waited =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // A job still here was never started by the worker, so the newer one replaces it.
    if (m_pending) {
        result.replacedWaiting = true;
        ++m_stats.dropped;
    }
    m_pending = std::move(job);
    // Stays false until the worker finishes with no job pending.
    m_doneFlag = false;
    ++m_stats.handOvers;
    if (!result.completedInTime)
        ++m_stats.lateHandOvers;
    m_stats.maxWait = std::max(m_stats.maxWait, result.waited);
    // Unlocking before the notify lets the woken worker take the mutex at once.
    lock.unlock();
    m_wake.notify_one();
    return result;
}

bool RealTimeSonarData::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_completed.wait_for(lock, timeout, [this] { return !m_busy && !m_pending; });
}

ShotState RealTimeSonarData::lastShot() const
{
    std::lock_guard<std::mutex> lock(m_shotMutex);
    return m_published;
}

RealTimeSonarData::Statistics RealTimeSonarData::statistics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

void RealTimeSonarData::setDepth(float depth)
{
    m_profileOutput->setDepth(depth);
}

void RealTimeSonarData::resetTiltForConnect()
{
    adjust(ResetTilt);
}

void RealTimeSonarData::invertStepDirection()
{
    adjust(InvertDirection);
}

void RealTimeSonarData::adjust(unsigned adjustments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The bits accumulate, so a reset and a reverse asked for during one shot are both applied.
    m_adjustments |= adjustments;
    // While a shot is painted the processor belongs to the worker; it applies them when done.
    if (!m_busy)
        applyAdjustments();
}

void RealTimeSonarData::applyAdjustments()
{
    if (m_adjustments == 0)
        return;
    ShotState& state = m_processor.state();
    if (m_adjustments & ResetTilt)
        state.tilt.resetForConnect();
    // Toggles between 0 and 1; any other nonzero value becomes 0.
    if (m_adjustments & InvertDirection)
        state.stepDirection = state.stepDirection ? 0 : 1;
    m_adjustments = 0;
    // Lock order is m_mutex, then m_shotMutex. process() takes m_shotMutex alone.
    std::lock_guard<std::mutex> lock(m_shotMutex);
    m_published = state;
}

void RealTimeSonarData::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        Job job = std::move(*m_pending);
        m_pending.reset();
        m_busy = true;
        // The lock is free while painting, so handOver and adjust can run. adjust() then only
        // records its bits.
        lock.unlock();
        process(job);
        lock.lock();
        m_busy = false;
        // Adjustments land before completion is signalled and before the next job starts.
        applyAdjustments();
        // If a job arrived during the shot, the loop takes it next without signalling idle.
        if (!m_pending) {
            m_doneFlag = true;
            m_completed.notify_all();
        }
    }
}

void RealTimeSonarData::process(Job& job)
{
    m_haveXyz = false;
    const ShotOutcome outcome = m_image.with([&](SonarImage& image) {
        const ImageBinding binding(*m_painter, image);
        return m_processor.processShot(job.bytes.data(), job.size, job.context,
                                       std::chrono::steady_clock::now());
    });
    // Atomic copy so processedShotCounter() can be read from any thread.
    m_processedShots = m_processor.processedShotCounter();
    {
        std::lock_guard<std::mutex> lock(m_shotMutex);
        m_published = m_processor.state();
    }
    if (outcome.painted) {
        PaintedShot shot;
        shot.point = m_lastPoint;
        shot.xyz = m_haveXyz ? m_lastXyz : XyzPoint{};
        shot.timeStamp = job.timeStamp;
        shot.pitchAverage = m_processor.state().tilt.pitchAverage;
        shot.rollAverage = m_processor.state().tilt.rollAverage;
        queuePaintedShot(shot);
    }
    if (outcome.repaintRequested)
        emit repaintRequested();
}

void RealTimeSonarData::queuePaintedShot(const PaintedShot& shot)
{
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_paintedMutex);
        wasEmpty = m_painted.empty();
        // With 1024 shots waiting, the oldest is dropped for each new one.
        if (m_painted.size() >= kMaxWaitingShots)
            m_painted.pop_front();
        m_painted.push_back(shot);
    }
    // One delivery in flight at a time: it takes whatever has queued up by then.
    if (wasEmpty && !QMetaObject::invokeMethod(this, "deliverPaintedShots", Qt::QueuedConnection))
        qCWarning(lcLinkIo) << "cannot post the painted shots";
}

void RealTimeSonarData::deliverPaintedShots()
{
    std::deque<PaintedShot> shots;
    {
        std::lock_guard<std::mutex> lock(m_paintedMutex);
        // The swap empties the queue under the lock. The signals are then emitted with no lock
        // held.
        shots.swap(m_painted);
    }
    for (const PaintedShot& shot : shots)
        emit shotPainted(shot);
}
