#include "timing/lap_text.h"

#include <cmath>
#include <cstdio>

namespace timing {

std::string lapTimeText(double seconds) {
    // Beyond a day a lap time is no lap time; it would also overflow the integer below.
    constexpr double LONGEST_S = 86400;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > LONGEST_S) return "-:--.---";
    const long long ms = std::llround(seconds * 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string deltaText(double seconds) {
    constexpr double LARGEST_S = 86400;
    if (!std::isfinite(seconds) || std::abs(seconds) > LARGEST_S) return {};
    const long long hundredths = std::llround(seconds * 100);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%lld.%02lld", hundredths < 0 ? '-' : '+',
                  std::llabs(hundredths) / 100, std::llabs(hundredths) % 100);
    return buf;
}

} // namespace timing
