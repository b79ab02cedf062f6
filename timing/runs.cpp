#include "timing/runs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace timing {

namespace {

constexpr double KMH = METRES_PER_SECOND_PER_KMH;
constexpr double STILL_V = STANDSTILL_KMH * KMH;
constexpr double DROP_V = END_DROP_KMH * KMH;
constexpr double CREEP_V = CREEP_KMH * KMH;
constexpr double V100 = 100 * KMH;
constexpr double V200 = 200 * KMH;
constexpr double NEVER = std::numeric_limits<double>::infinity();

struct Names {
    RunKind kind;
    std::string_view name;
};
constexpr std::array<Names, 7> NAMES = {{
    {RunKind::ZeroTo100Kmh, "0-100 km/h"},
    {RunKind::ZeroTo200Kmh, "0-200 km/h"},
    {RunKind::From100To200Kmh, "100-200 km/h"},
    {RunKind::ZeroTo60Mph, "0-60 mph"},
    {RunKind::EighthMile, "1/8 mile"},
    {RunKind::QuarterMile, "1/4 mile"},
    {RunKind::From100KmhToStop, "100-0 km/h"},
}};

struct SpeedMark {
    RunKind kind;
    double v;
};
constexpr std::array<SpeedMark, 3> SPEED_MARKS = {{
    {RunKind::ZeroTo60Mph, SIXTY_MPH},
    {RunKind::ZeroTo100Kmh, V100},
    {RunKind::ZeroTo200Kmh, V200},
}};
struct DistanceMark {
    RunKind kind;
    double d;
};
constexpr std::array<DistanceMark, 2> DISTANCE_MARKS = {{
    {RunKind::EighthMile, EIGHTH_MILE_M},
    {RunKind::QuarterMile, QUARTER_MILE_M},
}};

using Sample = RunDetector::Sample;

// Between two fixes the speed is taken to change linearly, so the distance grows as a
// quadratic: both exact for a constant acceleration, and the distance is the trapezoid's.
double distanceAfter(const Sample& a, const Sample& b, double tau) {
    const double dt = b.t - a.t;
    return a.v * tau + (b.v - a.v) / (2 * dt) * tau * tau;
}

double altitudeAt(const Sample& a, const Sample& b, double d) {
    // Height follows the road, so it is interpolated along the distance, not the time.
    if (!std::isfinite(a.altitude) || !std::isfinite(b.altitude)) return ABSENT;
    if (b.d <= a.d) return a.altitude;
    return a.altitude + (b.altitude - a.altitude) * (d - a.d) / (b.d - a.d);
}

Sample sampleAt(const Sample& a, const Sample& b, double t) {
    const double tau = std::clamp(t - a.t, 0.0, b.t - a.t);
    Sample s;
    s.t = a.t + tau;
    s.v = a.v + (b.v - a.v) * tau / (b.t - a.t);
    s.d = a.d + distanceAfter(a, b, tau);
    s.altitude = altitudeAt(a, b, s.d);
    return s;
}

// The moment the speed passes v between a and b (one of them each side of it).
double timeAtSpeed(const Sample& a, const Sample& b, double v) {
    if (b.v == a.v) return a.t;
    return a.t + (b.t - a.t) * std::clamp((v - a.v) / (b.v - a.v), 0.0, 1.0);
}

// The moment the distance reaches d between a and b: the root of the quadratic, in the form
// that keeps its precision when the speed barely changes (no difference of near-equal terms).
double timeAtDistance(const Sample& a, const Sample& b, double d) {
    const double dt = b.t - a.t;
    const double need = d - a.d;
    const double k = (b.v - a.v) / (2 * dt);
    const double root = std::sqrt(std::max(0.0, a.v * a.v + 4 * k * need));
    const double denominator = a.v + root;
    if (denominator <= 0) return a.t;
    return a.t + std::clamp(2 * need / denominator, 0.0, dt);
}

// Where a line fitted to (t, v) by least squares reaches zero speed; nothing when the line
// does not slope the way expected (rising after a start, falling before a stop).
std::optional<double> zeroOfFit(const std::vector<Sample>& fixes, bool rising) {
    const auto n = static_cast<double>(fixes.size());
    if (fixes.size() < 2) return std::nullopt;
    double mt = 0, mv = 0;
    for (const auto& s : fixes) {
        mt += s.t;
        mv += s.v;
    }
    mt /= n;
    mv /= n;
    double stt = 0, stv = 0;
    for (const auto& s : fixes) {
        stt += (s.t - mt) * (s.t - mt);
        stv += (s.t - mt) * (s.v - mv);
    }
    if (stt <= 0) return std::nullopt;
    const double slope = stv / stt;
    if (rising ? slope <= 0 : slope >= 0) return std::nullopt;
    return mt - mv / slope;
}

RunResult result(RunKind kind, const Sample& from, const Sample& to, double rateHz) {
    RunResult r;
    r.kind = kind;
    r.startS = from.t;
    r.endS = to.t;
    r.timeS = to.t - from.t;
    r.distanceM = to.d - from.d;
    r.rateHz = rateHz;
    r.heightM = to.altitude - from.altitude;
    r.slopePct = r.distanceM > 0 ? 100 * r.heightM / r.distanceM : ABSENT;
    r.lowRate = !(rateHz >= LOW_RATE_HZ * (1 - RATE_ROUNDING));
    r.steep = std::abs(r.slopePct) > STEEP_PCT;
    return r;
}

void byTime(std::vector<RunResult>& results) {
    std::stable_sort(results.begin(), results.end(),
                     [](const RunResult& x, const RunResult& y) { return x.endS < y.endS; });
}

} // namespace

