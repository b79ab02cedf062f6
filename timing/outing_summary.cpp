#include "timing/outing_summary.h"

#include <algorithm>
#include <cmath>

namespace timing {

namespace {
// A fix's time in seconds since 1970 as a double is exact to about 0.24 µs: intervals are
// known to the microsecond, and no receiver times its fixes finer than that.
constexpr double CLOCK_RESOLUTION_S = 1e-6;
} // namespace

OutingSummary::OutingSummary(GateBounds bounds) : _gates(bounds) {}

std::span<const SummarizedFix> OutingSummary::feed(const Fix& fix) {
    ++_summary.fixes;
    // The app's records see every fix, whatever the gates make of it.
    _summary.topSpeed = std::max(_summary.topSpeed, _smoother.average(speedSample(fix.speed)));
    if (fix.hasSpeed() && (!_summary.rawMax || fix.speed > *_summary.rawMax))
        _summary.rawMax = fix.speed;
    if (std::isfinite(fix.timeS)) {
        if (!_firstS) _firstS = fix.timeS;
        if (_lastS && fix.timeS > *_lastS) _intervals.push_back(fix.timeS - *_lastS);
        if (!_lastS || fix.timeS > *_lastS) _lastS = fix.timeS;
    }
    return _take(_gates.feed(fix));
}

std::span<const SummarizedFix> OutingSummary::finish() {
    const auto rest = _take(_gates.finish());
    if (_firstS) _summary.durationS = *_lastS - *_firstS;
    if (!_intervals.empty()) {
        const auto middle = _intervals.begin() + static_cast<std::ptrdiff_t>(_intervals.size() / 2);
        std::nth_element(_intervals.begin(), middle, _intervals.end());
        // Rounded to the clock's resolution, so 25 Hz reads 25, not 25.0000x.
        _summary.rateHz = 1 / (std::round(*middle / CLOCK_RESOLUTION_S) * CLOCK_RESOLUTION_S);
    }
    _summary.windows = _windows.finish();
    _summary.excluded = _gates.counts();
    return rest;
}

Summary OutingSummary::summary() const {
    return _summary;
}

std::span<const SummarizedFix> OutingSummary::_take(std::span<const JudgedFix> judged) {
    _out.clear();
    for (const JudgedFix& j : judged) {
        const Fix& f = j.fix;
        if (j.kept() && std::isfinite(f.timeS) && f.hasSpeed()) {
            if (_lastKept && f.timeS > _lastKept->timeS)
                _summary.distanceM += (std::max(0.0, _lastKept->speed) + std::max(0.0, f.speed)) /
                                      2 * (f.timeS - _lastKept->timeS);
            if (!_lastKept || f.timeS > _lastKept->timeS) _lastKept = f;
            _windows.feed(f);
        }
        _out.push_back({f, j.exclusion, _summary.distanceM});
    }
    return _out;
}

} // namespace timing
