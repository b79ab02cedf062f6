// What a run tells the app about performance runs: whether they are timed, where the best of
// each kind is kept, and the detector's options (a drag strip's rollout).
//
//   app::RunTimingOptions runs{.enabled = true, .bestStorePath = dataDir + "/best-runs.json"};
#pragma once

#include "timing/runs.h"

#include <string>

namespace app {

struct RunTimingOptions {
    bool enabled = false;        // the shell's runs have it; a bare app has no run timing
    std::string bestStorePath{}; // empty: no best ever is kept
    timing::RunOptions detector{};
};

} // namespace app
