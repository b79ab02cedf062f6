// One recorded outing as velmora-track reads it: the track file through the replay's readers
// (NMEA or GPX, by its first character), its points as the timing library's fixes, and the
// circuit it was driven on, named or searched for as a run does.
//
//   auto outing = velmora_track::readOuting(path, circuitOption, places);
//   if (!outing) { std::cerr << outing.error(); return outing.kind() == NotFound ... }
#pragma once

#include "common/result.h"
#include "platform/base/location/track.h"
#include "timing/circuit.h"
#include "timing/fix.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora_track {

// Why an outing cannot be read: the user's file or circuit (exit 2), or a track without a fix
// (exit 1).
enum class OutingError { BadInput, NoFix };

struct Outing {
    std::string path;
    std::vector<timing::Fix> fixes;
    std::optional<timing::Circuit> circuit;
    std::string circuitPath;           // its file
    std::vector<std::string> problems; // circuit files passed over in the search, with why
};

struct OutingFailure {
    OutingError kind;
    std::string message; // names the file
};

// circuitFile: `--circuit`; else the circuits of circuitDirs are searched.
std::variant<Outing, OutingFailure> readOuting(const std::string& path,
                                               const std::optional<std::string>& circuitFile,
                                               const std::vector<std::string>& circuitDirs);

} // namespace velmora_track
