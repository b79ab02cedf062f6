#include "app/record_doubt.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace app {

void RecordDoubt::feed(const platform::LocationEvent& event, std::int64_t arrivalMs) {
    if (event.isError) return;
    timing::Fix f = timing::fromLocationEvent(event);
    if (!std::isfinite(f.timeS)) f.timeS = static_cast<double>(arrivalMs) / 1000.0;
    f.speed = timing::speedSample(event.speed);
    _ring[_next] = f;
    _next = (_next + 1) % WINDOW;
    _count = std::min(_count + 1, WINDOW);
}

std::optional<std::string> RecordDoubt::doubt() const {
    if (_count < WINDOW) return std::nullopt;
    // The window oldest first, judged as an outing of its own: the newest fix has no next
    // neighbour yet, so it is judged by the one before it.
    std::vector<timing::JudgedFix> judged;
    timing::QualityGates gates(_bounds);
    for (std::size_t i = 0; i < WINDOW; ++i)
        for (const auto& j : gates.feed(_ring[(_next + i) % WINDOW]))
            judged.push_back(j);
    for (const auto& j : gates.finish())
        judged.push_back(j);
    // The four in the middle by speed are the ones the smoothed speed is the mean of.
    std::vector<std::size_t> order(judged.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return judged[a].fix.speed < judged[b].fix.speed;
    });
    std::size_t accuracy = 0, jump = 0;
    for (std::size_t k = 3; k < 7 && k < order.size(); ++k) {
        const auto e = judged[order[k]].exclusion;
        accuracy += e == timing::Exclusion::accuracy;
        jump += e == timing::Exclusion::jump;
    }
    if (accuracy == 0 && jump == 0) return std::nullopt;
    char buf[160];
    std::string why;
    if (accuracy) {
        std::snprintf(buf, sizeof buf, "%zu of its fixes give a speed error over %g m/s", accuracy,
                      _bounds.maxSpeedError);
        why = buf;
    }
    if (jump) {
        std::snprintf(buf, sizeof buf, "%zu of its fixes jump in speed faster than %g m/s\u00b2",
                      jump, _bounds.maxAcceleration);
        why += (why.empty() ? "" : "; ") + std::string(buf);
    }
    return why;
}

} // namespace app
