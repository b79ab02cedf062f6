// `velmora-track summary`: an outing's laps, timed by the timing library as a live run times
// them, as text or as one JSON object. The object is built by sections, each adding its keys,
// so that more results (runs, speeds) are more sections.
//
//   velmora_track::Summary s = velmora_track::summarize(outing);
//   std::cout << velmora_track::summaryJson(s).dump(1, '\t') << "\n";
#pragma once

#include "tools/velmora-track/outing.h"

#include "timing/lap_timer.h"
#include "timing/outing_summary.h"
#include "timing/runs.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora_track {

struct Summary {
    const Outing* outing = nullptr;
    timing::LapSummary laps;             // empty without a circuit
    std::vector<timing::RunResult> runs; // in the order their marks were reached
    timing::Summary figures; // the outing's own figures, the windowed speeds over the gates
};

Summary summarize(const Outing& outing, const timing::GateBounds& bounds = {});

// {"circuit": ..., "laps": [...], "best_lap_s": ..., "theoretical_best_s": ...}; a time that
// is not known is null.
nlohmann::ordered_json summaryJson(const Summary& summary);
// The laps' section of the object.
void addLapKeys(const Summary& summary, nlohmann::ordered_json& out);

// The runs' section: "runs", a list of {"kind", "time_s", "distance_m", "trap_kmh", "rate_hz",
// "slope_pct"} (seconds, metres, km/h, unrounded; null where a key does not apply).
void addRunKeys(const Summary& summary, nlohmann::ordered_json& out);

// The same as lines for a reader: a table of the laps, then the best and the theoretical best,
// then the runs.
std::string summaryText(const Summary& summary);

} // namespace velmora_track
