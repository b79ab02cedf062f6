// The achievement banner `halvaneUnlockAchievement`: the name of an unlocked achievement and
// its points, at the top of the screen for three seconds; the name gives way to the logo.
//
//   provider::halvaneUnlockAchievement banner;
//   banner.show("First Lap", "250", provider);   // the provider's show("unlock_achievement")
#pragma once

#include "provider/banner.h"

#include "dashboard/window_interfaces.h"

namespace provider {

class halvaneUnlockAchievement final : public dashboard::AchievementBanner, public Banner {
public:
    halvaneUnlockAchievement()
        : Banner(dashboard::S_UNLOCK_ACHIEVEMENT,
                 &dashboard::DisplaySlots::_unlockAchievementDisplayGroup,
                 "halvaneUnlockAchievement") {}
    void show(const std::string& name, const std::string& points,
              dashboard::Delegate& delegate) override {
        // Long points move the logo left as a long high score does.
        present(delegate, name, numberShown(points), logoShift(points));
    }
    void hide() override { hideBanner(); }
};

} // namespace provider