std::string_view runKindName(RunKind kind) {
    for (const auto& n : NAMES)
        if (n.kind == kind) return n.name;
    return {};
}

std::optional<RunKind> runKindFromName(std::string_view name) {
    for (const auto& n : NAMES)
        if (n.name == name) return n.kind;
    return std::nullopt;
}

void RunDetector::Span::begin(const Sample& a, const Sample& b, bool gapNow) {
    firstT = a.t;
    lastT = b.t;
    intervals = 1;
    gap = gapNow;
}

void RunDetector::Span::add(const Sample& b, bool gapNow) {
    lastT = b.t;
    ++intervals;
    gap = gap || gapNow;
}

double RunDetector::Span::rateHz() const {
    return intervals / (lastT - firstT);
}

RunDetector::RunDetector(RunOptions options) : _options(options) {}

bool RunDetector::isGap(double dt) const {
    if (_intervalCount == 0 || dt <= GAP_MIN_S) return false;
    const int n = std::min(_intervalCount, RATE_WINDOW);
    std::array<double, RATE_WINDOW> window = _intervals;
    auto middle = window.begin() + n / 2;
    std::nth_element(window.begin(), middle, window.begin() + n);
    return dt > GAP_INTERVALS * *middle;
}

void RunDetector::noteInterval(double dt) {
    _intervals[_nextInterval] = dt;
    _nextInterval = (_nextInterval + 1) % _intervals.size();
    _intervalCount = std::min(_intervalCount + 1, RATE_WINDOW);
}

std::vector<RunResult> RunDetector::feed(const Fix& fix) {
    std::vector<RunResult> out;
    if (!std::isfinite(fix.timeS) || !std::isfinite(fix.speed) || fix.speed < 0) return out;
    if (_havePrevious && !(fix.timeS > _previous.t)) return out;

    Sample b;
    b.t = fix.timeS;
    b.v = fix.speed;
    b.altitude = fix.hasAltitude() ? fix.altitude : ABSENT;
    const bool first = !_havePrevious;
    if (!first) {
        const Sample& a = _previous;
        const double dt = b.t - a.t;
        b.d = a.d + (a.v + b.v) / 2 * dt;
        const bool gap = isGap(dt);
        noteInterval(dt);
        stepLaunch(a, b, gap, out);
        stepRolling(a, b, gap, out);
        stepBraking(a, b, gap, out);
    }

    if (b.v < STILL_V) {
        if (!_stillStreak) {
            _stillStreak = true;
            _stillSince = b.t;
            _stillFromFirstFix = first;
        }
        if (_stillFromFirstFix || b.t - _stillSince >= STANDSTILL_S) _standstill = true;
    } else {
        _stillStreak = false;
        if (b.v >= CREEP_V) _standstill = false;
    }
    _previous = b;
    _havePrevious = true;
    byTime(out);
    return out;
}

