// Performance runs as the runs screen, the track log and the outing tool write them: a row
// "0-100 km/h  4.87 s  (10 Hz, +0.3 %)" with a "!" beside the time of a flagged result, the
// trap speed of a distance mark and the distance of a braking between them; a waypoint's name
// "0-100 km/h 4.87 s".
//
//   row.setText(timing::runRowText(result));
#pragma once

#include "timing/runs.h"

#include <string>

namespace timing {

// Seconds with two decimals ("4.87 s"); "-.-- s" for a time that is not finite.
std::string runTimeText(double seconds);
std::string runRowText(const RunResult& run);
std::string runWaypointName(const RunResult& run);

} // namespace timing
