// Synthetic circuits with exact answers: a stadium (two straights of STRAIGHT_M joined by half
// circles) drawn on a local plane and taken to WGS84, with the start/finish line and two sector
// lines across the straights, and fixes at constant speeds along it.
//
//   Stadium st;
//   auto fixes = st.drive({.speed = 40, .hz = 10, .laps = 3});
//   timing::LapTimer timer(st.circuit());
#pragma once

#include "timing/circuit.h"
#include "timing/fix.h"
#include "timing/geo.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace timing_test {

struct Stadium {
    static constexpr double STRAIGHT_M = 400, RADIUS_M = 80, HALF_LINE_M = 20;
    static constexpr double LAP_M = 2 * STRAIGHT_M + 2 * std::numbers::pi * RADIUS_M;
    // Along the path: the start/finish in the middle of the bottom straight, sector 1 at 80 %
    // of it, sector 2 in the middle of the top straight.
    static constexpr double START_M = STRAIGHT_M / 2;
    static constexpr double SECTOR1_M = 0.8 * STRAIGHT_M;
    static constexpr double SECTOR2_M = STRAIGHT_M + std::numbers::pi * RADIUS_M + STRAIGHT_M / 2;

    timing::LocalPlane plane{timing::GeoPoint{46.5, 6.6}};

    // The plane point at s metres along the path (any s; the path repeats): east along the
    // bottom straight, up the east curve, west along the top, down the west curve.
    timing::PlanePoint at(double s) const {
        s = std::fmod(s, LAP_M);
        if (s < 0) s += LAP_M;
        const double half = STRAIGHT_M / 2, arc = std::numbers::pi * RADIUS_M;
        if (s < STRAIGHT_M) return {-half + s, -RADIUS_M};
        s -= STRAIGHT_M;
        if (s < arc) {
            const double a = -std::numbers::pi / 2 + s / RADIUS_M;
            return {half + RADIUS_M * std::cos(a), RADIUS_M * std::sin(a)};
        }
        s -= arc;
        if (s < STRAIGHT_M) return {half - s, RADIUS_M};
        s -= STRAIGHT_M;
        const double a = std::numbers::pi / 2 + s / RADIUS_M;
        return {-half + RADIUS_M * std::cos(a), RADIUS_M * std::sin(a)};
    }
    timing::GeoPoint geo(double s) const { return plane.toGeo(at(s)); }

    // A line across the straight at s (the straights run east-west).
    timing::Line lineAt(double s) const {
        const timing::PlanePoint p = at(s);
        return {plane.toGeo({p.east, p.north - HALF_LINE_M}),
                plane.toGeo({p.east, p.north + HALF_LINE_M})};
    }

    timing::Circuit circuit(bool sectors = true) const {
        timing::Circuit c;
        c.name = "Stadium";
        c.startFinish = lineAt(START_M);
        if (sectors) c.sectors = {lineAt(SECTOR1_M), lineAt(SECTOR2_M)};
        return c;
    }

    struct Drive {
        double speed = 40; // m/s
        double hz = 10;
        double laps = 3;      // from fromM on
        double fromM = 0;     // where the first fix is
        double startS = 1000; // its time
        double phaseS = 0;    // the first fix this much after startS (the sampling's phase)
    };
    // Fixes every 1/hz seconds at a constant speed.
    std::vector<timing::Fix> drive(const Drive& d) const {
        std::vector<timing::Fix> out;
        const double duration = d.laps * LAP_M / d.speed;
        for (long k = 0;; ++k) {
            const double t = d.phaseS + static_cast<double>(k) / d.hz;
            if (t > duration) break;
            out.push_back(fix(d.startS + t, d.fromM + d.speed * t, d.speed));
        }
        return out;
    }
    timing::Fix fix(double timeS, double s, double speed) const {
        timing::Fix f;
        f.timeS = timeS;
        const timing::GeoPoint g = geo(s);
        f.latitude = g.latitude;
        f.longitude = g.longitude;
        f.speed = speed;
        return f;
    }
};

} // namespace timing_test
