// The achievements screen `halvaneCloudAchievements`: the game's achievements with name,
// description and points in the list screen frame, all drawn alike whether or not the user
// has earned them.
//
//   dashboard::halvaneCloudAchievements achievements;
//   achievements.show(provider._cache._achievementsCache, provider);
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

namespace dashboard {

class halvaneCloudAchievements final : public ListWindow {
public:
    // Where the points' mark begins in a row: further left in portrait's narrower list, so far
    // that nine-digit points ("123,456,789") stand whole inside the row there too.
    static constexpr double MARK_LEFT_LANDSCAPE = 170;
    static constexpr double MARK_LEFT_PORTRAIT = MARK_LEFT_LANDSCAPE - 60;

    void show(const platform::Json& list, Delegate& delegate) override;
    void hide() override { _frame.hide(); }

    const ListScreen& frame() const { return _frame; }

private:
    ListScreen _frame;
};

} // namespace dashboard
