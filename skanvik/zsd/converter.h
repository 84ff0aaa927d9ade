#pragma once

#include <QMetaType>
#include <QPointF>

namespace zsd {

// Maps entry indices of a scan to scanner steps and steps to points in the scanner plane.
class Converter {
public:
    Converter() = default;
    Converter(int frontStep, int totalSteps, int firstStep, int lastStep, int grouping);
    virtual ~Converter() = default;
    Converter(const Converter&) = default;
    Converter& operator=(const Converter&) = default;

    int frontStep() const { return m_frontStep; }
    int totalSteps() const { return m_totalSteps; }
    int firstStep() const { return m_firstStep; } // first step captured
    int lastStep() const { return m_lastStep; }   // last step captured
    int grouping() const { return m_grouping; }   // steps per entry, at least 1

    int stepOf(int index) const { return index * m_grouping + m_firstStep; }

    // distance in millimetres; rotation in radians; a maxDistance of 0 or less means no limit
    virtual QPointF toPoint(int step, double distance, double rotation = 0.0, double offsetX = 0.0,
                            double offsetY = 0.0, double maxDistance = 0.0) const;
    // Inverse of toPoint for the same rotation and offsets: the nearest step, clamped to the
    // captured range.
    virtual int toStep(double x, double y, double rotation = 0.0, double offsetX = 0.0,
                       double offsetY = 0.0) const;

private:
    int m_frontStep = 0;
    int m_totalSteps = 0;
    int m_firstStep = 0;
    int m_lastStep = 0;
    int m_grouping = 1;
};

} // namespace zsd

Q_DECLARE_METATYPE(zsd::Converter)
