// Where circuits come from: the circuit files (*.json) of the data folder's circuits/ and of
// the installed ones, read for the app and the outing tool (the timing itself reads nothing),
// and the search for the first circuit whose start/finish line lies near a first fix.
//
//   auto dirs = timing::circuitDirectories(places.dataDir, places.resourceDir);
//   auto found = timing::searchCircuits(dirs, firstFix);   // found.circuit, found.path
#pragma once

#include "common/result.h"
#include "timing/circuit.h"
#include "timing/fix.h"

#include <optional>
#include <string>
#include <vector>

namespace timing {

// Far above any circuit file (a few hundred bytes); a larger file is not one.
inline constexpr std::size_t MAX_CIRCUIT_FILE_BYTES = 1 << 20;

// DATA/circuits, then RESOURCES/circuits (the installed ones); a place that is empty is left out.
std::vector<std::string> circuitDirectories(const std::string& dataDir,
                                            const std::string& resourceDir);
// One circuit file; the error names it.
common::Result<Circuit> readCircuitFile(const std::string& path);

struct CircuitSearch {
    std::optional<Circuit> circuit;
    std::string path;                  // its file
    std::vector<std::string> problems; // the files that could not be read, with why
};
// The circuit files of dirs in name order, directory by directory: the first whose line lies
// within CIRCUIT_REACH_M of first. A bad file is passed over and told in problems.
CircuitSearch searchCircuits(const std::vector<std::string>& dirs, const Fix& first);

} // namespace timing
