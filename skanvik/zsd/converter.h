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

    int frontStep() const { return frontStep_; }
    int totalSteps() const { return totalSteps_; }
    int firstStep() const { return firstStep_; } // first step captured
    int lastStep() const { return lastStep_; }   // last step captured
    int grouping() const { return grouping_; }   // steps per entry, at least 1

    int stepOf(int index) const { return index * grouping_ + firstStep_; }

    // distance in millimetres; rotation in radians; a maxDistance of 0 or less means no limit
    virtual QPointF toPoint(int step, double distance, double rotation = 0.0, double offsetX = 0.0,
                            double offsetY = 0.0, double maxDistance = 0.0) const;
    // Inverse of toPoint for the same rotation and offsets: the nearest step, clamped to the
    // captured range.
    virtual int toStep(double x, double y, double rotation = 0.0, double offsetX = 0.0,
                       double offsetY = 0.0) const;

private:
    int frontStep_ = 0;
    int totalSteps_ = 0;
    int firstStep_ = 0;
    int lastStep_ = 0;
    int grouping_ = 1;
};

} // namespace zsd

Q_DECLARE_METATYPE(zsd::Converter)
