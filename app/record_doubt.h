// Whether a rise of a record rests on fixes the receiver does not vouch for: the four fixes
// whose mean made the smoothed speed (the middle four of the last ten) judged by the timing
// library's quality gates, with the fixes around them as neighbours. The readouts and the
// records are never changed by it; the track log notes the doubt beside the record.
//
//   app::RecordDoubt doubt;
//   doubt.feed(event, loop.now());                     // every location event the records see
//   if (auto why = doubt.doubt()) mark(rise, *why);    // at a rise
#pragma once

#include "platform/base/location/location.h"
#include "timing/fix.h"
#include "timing/quality_gates.h"
#include "timing/speed_smoother.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

class RecordDoubt {
public:
    explicit RecordDoubt(timing::GateBounds bounds = {}) : _bounds(bounds) {}
    // One event as the records take it; arrivalMs times it where the receiver gives no time.
    void feed(const platform::LocationEvent& event, std::int64_t arrivalMs);
    // Why the current smoothed speed is doubtful, e.g. "2 of its fixes give a speed error over
    // 1 m/s"; nothing while it is sound or the window is not yet full.
    std::optional<std::string> doubt() const;

private:
    static constexpr std::size_t WINDOW = timing::SpeedSmoother::WINDOW;
    timing::GateBounds _bounds;
    std::array<timing::Fix, WINDOW> _ring{};
    std::size_t _count = 0, _next = 0;
};

} // namespace app
