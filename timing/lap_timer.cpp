/*
 * Turns a stream of fixes into laps, sector times and a live delta, on a plane centred on the
 * start/finish line. feed() tests the segment from the previous fix against the lines and passes
 * the crossings on in time order, to startFinish() or to the sector marks; then it updates the
 * stop, pit and delta state. The running lap is kept in State, which startLap() resets in part. A
 * closed lap goes to _laps and may become the reference, and finish() summarizes the closed laps
 * without changing the timer.
 */
#include "timing/lap_timer.h"

#include <algorithm>
#include <cmath>

namespace timing {

namespace detail {
// A crossing this close beyond a line's end still counts: an end drawn on the track's edge is
// met by fixes that round a hair to either side of it.
constexpr double LINE_END_SLACK_M = 1e-3;

// std::hypot guards against overflow that metres on a circuit never reach, at many times the
// cost.
inline double length(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace detail

using detail::LINE_END_SLACK_M;

struct LapTimer::State {
    struct Last {
        double timeS;
        PlanePoint at;
    };
    std::optional<Last> last;
    int direction = 0; // of the first start/finish crossing; 0 before it
    std::vector<int> sectorDirections;
    bool running = false;
    double lapStartS = 0;
    std::vector<double> sectorMarks; // the time each sector line was crossed in this lap
    // The lowest sector line that may still be marked in this lap.
    std::size_t nextSector = 0;
    bool gap = false, pit = false;
    // startLap() leaves this set, so a stop that lasts across the line counts for the new lap too.
    std::optional<double> stoppedSinceS;
    double travelledM = 0;
    std::vector<PathPoint> path; // this lap's points, for a new reference
    // Runs parallel to path: the same index is the same point, so both must be pushed and cleared
    // together.
    std::vector<GeoPoint> places;
};

// _plane is computed from _circuit in the initializer list, so _circuit must stay declared before
// _plane in the class.
LapTimer::LapTimer(Circuit circuit, std::optional<ReferenceLap> bestEver)
    : _circuit(std::move(circuit)),
      _plane({(_circuit.startFinish[0].latitude + _circuit.startFinish[1].latitude) / 2,
              (_circuit.startFinish[0].longitude + _circuit.startFinish[1].longitude) / 2}),
      _s(std::make_unique<State>()) {
    _lines.push_back(
        {_plane.toPlane(_circuit.startFinish[0]), _plane.toPlane(_circuit.startFinish[1])});
    for (const Line& l : _circuit.sectors)
        _lines.push_back({_plane.toPlane(l[0]), _plane.toPlane(l[1])});
    for (const GeoPoint& g : _circuit.pitLane)
        _pitLane.push_back(_plane.toPlane(g));
    _s->sectorDirections.assign(_circuit.sectors.size(), 0);
    // A reference time of NaN would never be beaten, since a comparison with NaN is false, and no
    // later lap could replace it.
    if (bestEver && bestEver->points.size() >= 2 && std::isfinite(bestEver->timeS)) {
        std::vector<PathPoint> path;
        path.reserve(bestEver->points.size());
        for (const auto& p : bestEver->points)
            path.push_back({p.lapS, _plane.toPlane(p.at)});
        _reference = std::make_unique<ReferencePath>(std::move(path));
        _referenceLap = std::move(bestEver);
    }
}

// The destructor and the moves are defined here because State is incomplete in the header. A
// moved-from timer has no State and may only be destroyed or assigned to.
LapTimer::~LapTimer() = default;
LapTimer::LapTimer(LapTimer&&) noexcept = default;
LapTimer& LapTimer::operator=(LapTimer&&) noexcept = default;

// Example: a line from (0, 0) to (0, 10), east first, and a segment from (-5, 5) at 100.0 s to
// (15, 5) at 100.4 s. dp is 50 and dq is -150, so t = 50 / 200 = 0.25, the crossing is at (0, 5)
// at 100.1 s, and the direction is -1.
std::optional<LapTimer::Crossing> LapTimer::cross(std::size_t line, PlanePoint p, PlanePoint q,
                                                  double tp, double tq) const {
    const PlanePoint a = _lines[line][0], b = _lines[line][1];
    const double sx = b.east - a.east, sy = b.north - a.north;
    // The side of the line's direction a point is on; a point on the line counts as the left
    // side, so a fix exactly on it makes one crossing, not two.
    const double dp = sx * (p.north - a.north) - sy * (p.east - a.east);
    const double dq = sx * (q.north - a.north) - sy * (q.east - a.east);
    // Past this test dp and dq differ, so the division is defined. A line whose two ends coincide
    // gives 0 for both and stops here too, before anything is divided by its length.
    if ((dp >= 0) == (dq >= 0)) return std::nullopt;
    const double t = dp / (dp - dq);
    const PlanePoint at{p.east + t * (q.east - p.east), p.north + t * (q.north - p.north)};
    const double length = detail::length(sx, sy);
    const double along = ((at.east - a.east) * sx + (at.north - a.north) * sy) / length;
    if (along < -LINE_END_SLACK_M || along > length + LINE_END_SLACK_M) return std::nullopt;
    return Crossing{tp + t * (tq - tp), at, dq >= 0 ? 1 : -1};
}

// Even-odd rule: counts the polygon edges that lie east of p at its height, and an odd count means
// inside. The north test comes first and rules out horizontal edges, which would divide by zero.
bool LapTimer::inPitLane(PlanePoint p) const {
    bool inside = false;
    for (std::size_t i = 0, j = _pitLane.size() - 1; i < _pitLane.size(); j = i++) {
        const PlanePoint a = _pitLane[i], b = _pitLane[j];
        if ((a.north > p.north) != (b.north > p.north) &&
            p.east < (b.east - a.east) * (p.north - a.north) / (b.north - a.north) + a.east)
            inside = !inside;
    }
    return inside;
}

void LapTimer::startLap(const Crossing& c) {
    State& s = *_s;
    s.running = true;
    s.lapStartS = c.timeS;
    s.sectorMarks.assign(_circuit.sectors.size(), ABSENT);
    s.nextSector = 0;
    s.gap = false;
    s.pit = false;
    s.travelledM = 0;
    s.path.clear();
    s.places.clear();
    s.path.push_back({0, c.at});
    s.places.push_back(_plane.toGeo(c.at));
    if (_reference) _reference->restart();
    _live.inLap = true;
    _live.lap = static_cast<int>(_laps.size()) + 1;
}

// Empties the path of State by moving it, so the points are copied into ref first, and startLap()
// must follow before more fixes are recorded.
void LapTimer::useAsReference(const Lap& lap) {
    ReferenceLap ref;
    ref.timeS = lap.timeS;
    ref.sectorsS = lap.sectorsS;
    ref.points.reserve(_s->path.size());
    for (std::size_t i = 0; i < _s->path.size(); ++i)
        ref.points.push_back({_s->path[i].lapS, _s->places[i]});
    _reference = std::make_unique<ReferencePath>(std::move(_s->path));
    _referenceLap = std::move(ref);
}

// The first crossing only sets the direction and starts lap 1. Later ones that go the other way or
// come before minLapS are ignored, and the lap runs on. A crossing that counts ends one lap and
// starts the next at the same instant.
std::optional<Lap> LapTimer::startFinish(const Crossing& c) {
    State& s = *_s;
    if (s.direction == 0) {
        s.direction = c.direction;
        startLap(c);
        return std::nullopt;
    }
    if (c.direction != s.direction) return std::nullopt;
    const double elapsed = c.timeS - s.lapStartS;
    if (elapsed < _circuit.minLapS) return std::nullopt;
    Lap lap;
    lap.number = static_cast<int>(_laps.size()) + 1;
    lap.startS = s.lapStartS;
    lap.endS = c.timeS;
    lap.timeS = elapsed;
    // An unmarked sector line spoils the sectors on both sides of it: start 100, marks 130 and
    // NaN, end 190 give 30, NaN, NaN.
    std::vector<double> bounds{s.lapStartS};
    bounds.insert(bounds.end(), s.sectorMarks.begin(), s.sectorMarks.end());
    bounds.push_back(c.timeS);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        lap.sectorsS.push_back(std::isfinite(bounds[i]) && std::isfinite(bounds[i + 1])
                                   ? bounds[i + 1] - bounds[i]
                                   : ABSENT);
    lap.complete = !s.gap;
    lap.pit = s.pit;
    lap.end = _plane.toGeo(c.at);
    s.path.push_back({elapsed, c.at});
    s.places.push_back(lap.end);
    if (lap.complete && !lap.pit && (!_referenceLap || lap.timeS < _referenceLap->timeS))
        useAsReference(lap);
    // Must come before startLap(), which takes the next lap's number from the size of _laps.
    _laps.push_back(lap);
    _live.lastLapS = lap.timeS;
    startLap(c);
    return lap;
}

std::optional<Lap> LapTimer::feed(const Fix& fix) {
    State& s = *_s;
    if (!fix.placed() || !std::isfinite(fix.timeS)) return std::nullopt;
    if (s.last && fix.timeS <= s.last->timeS) return std::nullopt;
    const PlanePoint q = _plane.toPlane(fix.latitude, fix.longitude);
    std::optional<Lap> ended;
    double speed = fix.speed;
    if (s.last) {
        const double dt = fix.timeS - s.last->timeS;
        const double step = detail::length(q.east - s.last->at.east, q.north - s.last->at.north);
        // dt is above zero here, because a fix that is not later than the last one has already
        // been turned away.
        if (!std::isfinite(speed)) speed = step / dt;
        if (dt > MAX_GAP_S) {
            if (s.running) s.gap = true;
        } else {
            std::vector<std::pair<std::size_t, Crossing>> crossings;
            for (std::size_t i = 0; i < _lines.size(); ++i)
                if (auto c = cross(i, s.last->at, q, s.last->timeS, fix.timeS))
                    crossings.emplace_back(i, *c);
            // One segment can cross several lines, and _lines is not in the order of travel. A
            // sector line crossed just before the finish must be marked before the lap closes.
            std::sort(crossings.begin(), crossings.end(),
                      [](const auto& a, const auto& b) { return a.second.timeS < b.second.timeS; });
            for (const auto& [line, c] : crossings) {
                if (line == 0) {
                    if (auto lap = startFinish(c)) ended = lap;
                    continue;
                }
                if (!s.running) continue;
                const std::size_t k = line - 1;
                int& direction = s.sectorDirections[k];
                if (direction == 0) direction = c.direction;
                // A line crossed again in the same lap keeps its first time. Passing a later line
                // closes the earlier ones, so a missed line stays NaN.
                if (c.direction == direction && k >= s.nextSector) {
                    s.sectorMarks[k] = c.timeS;
                    s.nextSector = k + 1;
                }
            }
        }
        s.travelledM += step;
    }
    // A stop counts from the fix before the first slow one.
    if (std::isfinite(speed) && speed < STOP_SPEED) {
        // Example: a fix at 20 s is fast and those from 21 s on are slow; the stop counts from 20
        // s and marks the lap at 25 s.
        if (!s.stoppedSinceS) s.stoppedSinceS = s.last ? s.last->timeS : fix.timeS;
        if (s.running && fix.timeS - *s.stoppedSinceS >= STOP_S) s.pit = true;
    } else {
        s.stoppedSinceS.reset();
    }
    if (s.running && _pitLane.size() >= 3 && inPitLane(q)) s.pit = true;
    if (s.running) {
        const double lapS = fix.timeS - s.lapStartS;
        s.path.push_back({lapS, q});
        s.places.push_back({fix.latitude, fix.longitude});
        _live.lapS = lapS;
        _live.deltaS = ABSENT;
        // After a gap the distance travelled is only a straight line across the unknown part, so
        // the delta stays absent until the next lap.
        if (_reference && !s.gap)
            if (auto refS = _reference->timeAt(q, s.travelledM)) _live.deltaS = lapS - *refS;
    }
    // Stored after a gap as well, so that crossings can be found again from the next segment on.
    s.last = State::Last{fix.timeS, q};
    return ended;
}

LapSummary LapTimer::finish() const {
    return summarize(_laps, _circuit.sectors.size());
}

// Laps of 30 + 31 and 29 + 33 seconds give a best lap of 61 and a theoretical best of 29 + 31 =
// 60.
LapSummary summarize(std::vector<Lap> laps, std::size_t sectorLines) {
    LapSummary out;
    out.bestSectorsS.assign(sectorLines + 1, ABSENT);
    for (const Lap& lap : laps) {
        if (!lap.complete || lap.pit) continue;
        if (!std::isfinite(out.bestLapS) || lap.timeS < out.bestLapS) {
            out.bestLapS = lap.timeS;
            out.bestLap = lap.number;
        }
        // The negated >= is also true while the best is still NaN, so the first finite time gets
        // in; a plain < would never accept one.
        for (std::size_t i = 0; i < out.bestSectorsS.size() && i < lap.sectorsS.size(); ++i)
            if (std::isfinite(lap.sectorsS[i]) && !(lap.sectorsS[i] >= out.bestSectorsS[i]))
                out.bestSectorsS[i] = lap.sectorsS[i];
    }
    // A sector without a best time is NaN and makes the whole sum NaN, so no theoretical best is
    // given from only some of the sectors.
    double sum = 0;
    for (double s : out.bestSectorsS)
        sum += s;
    out.theoreticalBestS = std::isfinite(out.bestLapS) ? sum : ABSENT;
    out.laps = std::move(laps);
    return out;
}

} // namespace timing
