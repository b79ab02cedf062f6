// One fix as the timing library reads it: the receiver's time, place and speed, and what it
// says of their quality. NaN marks a value the source does not give. The app makes these from
// its location events, the outing tool from the track readers' points, so both feed the same
// numbers and get the same laps and runs.
//
//   timing::Fix f = timing::fromTrackPoint(point);
//   if (f.placed()) timer.feed(f);
#pragma once

#include "platform/base/location/location.h"
#include "platform/base/location/track.h"

#include <cmath>
#include <limits>
#include <optional>

namespace timing {

inline constexpr double ABSENT = std::numeric_limits<double>::quiet_NaN();

struct Fix {
    double timeS = ABSENT;                        // seconds on the track's own clock
    double latitude = ABSENT, longitude = ABSENT; // degrees, WGS84
    double speed = ABSENT;                        // metres per second over ground
    double altitude = ABSENT;                     // metres above mean sea level
    double speedError = ABSENT;                   // metres per second, the receiver's estimate

    bool placed() const { return std::isfinite(latitude) && std::isfinite(longitude); }
    bool hasSpeed() const { return std::isfinite(speed); }
    bool hasAltitude() const { return std::isfinite(altitude); }
    bool hasSpeedError() const { return std::isfinite(speedError); }
};

namespace detail {
inline double orAbsent(const std::optional<double>& v) {
    return v ? *v : ABSENT;
}
} // namespace detail

inline Fix fromTrackPoint(const platform::TrackPoint& p) {
    Fix f;
    f.timeS = static_cast<double>(p.timeMs) / 1000.0;
    f.latitude = detail::orAbsent(p.latitude);
    f.longitude = detail::orAbsent(p.longitude);
    f.speed = p.speed;
    f.altitude = detail::orAbsent(p.altitude);
    f.speedError = detail::orAbsent(p.speedError);
    return f;
}

// A live event; its time is the receiver's where it gives one, else nothing can be timed.
inline Fix fromLocationEvent(const platform::LocationEvent& e) {
    Fix f;
    if (e.isError) return f;
    if (e.fix.timeMs) f.timeS = static_cast<double>(*e.fix.timeMs) / 1000.0;
    f.latitude = detail::orAbsent(e.fix.latitude);
    f.longitude = detail::orAbsent(e.fix.longitude);
    f.speed = e.speed;
    f.altitude = detail::orAbsent(e.fix.altitude);
    f.speedError = detail::orAbsent(e.fix.speedError);
    return f;
}

} // namespace timing
