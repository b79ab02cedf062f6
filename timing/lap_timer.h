// Lap timing over a stream of fixes: each segment between two fixes that crosses the
// start/finish line or a sector line gives a crossing, timed by linear interpolation along the
// segment; laps run from one start/finish crossing to the next in the direction of the first;
// sector times, the pits and gaps are marked; a live delta against a reference lap. finish()
// gives every lap with the best and the theoretical best.
//
//   timing::LapTimer timer(circuit, bestEver);       // bestEver: a ReferenceLap or nothing
//   if (auto lap = timer.feed(fix)) showLap(*lap);    // the lap that fix ended
//   band(timer.live());  ...  timing::LapSummary all = timer.finish();
#pragma once

#include "timing/circuit.h"
#include "timing/fix.h"
#include "timing/geo.h"
#include "timing/reference_path.h"

#include <memory>
#include <optional>
#include <vector>

namespace timing {

// Two fixes further apart than this (seconds) never make a crossing: the receiver lost its
// place, and where the car went meanwhile is unknown; their lap is incomplete.
inline constexpr double MAX_GAP_S = 5;
// Slower than this (m/s, walking pace: no car on the track goes so slow) for STOP_S or longer
// is a stop, which on a circuit is the pits.
inline constexpr double STOP_SPEED = 1;
inline constexpr double STOP_S = 5;

struct Lap {
    int number = 0;              // 1 for the first
    double startS = 0, endS = 0; // the crossings, on the fixes' clock
    double timeS = 0;
    std::vector<double> sectorsS{}; // one per sector; NaN where a sector line was not crossed
    bool complete = true;           // false when a gap over MAX_GAP_S lies in it
    bool pit = false;               // a stop, or a fix in the circuit's pit lane
    GeoPoint end{};                 // where it crossed the start/finish line
};

// A lap to time against, as the best-ever store keeps it: each fix's time since the lap's
// start and its place, from the start/finish crossing to the next.
struct ReferenceLap {
    struct Point {
        double lapS = 0;
        GeoPoint at{};
    };
    double timeS = 0;
    std::vector<double> sectorsS{};
    std::vector<Point> points{};
};

struct LapSummary {
    std::vector<Lap> laps{};
    // The fastest complete lap outside the pits, and the sum of such laps' best sectors; NaN
    // without one.
    double bestLapS = ABSENT;
    int bestLap = 0;
    std::vector<double> bestSectorsS{};
    double theoreticalBestS = ABSENT;
};

// What the lap band shows after each fix.
struct LiveTiming {
    bool inLap = false;   // a lap is running (after the first crossing)
    int lap = 0;          // its number
    double lapS = ABSENT; // its time so far, at the last fix
    double lastLapS = ABSENT;
    double deltaS = ABSENT; // ahead (negative) or behind the reference here; NaN without one
};

// The summary of a list of laps with sectorCount sector lines.
LapSummary summarize(std::vector<Lap> laps, std::size_t sectorLines);

class LapTimer {
public:
    explicit LapTimer(Circuit circuit, std::optional<ReferenceLap> bestEver = std::nullopt);
    ~LapTimer();
    LapTimer(LapTimer&&) noexcept;
    LapTimer& operator=(LapTimer&&) noexcept;

    // The lap this fix ended, if it ended one. Fixes without a time or a place are skipped,
    // and so is a fix not after the one before.
    std::optional<Lap> feed(const Fix& fix);
    const LiveTiming& live() const { return _live; }
    const std::vector<Lap>& laps() const { return _laps; }
    const Circuit& circuit() const { return _circuit; }
    // The fastest lap to time against so far (the best ever, or this outing's when faster).
    const std::optional<ReferenceLap>& reference() const { return _referenceLap; }
    // Every lap, the best and the theoretical best; the part after the last crossing is no lap.
    LapSummary finish() const;

private:
    struct Crossing {
        double timeS;
        PlanePoint at;
        int direction; // +1 or -1: the side it went to
    };
    struct State;
    std::optional<Crossing> cross(std::size_t line, PlanePoint p, PlanePoint q, double tp,
                                  double tq) const;
    std::optional<Lap> startFinish(const Crossing& c);
    void startLap(const Crossing& c);
    void useAsReference(const Lap& lap);
    bool inPitLane(PlanePoint p) const;

    Circuit _circuit;
    LocalPlane _plane;
    std::vector<std::array<PlanePoint, 2>> _lines; // start/finish, then the sectors
    std::vector<PlanePoint> _pitLane;
    std::vector<Lap> _laps;
    LiveTiming _live;
    std::optional<ReferenceLap> _referenceLap;
    std::unique_ptr<ReferencePath> _reference;
    std::unique_ptr<State> _s;
};

} // namespace timing
