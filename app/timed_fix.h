// What the app's lap timing and run timing share: the fix a location event gives them, and the
// mark a lap or a run leaves in the track log.
//
//   const auto fix = app::placedFix(event, loop.wallTimeMs());
//   if (fix) timer.feed(*fix);
#pragma once

#include "platform/base/location/location.h"
#include "timing/fix.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// A lap's or a run's mark in the track log ("Lap 2 1:23.456", "0-100 km/h 4.87 s") at the
// place and time it was reached.
struct TrackMark {
    std::int64_t timeMs = 0; // on the fixes' clock (UTC, milliseconds)
    double latitude = 0, longitude = 0;
    std::string name;
};

// The placed fix of a location event, nothing for an error or a fix without a place. A fix
// without the receiver's time is timed on wallTimeMs, the clock the track log writes it with,
// so that a recorded outing replays to the same laps and runs; the track log writes only
// placed fixes, so only they are timed.
inline std::optional<timing::Fix> placedFix(const platform::LocationEvent& event,
                                            std::int64_t wallTimeMs) {
    if (event.isError) return std::nullopt;
    timing::Fix fix = timing::fromLocationEvent(event);
    if (!std::isfinite(fix.timeS)) fix.timeS = static_cast<double>(wallTimeMs) / 1000.0;
    if (!fix.placed()) return std::nullopt;
    return fix;
}

} // namespace app
