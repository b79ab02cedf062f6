// A circuit: its name, the start/finish line, the sector lines in lap order and the shortest
// lap, read from one JSON object (the circuit file) and written back with the keys this
// version does not know kept as they were. The file's text comes from the caller; an error
// names the file and the key.
//
//   auto circuit = timing::parseCircuit(text, "ring.json");
//   if (!circuit) return fail(circuit.error());   // "ring.json: \"start_finish\": ..."
#pragma once

#include "common/result.h"
#include "platform/base/json.h"
#include "timing/fix.h"
#include "timing/geo.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace timing {

// A line across the track: its two ends.
using Line = std::array<GeoPoint, 2>;

struct Circuit {
    // A lap shorter than this is no lap unless the file says otherwise (seconds).
    static constexpr double DEFAULT_MIN_LAP_S = 10;

    std::string name;
    Line startFinish{};
    std::vector<Line> sectors{}; // in lap order; N lines give N + 1 sectors
    double minLapS = DEFAULT_MIN_LAP_S;
    // A polygon around the pit lane (optional): a lap with a fix inside it went through the pits.
    std::vector<GeoPoint> pitLane{};
    platform::Json unknown = platform::Json::object(); // keys of later versions, kept
};

// The circuit of a file's text; file names it in the error.
common::Result<Circuit> parseCircuit(std::string_view text, const std::string& file);
// The file's text of a circuit (unknown keys as they were read).
std::string formatCircuit(const Circuit& circuit);

// The first circuit whose start/finish line lies within CIRCUIT_REACH_M of the fix.
inline constexpr double CIRCUIT_REACH_M = 2000;
std::optional<std::size_t> findCircuit(const std::vector<Circuit>& circuits, const Fix& first);
// Metres from a place to the nearest point of a line.
double metresToLine(const Line& line, GeoPoint place);

} // namespace timing
