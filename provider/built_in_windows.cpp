/*
 * Builds a set of window objects for the registry: one new object for each screen, dialog and
 * banner named here, owned by the dashboard::Windows it returns. Each call makes a separate set,
 * and with it a separate slot for the dialogs. A window not set here keeps whatever a default
 * dashboard::Windows holds for it.
 */
#include "provider/built_in_windows.h"

#include "provider/login_dialog.h"
#include "provider/register_dialog.h"
#include "provider/submit_highscore.h"
#include "provider/unlock_achievement.h"
#include "provider/welcome_dialog.h"

#include "dashboard/cloud_achievements.h"
#include "dashboard/cloud_dashboard.h"
#include "dashboard/cloud_friends.h"
#include "dashboard/cloud_leaderboard_details.h"
#include "dashboard/cloud_leaderboards.h"
#include "dashboard/news.h"

namespace provider {

dashboard::Windows builtInWindows() {
    dashboard::Windows windows;
    windows.halvaneCloudDashboard = std::make_unique<dashboard::halvaneCloudDashboard>();
    // The three dialogs share one slot.
    auto slot = std::make_shared<DialogSlot>();
    // Pass the same slot to these three; a dialog made with a slot of its own would no longer
    // share state with the other two.
    windows.halvaneWelcomeDialog = std::make_unique<halvaneWelcomeDialog>(slot);
    windows.halvaneLoginDialog = std::make_unique<halvaneLoginDialog>(slot);
    windows.halvaneRegisterDialog = std::make_unique<halvaneRegisterDialog>(slot);
    windows.halvaneUnlockAchievement = std::make_unique<halvaneUnlockAchievement>();
    windows.halvaneSubmitHighscore = std::make_unique<halvaneSubmitHighscore>();
    windows.halvaneCloudLeaderboards = std::make_unique<dashboard::halvaneCloudLeaderboards>();
    windows.halvaneCloudLeaderboardDetails =
        std::make_unique<dashboard::halvaneCloudLeaderboardDetails>();
    windows.halvaneCloudAchievements = std::make_unique<dashboard::halvaneCloudAchievements>();
    windows.halvaneCloudFriends = std::make_unique<dashboard::halvaneCloudFriends>();
    windows.halvaneNews = std::make_unique<dashboard::halvaneNews>();
    return windows;
}

} // namespace provider
