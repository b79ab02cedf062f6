/*
 * Builds the text rows for runs and gives the list screen its name, title and layout.
 */
#include "app/runs_screen.h"

#include "timing/run_text.h"

namespace app {

std::vector<std::string> runRows(const std::vector<timing::RunResult>& outing,
                                 const std::vector<timing::RunResult>& bests) {
    std::vector<std::string> rows = {"This outing"};
    for (const auto& r : outing)
        rows.push_back(timing::runRowText(r));
    // Only the outing has a placeholder; without bests their heading is dropped too, so two empty
    // lists give two rows.
    if (outing.empty()) rows.push_back("No run yet");
    if (!bests.empty()) rows.push_back("Best ever");
    for (const auto& r : bests)
        rows.push_back(timing::runRowText(r));
    return rows;
}

RunsScreen::RunsScreen(platform::Stage& stage, int index)
    : ListScreen(stage, index,
                 {.name = "runs", .title = " Runs", .fontSize = 10, .barOnBackground = true}) {}

} // namespace app
