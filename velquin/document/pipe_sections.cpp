/*
 * Splits the point stream into sections by the head angle each point carries. add() takes the
 * wrapped step from the last angle and closes the open section on a jump, a reversal or a full
 * turn. close() hands the section to the sink and resets the travel state. The point that
 * triggered a close becomes the first point of the next section.
 */
#include "document/pipe_sections.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFullTurn = 360.0;
constexpr double kMaxStep = 45.0;   // degrees between two points of one section
constexpr double kTurnSlack = 1e-6; // degrees: rounding in the angle steps
} // namespace

double normalisedDegrees(double degrees)
{
    double a = std::fmod(degrees, kFullTurn);
    if (a < 0)
        a += kFullTurn;
    return a;
}

void SectionSplitter::add(const SectionPoint& point)
{
    const double angle = normalisedDegrees(point.angle);
    if (m_open.points.empty()) {
        m_open.points.push_back(point);
        m_lastAngle = angle;
        return;
    }
    // The step is wrapped into (-180, 180]. For example, from 350 to 10 degrees gives +20, not
    // -340.
    double step = angle - m_lastAngle;
    if (step > 180)
        step -= kFullTurn;
    else if (step <= -180)
        step += kFullTurn;

    if (std::fabs(step) > kMaxStep) {
        close(false, false);
    } else if (step != 0) {
        const int sign = step > 0 ? 1 : -1;
        if (m_direction != 0 && sign != m_direction) {
            // The turning point closes a whole sweep only when the sweep began at one.
            close(m_startedAtBoundary, true);
        } else if (std::fabs(m_travel + step) >= kFullTurn - kTurnSlack) {
            close(true, true);
        } else {
            m_travel += step;
            m_lastStep = std::fabs(step);
            m_direction = sign;
        }
        // After a close, the new section takes its direction and step from the step that opened
        // it.
        if (m_open.points.empty()) {
            m_direction = sign;
            m_lastStep = std::fabs(step);
        }
    }
    m_open.points.push_back(point);
    m_lastAngle = angle;
}

void SectionSplitter::close(bool complete, bool nextStartsAtBoundary)
{
    if (!m_open.points.empty()) {
        m_open.number = ++m_sections;
        // Travel counts the gaps between points, so the last step is added for the width of the
        // final point. Ten points 10 degrees apart give 90 + 10 = 100 degrees.
        m_open.coverage = std::min(kFullTurn, std::fabs(m_travel) + m_lastStep);
        m_open.complete = complete || m_open.coverage >= kFullTurn - kTurnSlack;
        m_sink(std::move(m_open));
    }
    m_open = PipeSection();
    m_startedAtBoundary = nextStartsAtBoundary;
    m_travel = 0;
    m_lastStep = 0;
    m_direction = 0;
}

void SectionSplitter::finish()
{
    close(false, false);
}
