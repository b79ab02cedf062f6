// The laps screen, a list screen: this outing's laps ("LAP TIME S1 S2 ...", times as M:SS.mmm,
// the best lap marked), then the theoretical best and the best ever on the circuit, with the
// RUNS button at the navigation bar's right.
//
//   app::LapsScreen laps(stage, index);
//   laps.show(app::lapRows(summary, sectorLines, bestEverS));
#pragma once

#include "app/list_screen.h"

#include "platform/base/liveness.h"
#include "platform/display/stage.h"
#include "timing/lap_timer.h"

#include <functional>
#include <string>
#include <vector>

namespace app {

// The rows of the list: a heading, one row per lap ("2*" marks the best, "P" a lap through
// the pits, "?" one with a gap), then the theoretical best and the best ever.
std::vector<std::string> lapRows(const timing::LapSummary& summary, std::size_t sectorLines,
                                 double bestEverS);

class LapsScreen : public ListScreen {
public:
    // Placed in root at index (1-based), so that it lies over the main screen and under what
    // the world records and the provider put up.
    LapsScreen(platform::Stage& stage, int index);

    // The RUNS button at the navigation bar's right: the runs screen.
    std::function<void()> onRuns;

private:
    platform::Liveness _liveness;
};

} // namespace app
