#include "timing/windowed_speeds.h"

#include <algorithm>
#include <cmath>

namespace timing {

namespace detail {

namespace {

// Steps of the bisection that finds where a distance window's two ends run at one speed:
// each halves the stretch, so 60 bring any stretch of a track to below a nanometre.
constexpr int STATIONARY_STEPS = 60;

// The speed curve between two fixes: the speed runs linearly, the distance is its integral.
struct Piece {
    const CurvePoint& a;
    const CurvePoint& b;
    double dt() const { return b.t - a.t; }
    double slope() const { return (b.v - a.v) / dt(); }
    double speedAt(double t) const { return a.v + slope() * (t - a.t); }
    double distanceAt(double t) const {
        const double u = t - a.t;
        return a.d + a.v * u + 0.5 * slope() * u * u;
    }
    // The speed squared grows linearly with the distance under a constant slope.
    double speedAtDistance(double d) const {
        return std::sqrt(std::max(0.0, a.v * a.v + 2 * slope() * (d - a.d)));
    }
    // The time the curve reaches distance d (a.d <= d <= b.d), in the form that stays exact
    // as the slope goes to zero.
    double timeAtDistance(double d) const {
        const double run = d - a.d;
        if (run <= 0) return a.t;
        const double u = 2 * run / (a.v + speedAtDistance(d));
        return a.t + std::clamp(u, 0.0, dt());
    }
};

Piece piece(const std::deque<CurvePoint>& curve, std::size_t i) {
    return {curve[i], curve[i + 1]};
}

} // namespace

void WindowSweep::_offer(double speed, double startS, double endS) {
    if (!std::isfinite(speed)) return;
    if (!_best || speed > _best->speed) _best = BestWindow{speed, startS, endS};
}

void WindowSweep::extend(const std::deque<CurvePoint>& curve) {
    if (curve.size() < 2) return;
    if (_over == Over::time)
        _timeWindows(curve);
    else
        _distanceWindows(curve);
}

// Windows [s, s + T] whose end lies in the newest piece. Within one start piece and the end
// piece both speeds are linear in s, so the mean is a quadratic: its best is at an end of the
// stretch or where the two ends run at one speed.
void WindowSweep::_timeWindows(const std::deque<CurvePoint>& curve) {
    const std::size_t endPiece = curve.size() - 2;
    const Piece end = piece(curve, endPiece);
    const double low = std::max(curve.front().t, end.a.t - _length);
    const double high = end.b.t - _length;
    if (high < low) return;
    std::size_t i = _start;
    while (i < endPiece && curve[i + 1].t <= low)
        ++i;
    const auto mean = [&](const Piece& start, double s) {
        return (end.distanceAt(s + _length) - start.distanceAt(s)) / _length;
    };
    for (;; ++i) {
        const Piece start = piece(curve, i);
        const double lo = std::max(low, start.a.t);
        const double hi = std::min(high, start.b.t);
        if (hi >= lo) {
            _offer(mean(start, lo), lo, lo + _length);
            _offer(mean(start, hi), hi, hi + _length);
            const double riseLo = end.speedAt(lo + _length) - start.speedAt(lo);
            const double riseHi = end.speedAt(hi + _length) - start.speedAt(hi);
            if (riseLo > 0 && riseHi < 0) {
                const double s = lo + riseLo / (riseLo - riseHi) * (hi - lo);
                _offer(mean(start, s), s, s + _length);
            }
        }
        if (i >= endPiece || start.b.t >= high) break;
    }
    _start = i;
}

// Windows of the given distance whose end lies in the newest piece, each as short in time as
// the curve allows: a start at a standstill is taken at its last moment (the pieces that gain
// no distance are passed), an end at its first.
void WindowSweep::_distanceWindows(const std::deque<CurvePoint>& curve) {
    const std::size_t endPiece = curve.size() - 2;
    const Piece end = piece(curve, endPiece);
    if (!(end.b.d > end.a.d)) return;
    const double low = std::max(curve.front().d, end.a.d - _length);
    const double high = end.b.d - _length;
    if (high < low) return;
    std::size_t i = _start;
    while (i < endPiece && curve[i + 1].d <= low)
        ++i;
    const auto offer = [&](const Piece& start, double s) {
        const double from = start.timeAtDistance(s);
        const double to = end.timeAtDistance(s + _length);
        if (to > from) _offer(_length / (to - from), from, to);
    };
    // Positive while the window's end runs faster than its start: moving on shortens it.
    const auto gain = [&](const Piece& start, double s) {
        return end.speedAtDistance(s + _length) - start.speedAtDistance(s);
    };
    for (;; ++i) {
        const Piece start = piece(curve, i);
        const double lo = std::max(low, start.a.d);
        const double hi = std::min(high, start.b.d);
        if (hi >= lo && start.b.d > start.a.d) {
            offer(start, lo);
            offer(start, hi);
            if (gain(start, lo) > 0 && gain(start, hi) < 0) {
                double a = lo, b = hi;
                for (int step = 0; step < STATIONARY_STEPS && b > a; ++step) {
                    const double m = a + (b - a) / 2;
                    (gain(start, m) > 0 ? a : b) = m;
                }
                offer(start, a + (b - a) / 2);
            }
        }
        if (i >= endPiece || start.b.d >= high) break;
    }
    _start = i;
}

} // namespace detail

WindowedSpeeds::WindowedSpeeds()
    : _short(detail::WindowSweep::Over::time, BEST_SHORT_S),
      _long(detail::WindowSweep::Over::time, BEST_LONG_S),
      _distance(detail::WindowSweep::Over::distance, BEST_DISTANCE_M) {}

void WindowedSpeeds::feed(const Fix& fix) {
    if (!std::isfinite(fix.timeS) || !fix.hasSpeed()) return;
    const double v = std::max(0.0, fix.speed);
    if (!_curve.empty()) {
        const detail::CurvePoint& last = _curve.back();
        if (fix.timeS <= last.t) return;
        if (fix.timeS - last.t > MAX_WINDOW_GAP_S) {
            _curve.clear();
            for (detail::WindowSweep* s : {&_short, &_long, &_distance})
                s->restart();
        }
    }
    if (_curve.empty()) {
        _curve.push_back({fix.timeS, v, 0});
        return;
    }
    const detail::CurvePoint& last = _curve.back();
    _curve.push_back({fix.timeS, v, last.d + (last.v + v) / 2 * (fix.timeS - last.t)});
    for (detail::WindowSweep* s : {&_short, &_long, &_distance})
        s->extend(_curve);
    // Fixes no window can start in any more are let go.
    const std::size_t drop = std::min(
        {_short.firstNeeded(), _long.firstNeeded(), _distance.firstNeeded(), _curve.size() - 2});
    if (drop > 0) {
        _curve.erase(_curve.begin(), _curve.begin() + static_cast<std::ptrdiff_t>(drop));
        for (detail::WindowSweep* s : {&_short, &_long, &_distance})
            s->dropped(drop);
    }
}

WindowedResult WindowedSpeeds::finish() const {
    return {_short.best(), _long.best(), _distance.best()};
}

} // namespace timing