std::vector<RunResult> RunDetector::finish() {
    std::vector<RunResult> out;
    if (_launch.active) endLaunch(out);
    _rolling.active = false;
    _braking.active = false;
    byTime(out);
    return out;
}

void RunDetector::stepLaunch(const Sample& a, const Sample& b, bool gap,
                             std::vector<RunResult>& out) {
    if (!_launch.active) {
        if (_standstill && a.v < STILL_V && b.v >= STILL_V) beginLaunch(a, b, gap);
        return;
    }
    _launch.span.add(b, gap);
    const bool stop = b.v < STILL_V;
    const bool lifted = b.v <= _launch.maxV - DROP_V;
    _launch.maxV = std::max(_launch.maxV, b.v);
    if (!stop && !lifted) {
        if (_launch.started) {
            timeLaunch(a, b, NEVER);
        } else {
            _launch.opening.push_back(b);
            if (b.t - _launch.opening[1].t >= EXTRAPOLATION_FIT_S) extrapolateStart();
        }
        return;
    }
    // Marks reached in this last interval count up to the moment the speed fell through the
    // end. A run over before its start could be found has reached no mark.
    if (_launch.started)
        timeLaunch(a, b, timeAtSpeed(a, b, std::max(_launch.maxV - DROP_V, STILL_V)));
    endLaunch(out);
}

void RunDetector::beginLaunch(const Sample& still, const Sample& moving, bool gap) {
    _launch = Launch{};
    _launch.active = true;
    _launch.opening = {still, moving};
    _launch.maxV = moving.v;
    _launch.span.begin(still, moving, gap);
}

// The start: the fitted line through the first moving fixes, followed back to zero speed. The
// last still fix may already have crept at under a km/h, so the start may lie before it, but
// no further back from it than the fitted fixes reach forward; and no later than the first
// moving fix.
void RunDetector::extrapolateStart() {
    auto& l = _launch;
    if (l.opening.size() < 3) return;
    const Sample still = l.opening[0];
    const Sample firstMoving = l.opening[1];
    std::vector<Sample> fit;
    for (std::size_t i = 1; i < l.opening.size(); ++i)
        if (fit.size() < 2 || l.opening[i].t - firstMoving.t <= EXTRAPOLATION_FIT_S)
            fit.push_back(l.opening[i]);
    const double earliest = still.t - (fit.back().t - still.t);
    const double t0 = std::clamp(zeroOfFit(fit, true).value_or(still.t), earliest, firstMoving.t);

    l.zero.t = t0;
    l.zero.v = 0;
    l.zero.d = firstMoving.d - firstMoving.v / 2 * (firstMoving.t - t0);
    // At rest at the still fix, the start is where it stood; already creeping there, the
    // height is followed back along the road.
    l.zero.altitude = t0 >= still.t ? still.altitude : altitudeAt(still, firstMoving, l.zero.d);
    l.started = true;
    if (_options.rolloutM <= 0) l.origin = l.zero;
    // The opening's fixes are timed now that the start is known.
    const std::vector<Sample> opening = std::move(l.opening);
    l.opening.clear();
    timeLaunch(l.zero, opening[1], NEVER);
    for (std::size_t i = 2; i < opening.size(); ++i)
        timeLaunch(opening[i - 1], opening[i], NEVER);
}

