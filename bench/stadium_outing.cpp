/*
 * Maps a distance driven to a place on a stadium-shaped track, and uses that one mapping for both
 * the fixes and the circuit's timing lines, so the lines lie across the driven path.
 */
#include "bench/stadium_outing.h"

#include <cmath>
#include <numbers>

namespace bench {

namespace detail {

constexpr double HZ = 25, SECONDS = 3600;
const timing::LocalPlane PLANE({46.5, 6.6});

timing::PlanePoint stadium(double s) {
    constexpr double L = 400, R = 80, ARC = std::numbers::pi * R, LAP = 2 * L + 2 * ARC;
    // The distance may keep growing: fmod folds it into one lap of about 1,302.7 m, so 1,502.7
    // lands near 200, the point {0, -80}.
    s = std::fmod(s, LAP);
    if (s < L) return {-L / 2 + s, -R};
    s -= L;
    if (s < ARC) return {L / 2 + R * std::sin(s / R), -R * std::cos(s / R)};
    s -= ARC;
    if (s < L) return {L / 2 - s, R};
    s -= L;
    return {-L / 2 - R * std::sin(s / R), R * std::cos(s / R)};
}

// A line 40 m long across the track, s along it.
timing::Line across(double s) {
    const timing::PlanePoint p = stadium(s);
    return {PLANE.toGeo({p.east, p.north - 20}), PLANE.toGeo({p.east, p.north + 20})};
}

} // namespace detail

void forEachStadiumFix(
    const std::function<void(double t, double speed, const timing::GeoPoint& at)>& fix) {
    double s = 0;
    for (long k = 0; k < static_cast<long>(detail::HZ * detail::SECONDS); ++k) {
        // Computed from k, so rounding does not build up over the 90,000 fixes.
        const double t = k / detail::HZ;
        const double v = 40 + 10 * std::sin(t / 20);
        s += v / detail::HZ;
        fix(t, v, detail::PLANE.toGeo(detail::stadium(s)));
    }
}

timing::Circuit stadiumCircuit() {
    timing::Circuit c;
    c.name = "Bench";
    c.startFinish = detail::across(200);
    c.sectors = {detail::across(320), detail::across(400 + 80 * std::numbers::pi + 200)};
    return c;
}

} // namespace bench
