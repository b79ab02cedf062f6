// The figures of a whole outing: its fixes, the receiver's rate, duration and distance, the
// top speed as the speedometer's records have it (every fix through the app's smoothing, no
// gate), the raw maximum, the windowed speeds over the fixes the quality gates kept, and how
// many fixes the gates left out. Each fix comes back with its verdict and the distance so far.
//
//   timing::OutingSummary outing({.maxSpeedError = 0.8});
//   for (const timing::Fix& f : fixes) for (const auto& s : outing.feed(f)) exportRow(s);
//   for (const auto& s : outing.finish()) exportRow(s);
//   timing::Summary figures = outing.summary();
#pragma once

#include "timing/fix.h"
#include "timing/quality_gates.h"
#include "timing/speed_smoother.h"
#include "timing/windowed_speeds.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace timing {

struct Summary {
    std::size_t fixes = 0;
    std::optional<double> rateHz; // the receiver's: one over the median interval
    double durationS = 0;         // first fix to last
    double distanceM = 0;         // the trapezoid of the kept fixes' speeds
    double topSpeed = 0;          // m/s, the records' smoothed top speed
    std::optional<double> rawMax; // m/s, the highest speed of any fix
    WindowedResult windows;       // over the kept fixes
    ExclusionCounts excluded;
};

struct SummarizedFix {
    Fix fix;
    Exclusion exclusion = Exclusion::none;
    double distanceM = 0; // along the kept fixes up to this one (a left-out fix adds none)
    bool kept() const { return exclusion == Exclusion::none; }
};

class OutingSummary {
public:
    explicit OutingSummary(GateBounds bounds = {});
    // The fixes whose verdict is now known, in the order fed; valid until the next call.
    std::span<const SummarizedFix> feed(const Fix& fix);
    std::span<const SummarizedFix> finish();
    // Whole once finish() was called.
    Summary summary() const;

private:
    std::span<const SummarizedFix> _take(std::span<const JudgedFix> judged);

    QualityGates _gates;
    WindowedSpeeds _windows;
    SpeedSmoother _smoother;
    Summary _summary;
    std::optional<double> _firstS, _lastS;
    std::vector<double> _intervals;
    std::optional<Fix> _lastKept;
    std::vector<SummarizedFix> _out;
};

} // namespace timing
