// An outing written out for other programs: CSV with a header row and one row per fix (time,
// position, speed and its error in km/h, lap, sector, distance, and what the gates made of
// it), or a clean GPX 1.1 track of the fixes the quality gates kept.
//
//   std::string csv = velmora_track::outingCsv(outing);
//   std::string gpx = velmora_track::outingGpx(outing);
#pragma once

#include "tools/velmora-track/timed_outing.h"

#include <string>

namespace velmora_track {

inline constexpr const char* CSV_HEADER =
    "time,latitude,longitude,speed_kmh,speed_error_kmh,lap,sector,distance_m,excluded";

// Absent values are empty fields; lap and sector are empty outside the laps; excluded is
// empty for a kept fix, else "accuracy" or "jump".
std::string outingCsv(const TimedOuting& outing);
// The kept fixes that hold a position (GPX has no point without one), with their own speed.
std::string outingGpx(const TimedOuting& outing);

} // namespace velmora_track
