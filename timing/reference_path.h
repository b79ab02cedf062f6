// The live delta's reference: a lap's path on the plane with the time it took to reach each
// point. For each fix of the running lap it finds the nearest point of that path near where the
// last fix was found (a window that grows with the step since the last fix), or, once it has
// lost the path, through a grid of the path's segments, so each fix costs O(1) on average and
// never a scan of the whole lap.
//
//   timing::ReferencePath ref(points);         // lap time and place of each fix of the lap
//   ref.restart();                             // at the start of each lap
//   double behind = lapS - *ref.timeAt(p, travelledM);
#pragma once

#include "timing/geo.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace timing {

struct PathPoint {
    double lapS = 0; // since the lap's start
    PlanePoint at{};
};

class ReferencePath {
public:
    // A point farther than this from the path is off it (the pits, a spin): no delta there.
    static constexpr double OFF_PATH_M = 30;

    explicit ReferencePath(std::vector<PathPoint> points);
    // The running lap starts again at the path's start.
    void restart();
    // The time the reference took to reach the point of its path nearest p; travelledM (the
    // running lap's distance so far) only tells apart two passes of the same place.
    std::optional<double> timeAt(PlanePoint p, double travelledM);
    double lapS() const { return _points.empty() ? 0 : _points.back().lapS; }
    const std::vector<PathPoint>& points() const { return _points; }

private:
    struct Match {
        std::size_t segment = 0;
        double fraction = 0, metres = 0;
    };
    Match nearestOn(std::size_t segment, PlanePoint p) const;
    std::optional<Match> relocate(PlanePoint p, double travelledM) const;
    static std::int64_t cellKey(std::int64_t x, std::int64_t y) { return x * 2000003 + y; }

    std::vector<PathPoint> _points;
    std::vector<double> _along; // metres along the path at each point
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> _grid;
    std::size_t _cursor = 0; // the segment of the last match
    bool _lost = false;
    std::optional<PlanePoint> _last;
};

} // namespace timing
