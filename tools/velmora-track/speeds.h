// The summary's section of an outing's own figures: fixes, rate, duration, distance, the top
// speed as the records have it, the raw maximum, the windowed speeds and the fixes the gates
// left out; as keys of the summary's JSON object and as lines of its text.
//
//   velmora_track::addSpeedKeys(summary.figures, json);   // "rate_hz", "top_speed_kmh", ...
//   text += velmora_track::speedsText(summary.figures);
#pragma once

#include "timing/outing_summary.h"

#include <nlohmann/json.hpp>

#include <string>

namespace velmora_track {

// Speeds in km/h and times in seconds, unrounded; what the outing cannot give is null.
void addSpeedKeys(const timing::Summary& figures, nlohmann::ordered_json& out);
std::string speedsText(const timing::Summary& figures);

} // namespace velmora_track