// The marks reached between a and b (a segment of the run, timed from its origin) up to untilT.
void RunDetector::timeLaunch(const Sample& a, const Sample& b, double untilT) {
    auto& l = _launch;
    if (!l.origin) {
        const double target = l.zero.d + _options.rolloutM;
        if (b.d < target) return;
        l.origin = sampleAt(a, b, timeAtDistance(a, b, target));
    }
    const Sample& origin = *l.origin;
    const double rate = l.span.rateHz();
    auto reached = [&](RunKind kind) {
        return std::any_of(l.results.begin(), l.results.end(),
                           [kind](const RunResult& r) { return r.kind == kind; });
    };
    for (const auto& m : SPEED_MARKS) {
        if (reached(m.kind) || !(a.v < m.v && b.v >= m.v)) continue;
        const double t = timeAtSpeed(a, b, m.v);
        if (t < origin.t || t > untilT) continue;
        l.results.push_back(result(m.kind, origin, sampleAt(a, b, t), rate));
    }
    for (const auto& m : DISTANCE_MARKS) {
        const double target = origin.d + m.d;
        if (reached(m.kind) || !(a.d < target && b.d >= target)) continue;
        const double t = timeAtDistance(a, b, target);
        if (t > untilT) continue;
        const Sample at = sampleAt(a, b, t);
        RunResult r = result(m.kind, origin, at, rate);
        r.distanceM = m.d;
        r.slopePct = 100 * r.heightM / m.d;
        r.steep = std::abs(r.slopePct) > STEEP_PCT;
        r.trapKmh = at.v / KMH;
        l.results.push_back(r);
    }
}

void RunDetector::endLaunch(std::vector<RunResult>& out) {
    if (!_launch.span.gap) out.insert(out.end(), _launch.results.begin(), _launch.results.end());
    _launch = Launch{};
}

void RunDetector::stepRolling(const Sample& a, const Sample& b, bool gap,
                              std::vector<RunResult>& out) {
    auto& r = _rolling;
    if (!r.active) {
        if (!(a.v < V100 && b.v >= V100)) return;
        r.active = true;
        r.from = sampleAt(a, b, timeAtSpeed(a, b, V100));
        r.span.begin(a, b, gap);
    } else {
        r.span.add(b, gap);
    }
    if (b.v < V100) {
        r.active = false;
    } else if (a.v < V200 && b.v >= V200) {
        r.active = false;
        if (!r.span.gap)
            out.push_back(result(RunKind::From100To200Kmh, r.from,
                                 sampleAt(a, b, timeAtSpeed(a, b, V200)), r.span.rateHz()));
    }
}

void RunDetector::stepBraking(const Sample& a, const Sample& b, bool gap,
                              std::vector<RunResult>& out) {
    auto& k = _braking;
    if (!k.active) {
        if (!(a.v >= V100 && b.v < V100)) return;
        k = Braking{};
        k.active = true;
        k.from = sampleAt(a, b, timeAtSpeed(a, b, V100));
        k.minV = k.from.v;
        k.last = {k.from};
        k.span.begin(a, b, gap);
    } else {
        k.span.add(b, gap);
    }
    if (b.v >= V100 || b.v > k.minV + DROP_V) {
        k.active = false; // back on the throttle: this was no braking to a stop
        return;
    }
    if (b.v >= STILL_V) {
        k.minV = std::min(k.minV, b.v);
        k.last.push_back(b);
        // Only the latest fixes take part in the stop's line; never fewer than two.
        const double from = b.t - EXTRAPOLATION_FIT_S;
        auto keep = std::find_if(k.last.begin(), k.last.end(),
                                 [from](const Sample& s) { return s.t >= from; });
        if (k.last.end() - keep < 2) keep = k.last.end() - 2;
        k.last.erase(k.last.begin(), keep);
        return;
    }
    // Stopped: the stop lies where the line through the last moving fixes reaches zero, no
    // earlier than the last of them, and no further on from this still fix (where the car may
    // still creep at under a km/h) than the fitted fixes reach back from it.
    k.active = false;
    const Sample& lastMoving = k.last.back();
    const double latest = b.t + (b.t - k.last.front().t);
    const double stopT = std::clamp(zeroOfFit(k.last, false).value_or(b.t), lastMoving.t, latest);
    Sample stop;
    stop.t = stopT;
    stop.v = 0;
    stop.d = lastMoving.d + lastMoving.v / 2 * (stopT - lastMoving.t);
    // Stopped by this fix, it stands where the car stopped; still rolling there, the height is
    // followed on along the road.
    stop.altitude = stopT <= b.t ? b.altitude : altitudeAt(lastMoving, b, stop.d);
    if (!k.span.gap)
        out.push_back(result(RunKind::From100KmhToStop, k.from, stop, k.span.rateHz()));
}

} // namespace timing
