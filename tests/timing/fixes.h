// Constructed fix streams for the timing tests: a speed curve sampled at a given rate, the
// positions left out unless a test needs them.
#pragma once

#include "timing/fix.h"

#include <functional>
#include <vector>

namespace timing_test {

// Fixes at t = start, start + step, ... up to and including end, with speed(t).
inline std::vector<timing::Fix> sampled(double start, double end, double step,
                                        const std::function<double(double)>& speed) {
    std::vector<timing::Fix> out;
    for (long i = 0;; ++i) {
        const double t = start + static_cast<double>(i) * step;
        if (t > end + step * 1e-9) break;
        timing::Fix f;
        f.timeS = t;
        f.speed = speed(t);
        out.push_back(f);
    }
    return out;
}

inline timing::Fix fixAt(double t, double speed, double speedError = timing::ABSENT) {
    timing::Fix f;
    f.timeS = t;
    f.speed = speed;
    f.speedError = speedError;
    return f;
}

} // namespace timing_test
