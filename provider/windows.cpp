/*
 * Assembles the built-in windows into one record that owns them through unique pointers and passes
 * to the caller on return.
 */
#include "provider/windows.h"

#include "provider/login_dialog.h"
#include "provider/register_dialog.h"
#include "provider/submit_highscore.h"
#include "provider/unlock_achievement.h"
#include "provider/welcome_dialog.h"

#include "dashboard/cloud_dashboard.h"

namespace provider {

dashboard::Windows builtInWindows() {
    dashboard::Windows windows;
    windows.halvaneCloudDashboard = std::make_unique<dashboard::halvaneCloudDashboard>();
    // The three dialogs share one slot.
    auto slot = std::make_shared<DialogSlot>();
    // Each dialog holds a share of the slot, which therefore lasts as long as any of them. Without
    // the argument, the welcome and register dialogs would each make their own.
    windows.halvaneWelcomeDialog = std::make_unique<halvaneWelcomeDialog>(slot);
    windows.halvaneLoginDialog = std::make_unique<halvaneLoginDialog>(slot);
    windows.halvaneRegisterDialog = std::make_unique<halvaneRegisterDialog>(slot);
    windows.halvaneUnlockAchievement = std::make_unique<halvaneUnlockAchievement>();
    windows.halvaneSubmitHighscore = std::make_unique<halvaneSubmitHighscore>();
    return windows;
}

} // namespace provider
