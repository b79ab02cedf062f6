#include "timing/reference_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace timing {

namespace detail {

// Segments are filed in cells this wide: the off-path reach, so a lookup needs the 3 x 3
// cells around a point only.
constexpr double CELL_M = ReferencePath::OFF_PATH_M;
// The window after the last match: twice the step since the last fix, and this much more for
// a receiver's jitter and a reference that was slower there.
constexpr double WINDOW_SLACK_M = 20;
// The window may start this many segments back: a fix that lags its predecessor's match.
constexpr std::size_t WINDOW_BACK = 2;

// std::hypot guards against overflow that metres on a circuit never reach, at many times the
// cost.
inline double length(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

std::int64_t cellOf(double metres) {
    return static_cast<std::int64_t>(std::floor(metres / CELL_M));
}

} // namespace detail

ReferencePath::ReferencePath(std::vector<PathPoint> points) : _points(std::move(points)) {
    _along.resize(_points.size(), 0);
    for (std::size_t i = 1; i < _points.size(); ++i)
        _along[i] = _along[i - 1] + detail::length(_points[i].at.east - _points[i - 1].at.east,
                                                   _points[i].at.north - _points[i - 1].at.north);
    // Each segment is filed in every cell its bounding box touches.
    for (std::size_t i = 0; i + 1 < _points.size(); ++i) {
        const PlanePoint a = _points[i].at, b = _points[i + 1].at;
        const auto x0 = detail::cellOf(std::min(a.east, b.east)),
                   x1 = detail::cellOf(std::max(a.east, b.east));
        const auto y0 = detail::cellOf(std::min(a.north, b.north)),
                   y1 = detail::cellOf(std::max(a.north, b.north));
        // A segment over a gap can be long; such a segment is found through the window only.
        constexpr std::int64_t MAX_CELLS = 64;
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > MAX_CELLS) continue;
        for (auto x = x0; x <= x1; ++x)
            for (auto y = y0; y <= y1; ++y)
                _grid[cellKey(x, y)].push_back(static_cast<std::uint32_t>(i));
    }
}

void ReferencePath::restart() {
    _cursor = 0;
    _lost = false;
    _last.reset();
}

ReferencePath::Match ReferencePath::nearestOn(std::size_t segment, PlanePoint p) const {
    const PlanePoint a = _points[segment].at, b = _points[segment + 1].at;
    const double dx = b.east - a.east, dy = b.north - a.north;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((p.east - a.east) * dx + (p.north - a.north) * dy) / len2, 0.0, 1.0);
    return {segment, t, detail::length(a.east + t * dx - p.east, a.north + t * dy - p.north)};
}

std::optional<ReferencePath::Match> ReferencePath::relocate(PlanePoint p, double travelledM) const {
    std::vector<Match> near;
    const auto cx = detail::cellOf(p.east), cy = detail::cellOf(p.north);
    for (auto x = cx - 1; x <= cx + 1; ++x)
        for (auto y = cy - 1; y <= cy + 1; ++y) {
            const auto cell = _grid.find(cellKey(x, y));
            if (cell == _grid.end()) continue;
            for (const std::uint32_t s : cell->second)
                if (const Match m = nearestOn(s, p); m.metres <= OFF_PATH_M) near.push_back(m);
        }
    if (near.empty()) return std::nullopt;
    // Of the passes near p, the one nearest the distance the lap has come; on it, the nearest
    // segment.
    auto gap = [&](const Match& m) { return std::abs(_along[m.segment] - travelledM); };
    double least = std::numeric_limits<double>::infinity();
    for (const Match& m : near)
        least = std::min(least, gap(m));
    std::optional<Match> best;
    for (const Match& m : near)
        if (gap(m) <= least + 2 * OFF_PATH_M && (!best || m.metres < best->metres)) best = m;
    return best;
}

std::optional<double> ReferencePath::timeAt(PlanePoint p, double travelledM) {
    if (_points.size() < 2) return std::nullopt;
    std::optional<Match> best;
    if (!_lost) {
        const double step =
            _last ? detail::length(p.east - _last->east, p.north - _last->north) : 0;
        const double reach = _along[_cursor] + 2 * step + detail::WINDOW_SLACK_M;
        const std::size_t from = _cursor > detail::WINDOW_BACK ? _cursor - detail::WINDOW_BACK : 0;
        for (std::size_t s = from; s + 1 < _points.size() && _along[s] <= reach; ++s) {
            const Match m = nearestOn(s, p);
            if (!best || m.metres < best->metres) best = m;
        }
        if (best && best->metres > OFF_PATH_M) best.reset();
    }
    if (!best) best = relocate(p, travelledM);
    _last = p;
    if (!best) {
        _lost = true;
        return std::nullopt;
    }
    _lost = false;
    _cursor = best->segment;
    const PathPoint& a = _points[best->segment];
    const PathPoint& b = _points[best->segment + 1];
    return a.lapS + best->fraction * (b.lapS - a.lapS);
}

} // namespace timing
