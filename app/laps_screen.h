// The laps screen, in the style of the world records screen: a group over the main screen,
// hidden until shown, with the background, the scrolling list of this outing's laps ("LAP
// TIME S1 S2 ...", times as M:SS.mmm, the best lap marked), then the theoretical best and the
// best ever on the circuit, under the navigation bar with its title and the back button.
//
//   app::LapsScreen laps(stage);
//   laps.show(app::lapRows(summary, bestEverS));
#pragma once

#include "app/records_table_view.h"

#include "platform/base/liveness.h"
#include "platform/display/display.h"
#include "platform/display/stage.h"
#include "timing/lap_timer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// The rows of the list: a heading, one row per lap ("2*" marks the best, "P" a lap through
// the pits, "?" one with a gap), then the theoretical best and the best ever.
std::vector<std::string> lapRows(const timing::LapSummary& summary, std::size_t sectorLines,
                                 double bestEverS);

class LapsScreen {
public:
    // Placed in root at index (1-based), so that it lies over the main screen and under what
    // the world records and the provider put up.
    LapsScreen(platform::Stage& stage, int index);
    ~LapsScreen();
    LapsScreen(const LapsScreen&) = delete;
    LapsScreen& operator=(const LapsScreen&) = delete;

    void show(const std::vector<std::string>& rows);
    // The rows again while the screen is up (a lap ended).
    void update(const std::vector<std::string>& rows);
    void hide();
    // The RUNS button at the navigation bar's right: the runs screen.
    std::function<void()> onRuns;
    bool isShown() const { return _group->alpha() > 0; }
    const std::vector<std::string>& rows() const { return _rows; }
    platform::Group& group() const { return *_group; }

private:
    void _fillList(const std::vector<std::string>& rows);

    platform::Stage& _stage;
    std::shared_ptr<tableView> _tableView;
    std::shared_ptr<platform::Group> _group;
    std::shared_ptr<platform::Group> _listContainer;
    std::shared_ptr<List> _list;
    std::vector<std::string> _rows;
    platform::Liveness _liveness;
};

} // namespace app
