// Outings for the outing tool's tests: laps of the timing tests' stadium at given speeds, each
// lap's speed from its start/finish crossing on.
#pragma once

#include "timing/stadium.h"
#include "tools/velmora-track/timed_outing.h"

#include <vector>

namespace tools_test {

// Fixes at hz along the stadium from 0 m: lapSpeeds[0] up to the first lap's end, then one
// speed per lap (m/s); the last lap runs a little past its line.
inline std::vector<timing::Fix> stadiumLaps(const timing_test::Stadium& st,
                                            const std::vector<double>& lapSpeeds, double hz = 10) {
    using timing_test::Stadium;
    std::vector<timing::Fix> out;
    double s = 0;
    const double end =
        Stadium::START_M + static_cast<double>(lapSpeeds.size()) * Stadium::LAP_M + 50;
    for (long k = 0; s < end; ++k) {
        const double lap = std::max(0.0, std::floor((s - Stadium::START_M) / Stadium::LAP_M));
        const double v = lapSpeeds[std::min(static_cast<std::size_t>(lap), lapSpeeds.size() - 1)];
        out.push_back(st.fix(1000 + static_cast<double>(k) / hz, s, v));
        s += v / hz;
    }
    return out;
}

inline velmora_track::TimedOuting timedStadium(const std::vector<double>& lapSpeeds,
                                               timing::GateBounds bounds = {}) {
    timing_test::Stadium st;
    return velmora_track::timeOuting("stadium.gpx", stadiumLaps(st, lapSpeeds), st.circuit(),
                                     bounds);
}

} // namespace tools_test
