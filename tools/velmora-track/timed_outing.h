// An outing timed for the pictures and exports: every fix with the quality gates' verdict and
// the distance so far, the outing's figures, and its laps where a circuit times them (over
// every fix, as a live run times them). The laps as traces by distance, for the pictures.
//
//   velmora_track::TimedOuting timed = velmora_track::timeOuting(path, fixes, circuit, bounds);
//   for (const velmora_track::LapTrace& t : velmora_track::lapTraces(timed)) ...
#pragma once

#include "timing/circuit.h"
#include "timing/fix.h"
#include "timing/lap_timer.h"
#include "timing/outing_summary.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora_track {

struct TimedOuting {
    std::string path;
    std::string circuitName;                  // empty without a circuit
    std::vector<timing::SummarizedFix> fixes; // every fix of the track, in its order
    timing::Summary summary;
    timing::LapSummary laps; // none without a circuit
    // The best lap, if there is one.
    const timing::Lap* bestLap() const;
};

TimedOuting timeOuting(std::string path, const std::vector<timing::Fix>& fixes,
                       const std::optional<timing::Circuit>& circuit,
                       const timing::GateBounds& bounds);

// A lap by distance along it: its kept fixes, from the crossing that starts it (0 m, 0 s) to
// the one that ends it, both placed on the speed curve between the fixes around them.
struct LapTrace {
    std::vector<double> distanceM, timeS, speed; // speed in m/s
};
// One per lap, in the laps' order.
std::vector<LapTrace> lapTraces(const TimedOuting& outing);

// The time a trace took to reach distance d along it, linear between its points; nothing
// beyond its ends.
std::optional<double> timeAtDistance(const LapTrace& trace, double d);

// The lap (1, 2, ...) and sector (1, 2, ...) a moment of the outing lies in, if any.
struct LapSector {
    int lap = 0, sector = 0;
};
std::optional<LapSector> lapSectorAt(const timing::LapSummary& laps, double timeS);

} // namespace velmora_track
