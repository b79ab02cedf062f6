// One recorded outing as the outing tool reads it: the track file through the same readers as
// a replay, every fix with the quality gates' verdict and the distance so far, the outing's
// figures, and its laps where a circuit times them.
//
//   auto outing = tools::loadOuting("2026-12-23T10-00-00.gpx", {});
//   if (!outing) return tools::exitStatus(outing.failure());   // 2, or 1 for a track without a fix
//   for (const timing::SummarizedFix& f : outing->fixes) ...
#pragma once

#include "common/result.h"
#include "timing/outing_summary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// One lap of the outing: from one start/finish crossing to the next, on the track's clock.
struct LapSpan {
    int number = 0;
    double startS = 0, endS = 0;
    bool complete = true; // no gap in it over the crossing's limit
    bool pit = false;     // through the pits
    std::vector<double> sectorLinesS; // when it crossed each sector line, in lap order
    double timeS() const { return endS - startS; }
};

struct Outing {
    std::string path;
    std::vector<timing::SummarizedFix> fixes; // every fix of the track, in its order
    timing::Summary summary;
    std::vector<LapSpan> laps;
    std::optional<std::size_t> bestLap; // index into laps
    std::string circuitName;            // empty without a circuit
};

// User errors (a file that cannot be read, or is no track) fail with ErrorKind::Invalid, a
// track without a single fix with ErrorKind::NotFound; each message names the file.
common::Result<Outing> loadOuting(const std::string& path, const timing::GateBounds& bounds);

// The exit status of a failed command: 1 for a track without a fix, else 2.
int exitStatus(const common::Error& error);

// A lap as the pictures draw it: its kept fixes by distance along the lap, from the crossing
// that starts it (0 m, 0 s) to the one that ends it, both placed on the speed curve between
// the fixes around them.
struct LapTrace {
    std::vector<double> distanceM, timeS, speed; // speed in m/s
};
std::vector<LapTrace> lapTraces(const Outing& outing);

// The time a trace took to reach distance d along it, linear between its points; nothing
// beyond its ends.
std::optional<double> timeAtDistance(const LapTrace& trace, double d);

// The lap (1, 2, ...) and sector (1, 2, ...) a moment of the outing lies in, if any.
struct LapSector {
    int lap = 0, sector = 0;
};
std::optional<LapSector> lapSectorAt(const Outing& outing, double timeS);

} // namespace tools
