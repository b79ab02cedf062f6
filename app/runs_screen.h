// The runs screen, a list screen beside the laps screen: this outing's runs and the best of
// each kind ever ("0-100 km/h  4.87 s  (10 Hz, +0.3 %)").
//
//   app::RunsScreen runs(stage, index);
//   runs.show(app::runRows(outing, bests));
#pragma once

#include "app/list_screen.h"

#include "platform/display/stage.h"
#include "timing/runs.h"

#include <string>
#include <vector>

namespace app {

// "This outing", a row per result in the order reached (or "No run yet"), then "Best ever"
// and a row per kind that has one, in the kinds' order.
std::vector<std::string> runRows(const std::vector<timing::RunResult>& outing,
                                 const std::vector<timing::RunResult>& bests);

class RunsScreen : public ListScreen {
public:
    // Placed in root at index (1-based): over the main screen and the laps screen, under what
    // the world records and the provider put up. Laid out on the background's width, as the
    // laps screen is, whichever the orientation when it is first shown.
    RunsScreen(platform::Stage& stage, int index);
};

} // namespace app
