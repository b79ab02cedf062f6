// The leaderboards list `halvaneCloudLeaderboards`: the game's leaderboards by name in the
// list screen frame. Every time the list draws a leaderboard's row it asks the back end for
// that board's scores, so that the scores screen finds them in the provider's cache; a
// release on a row opens the scores screen with a forward slide.
//
//   dashboard::halvaneCloudLeaderboards boards;
//   boards.show(provider._cache._leaderboardsCache, provider); // the provider's showLeaderboards
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

namespace dashboard {

class halvaneCloudLeaderboards final : public ListWindow {
public:
    void show(const platform::Json& list, Delegate& delegate) override;
    void hide() override { _frame.hide(); }

    const ListScreen& frame() const { return _frame; }

private:
    void onRowEvent(const platform::RowEvent& e);

    ListScreen _frame;
};

} // namespace dashboard
