// What a run tells the app about lap timing: the circuit named on the command line, else the
// folders whose circuit files are searched at the first fix, and where the best laps are kept.
// Without a circuit and without folders there is no lap timing at all.
//
//   app::LapOptions laps{.circuitDirs = timing::circuitDirectories(dataDir, resourceDir),
//                        .bestStorePath = dataDir + "/best-laps.json"};
#pragma once

#include "timing/circuit.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

struct LapOptions {
    std::optional<timing::Circuit> circuit{}; // `--circuit FILE`, read by the shell
    std::string circuitPath{};
    std::vector<std::string> circuitDirs{};
    std::string bestStorePath{}; // empty: no best ever is kept
    bool enabled() const { return circuit || !circuitDirs.empty(); }
};

} // namespace app
