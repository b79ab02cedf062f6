#include "timing/speed_smoother.h"

#include <algorithm>
#include <cmath>

namespace timing {

double speedSample(double speed) {
    // NaN fails the comparison too, so it enters the window as 0.
    return speed > 0 && std::isfinite(speed) ? speed : 0;
}

double SpeedSmoother::average(double sample) {
    if (_count < WINDOW) {
        _ring[_count++] = sample;
        return 0;
    }
    _ring[_oldest] = sample;
    _oldest = (_oldest + 1) % WINDOW;
    std::array<double, WINDOW> sorted = _ring;
    std::sort(sorted.begin(), sorted.end());
    // Quartered before adding, so four huge finite samples cannot sum to infinity; a division
    // by four is exact, so ordinary speeds give the very same mean.
    return sorted[3] / 4 + sorted[4] / 4 + sorted[5] / 4 + sorted[6] / 4;
}

std::vector<double> SpeedSmoother::speedSamples() const {
    std::vector<double> out;
    out.reserve(_count);
    for (std::size_t i = 0; i < _count; ++i)
        out.push_back(_ring[(_oldest + i) % _count]);
    return out;
}

} // namespace timing
