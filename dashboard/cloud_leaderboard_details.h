// The scores screen `halvaneCloudLeaderboardDetails`: the cached scores of one leaderboard
// (user name and value, in the order the back end gave them) in the list screen frame, with
// the board's name as its title. The logo button, the section icon and the title go back to
// the leaderboards list.
//
//   dashboard::halvaneCloudLeaderboardDetails scores;
//   scores.show(2, nullptr, provider); // the provider's showLeaderboardDetails(2)
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

namespace dashboard {

class halvaneCloudLeaderboardDetails final : public DetailsWindow {
public:
    // index: the board's position (from 1) in the provider's `_leaderboardsCache`; extra is
    // not read.
    void show(int index, const platform::Json& extra, Delegate& delegate) override;
    void hide() override { _frame.hide(); }

    const ListScreen& frame() const { return _frame; }

private:
    ListScreen _frame;
};

} // namespace dashboard
