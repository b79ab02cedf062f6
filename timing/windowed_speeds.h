// The windowed speeds of an outing: the best 2 s and best 10 s (the highest time-weighted
// mean speed over any window of that length) and the best 500 m (the highest mean speed over
// any 500 m of distance). Between fixes the speed runs linearly from one to the next, so the
// distance is the trapezoid of the speeds; windows start and end anywhere, not only on a fix,
// and the answer is exact for that speed curve, up to rounding. A window never bridges a gap
// in the fixes longer than MAX_WINDOW_GAP_S. Feed it the fixes the quality gates kept.
//
//   timing::WindowedSpeeds windows;
//   for (const timing::Fix& f : kept) windows.feed(f);
//   timing::WindowedResult r = windows.finish();   // r.best2s->speed, in m/s
#pragma once

#include "timing/fix.h"

#include <deque>
#include <optional>

namespace timing {

inline constexpr double BEST_SHORT_S = 2.0; // the windows speed loggers compare
inline constexpr double BEST_LONG_S = 10.0;
inline constexpr double BEST_DISTANCE_M = 500.0;
// A window may bridge a fix lost or left out at 1 Hz, never the receiver's dropout or a
// paused recording, across which the speed in between is unknown.
inline constexpr double MAX_WINDOW_GAP_S = 2.5;

struct BestWindow {
    double speed = 0;  // m/s, the mean over the window
    double startS = 0; // the window on the track's clock
    double endS = 0;
    bool operator==(const BestWindow&) const = default;
};

struct WindowedResult {
    // Absent when no stretch of the outing without a gap is that long.
    std::optional<BestWindow> best2s, best10s, best500m;
};

namespace detail {

// One fix of the speed curve: its time, speed and the distance integrated up to it.
struct CurvePoint {
    double t = 0, v = 0, d = 0;
};

// The best mean over a window of fixed time (length in seconds) or fixed distance (metres),
// swept as each fix extends the curve. It keeps the fixes the window can still reach.
class WindowSweep {
public:
    enum class Over { time, distance };
    WindowSweep(Over over, double length) : _over(over), _length(length) {}
    // The curve grew by its last piece (curve.back() is the new fix).
    void extend(const std::deque<CurvePoint>& curve);
    // The curve starts again (after a gap).
    void restart() { _start = 0; }
    // Fixes before this index the window can no longer start in.
    std::size_t firstNeeded() const { return _start; }
    void dropped(std::size_t n) { _start -= n; }
    const std::optional<BestWindow>& best() const { return _best; }

private:
    void _timeWindows(const std::deque<CurvePoint>& curve);
    void _distanceWindows(const std::deque<CurvePoint>& curve);
    void _offer(double speed, double startS, double endS);

    Over _over;
    double _length;
    std::size_t _start = 0; // the piece the earliest window still to try starts in
    std::optional<BestWindow> _best;
};

} // namespace detail

class WindowedSpeeds {
public:
    WindowedSpeeds();
    // Fixes without a time or a speed, and any not later than the one before, are passed over.
    void feed(const Fix& fix);
    WindowedResult finish() const;

private:
    std::deque<detail::CurvePoint> _curve;
    detail::WindowSweep _short, _long, _distance;
};

} // namespace timing
