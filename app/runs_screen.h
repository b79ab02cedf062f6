// The runs screen, beside the laps screen and in the same style: a group over the main screen,
// hidden until shown, with the background, the scrolling list of this outing's runs and the
// best of each kind ever ("0-100 km/h  4.87 s  (10 Hz, +0.3 %)"), under the navigation bar
// with its title and the back button.
//
//   app::RunsScreen runs(stage, index);
//   runs.show(app::runRows(outing, bests));
#pragma once

#include "app/records_table_view.h"

#include "platform/base/liveness.h"
#include "platform/display/display.h"
#include "platform/display/stage.h"
#include "timing/runs.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// "This outing", a row per result in the order reached (or "No run yet"), then "Best ever"
// and a row per kind that has one, in the kinds' order.
std::vector<std::string> runRows(const std::vector<timing::RunResult>& outing,
                                 const std::vector<timing::RunResult>& bests);

class RunsScreen {
public:
    // Placed in root at index (1-based): over the main screen and the laps screen, under what
    // the world records and the provider put up.
    RunsScreen(platform::Stage& stage, int index);
    ~RunsScreen();
    RunsScreen(const RunsScreen&) = delete;
    RunsScreen& operator=(const RunsScreen&) = delete;

    void show(const std::vector<std::string>& rows);
    // The rows again while the screen is up (a run ended).
    void update(const std::vector<std::string>& rows);
    void hide();
    bool isShown() const { return _group->alpha() > 0; }
    const std::vector<std::string>& rows() const { return _rows; }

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
