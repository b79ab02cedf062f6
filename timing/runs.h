// Performance runs found in a stream of fixes: 0-100 km/h, 0-200 km/h, 0-60 mph, the eighth and
// quarter mile from a standstill, 100-200 km/h rolling, and braking from 100 km/h to a stop.
// Feed every fix in time order; a run's results come out when the run is over.
//
//   timing::RunDetector runs;
//   for (const auto& f : fixes) for (const auto& r : runs.feed(f)) show(r);
//   for (const auto& r : runs.finish()) show(r);
#pragma once

#include "timing/fix.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace timing {

enum class RunKind {
    ZeroTo100Kmh,
    ZeroTo200Kmh,
    From100To200Kmh,
    ZeroTo60Mph,
    EighthMile,
    QuarterMile,
    From100KmhToStop,
};

inline constexpr std::array<RunKind, 7> RUN_KINDS = {
    RunKind::ZeroTo100Kmh, RunKind::ZeroTo200Kmh, RunKind::From100To200Kmh,  RunKind::ZeroTo60Mph,
    RunKind::EighthMile,   RunKind::QuarterMile,  RunKind::From100KmhToStop,
};

// "0-100 km/h", "0-200 km/h", "100-200 km/h", "0-60 mph", "1/8 mile", "1/4 mile", "100-0 km/h".
std::string_view runKindName(RunKind kind);
std::optional<RunKind> runKindFromName(std::string_view name);

inline constexpr double METRES_PER_SECOND_PER_KMH = 1.0 / 3.6;
inline constexpr double SIXTY_MPH = 26.8224;      // m/s: 60 international miles an hour
inline constexpr double EIGHTH_MILE_M = 201.168;  // an eighth of the international mile
inline constexpr double QUARTER_MILE_M = 402.336; // a quarter of it
inline constexpr double ROLLOUT_FOOT_M = 0.3048;  // a drag strip's rollout: one foot

// Below this speed the car stands still: a receiver at rest reports a few tenths of a km/h.
inline constexpr double STANDSTILL_KMH = 1.0;
// A standstill this long (or from the track's first fix) makes the next acceleration a start.
inline constexpr double STANDSTILL_S = 1.0;
// A run from a standstill ends when the speed falls this far below its highest: the driver lifted.
inline constexpr double END_DROP_KMH = 5.0;
// A stop before this speed was a creep at the line (or noise at rest): the standstill still holds.
inline constexpr double CREEP_KMH = 5.0;
// The start (and the stop) lies on a line fitted to the moving fixes of this long after it
// (before it): a second of fixes averages the receiver's speed noise (0.1 m/s of it moves a
// start by about 0.01 s at 10 Hz), and a launch or a stop is still nearly straight over it.
// Never fewer than two fixes.
inline constexpr double EXTRAPOLATION_FIT_S = 1.0;
// An interval longer than this many of the receiver's intervals...
inline constexpr double GAP_INTERVALS = 2.5;
// ...and longer than this is a gap: a run across it is not reported (a 25 Hz receiver that
// drops a few fixes has not lost the run).
inline constexpr double GAP_MIN_S = 0.5;
// The receiver's interval is the median of this many last intervals: a gap or two does not
// move it, and a change of rate is taken within about a second at 10 Hz.
inline constexpr int RATE_WINDOW = 15;
// A result timed at under this rate is flagged: its crossings are interpolated over long intervals.
inline constexpr double LOW_RATE_HZ = 5.0;
// Fixes' times are rounded (a track file keeps milliseconds): a 5 Hz receiver may time at 4.99 Hz.
inline constexpr double RATE_ROUNDING = 0.01;
// A result on a slope steeper than this (percent, up or down) is flagged: gravity helped or hindered.
inline constexpr double STEEP_PCT = 1.0;

struct RunOptions {
    // Timing from a standstill begins once the car has covered this much (ROLLOUT_FOOT_M for a
    // drag strip's timing); 0 times from the start itself.
    double rolloutM = 0;
};

struct RunResult {
    RunKind kind{};
    double startS = ABSENT;    // the fixes' clock: where timing began
    double endS = ABSENT;      // where the mark was reached, or the car stopped
    double timeS = ABSENT;     // endS - startS
    double distanceM = ABSENT; // covered between them (a distance mark: the mark itself)
    double trapKmh = ABSENT;   // the speed at a distance mark; absent for the other kinds
    double rateHz = ABSENT;    // the receiver's, over the run
    double heightM =
        ABSENT; // gained between start and end (lost: negative); absent without altitude
    double slopePct = ABSENT; // heightM over distanceM, in percent
    bool lowRate = false;     // rateHz under LOW_RATE_HZ (less its rounding)
    bool steep = false;       // |slopePct| over STEEP_PCT

    bool flagged() const { return lowRate || steep; }
};

class RunDetector {
public:
    explicit RunDetector(RunOptions options = {});

    // The results of the runs this fix ends, in the order their marks were reached. A fix
    // without a time or a speed, or not later than the one before, is passed over.
    [[nodiscard]] std::vector<RunResult> feed(const Fix& fix);
    // The end of the stream: a run from a standstill still going gives what it reached; a
    // rolling run or a braking not yet over gives nothing.
    [[nodiscard]] std::vector<RunResult> finish();

    // One fix as the detector holds it: d is the distance integrated from the stream's first fix.
    struct Sample {
        double t = 0, v = 0, d = 0, altitude = ABSENT;
    };

private:
    // What every run keeps of the receiver over its span: where it began, intervals, gaps.
    struct Span {
        double firstT = 0, lastT = 0;
        int intervals = 0;
        bool gap = false;
        void begin(const Sample& a, const Sample& b, bool gapNow);
        void add(const Sample& b, bool gapNow);
        double rateHz() const;
    };
    // From a standstill: the start found from the first moving fixes, then each mark once.
    struct Launch {
        bool active = false;
        bool started = false;         // the start has been extrapolated
        std::vector<Sample> opening;  // the last still fix, then the first moving fixes
        Sample zero;                  // where the speed reached zero
        std::optional<Sample> origin; // where timing begins: zero, or the end of the rollout
        double maxV = 0;
        Span span;
        std::vector<RunResult> results;
    };
    struct Rolling {
        bool active = false;
        Sample from;
        Span span;
    };
    struct Braking {
        bool active = false;
        Sample from;
        double minV = 0;
        std::vector<Sample> last; // the latest moving fixes, for the stop's extrapolation
        Span span;
    };

    bool isGap(double dt) const;
    void noteInterval(double dt);
    void stepLaunch(const Sample& a, const Sample& b, bool gap, std::vector<RunResult>& out);
    void beginLaunch(const Sample& still, const Sample& moving, bool gap);
    void extrapolateStart();
    void timeLaunch(const Sample& a, const Sample& b, double untilT);
    void endLaunch(std::vector<RunResult>& out);
    void stepRolling(const Sample& a, const Sample& b, bool gap, std::vector<RunResult>& out);
    void stepBraking(const Sample& a, const Sample& b, bool gap, std::vector<RunResult>& out);

    RunOptions _options;
    bool _havePrevious = false;
    Sample _previous;
    std::array<double, RATE_WINDOW> _intervals{};
    std::size_t _nextInterval = 0;
    int _intervalCount = 0;
    // The standstill: the current streak of still fixes, and whether a start may follow.
    bool _stillStreak = false;
    double _stillSince = 0;
    bool _stillFromFirstFix = false;
    bool _standstill = false;
    Launch _launch;
    Rolling _rolling;
    Braking _braking;
};

} // namespace timing
