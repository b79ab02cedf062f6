// What the provider's screens, dialogs and banners may do with it: the one delegate interface
// that the provider implements and hands to every window it shows. A window reads the theme,
// the device tests, the platform, the caches, the section on screen and the display slots
// through read-only views, and changes the provider only through the calls below: it sets the
// section, shows or hides the overlay `_bg`, takes its display slot or gives it back, and calls
// the show operations and `leaderboards().getScores`.
//
//   void show(dashboard::Delegate& d) {
//       d.setSection(dashboard::S_NEWS);
//       auto group = d.takeSlot(&dashboard::DisplaySlots::_newsDisplayGroup);
//       d.showOverlay();
//       for (const auto& item : dashboard::recordsOf(d.cache()._newsCache)) ...
//   }
#pragma once

#include "dashboard/cache.h"
#include "dashboard/theme.h"

#include "platform/base/json.h"
#include "platform/display/display.h"
#include "platform/display/runtime.h"

#include <memory>
#include <optional>
#include <string>

namespace dashboard {

// The helper module's device tests (`_cloudHelper`), on the content area of the stage.
class CloudHelper {
public:
    virtual ~CloudHelper() = default;
    // Content width greater than content height.
    virtual bool isOrientationLandscape() const = 0;
    // Content width less than content height (a square is neither).
    virtual bool isOrientationPortrait() const = 0;
    // The screen measures 640 x 1136 or 1136 x 640 pixels.
    virtual bool isIphone5() const = 0;
    // Within the target's content bounds on screen, edges included.
    virtual bool isPointInside(const platform::DisplayObject& target, double x, double y) const = 0;
};

// The provider client's leaderboards as the screens use them.
class LeaderboardScores {
public:
    virtual ~LeaderboardScores() = default;
    // The answer reaches the cache as a "leaderboardDetails" update.
    virtual void getScores(const std::string& leaderboardId) = 0;
};

// One display group per window, each made and replaced by its owner through takeSlot.
struct DisplaySlots {
    std::shared_ptr<platform::Group> _dashboardDisplayGroup{};
    std::shared_ptr<platform::Group> _achievementsDisplayGroup{};
    std::shared_ptr<platform::Group> _leaderboardsDisplayGroup{};
    std::shared_ptr<platform::Group> _leaderboardDetailsDisplayGroup{};
    std::shared_ptr<platform::Group> _friendsDisplayGroup{};
    std::shared_ptr<platform::Group> _newsDisplayGroup{};
    std::shared_ptr<platform::Group> _loginDisplayGroup{}; // shared by the three dialogs
    std::shared_ptr<platform::Group> _unlockAchievementDisplayGroup{};
    std::shared_ptr<platform::Group> _highScoreDisplayGroup{};
    std::shared_ptr<platform::Group> _friendsDeleteDisplayGroup{};
};
// A window's slot, named by its member: &DisplaySlots::_newsDisplayGroup.
using Slot = std::shared_ptr<platform::Group> DisplaySlots::*;

class Delegate {
public:
    virtual ~Delegate() = default;

    // ---- what a window reads
    virtual const Theme& conf() const = 0;
    virtual const CloudHelper& cloudHelper() const = 0;
    // The loop, stage, native UI, HTTP client (the remote image loader) and files.
    virtual platform::Runtime& runtime() const = 0;
    // The cache record `_cache` as the provider holds it in memory.
    virtual const CacheRecord& cache() const = 0;
    // `_currentSection`: the section number of the window up, 0 for none.
    virtual int currentSection() const = 0;
    // The section of the window drawn under the banners: the last section set that is not a
    // banner's, so a window keeps its touches while a banner passes over it.
    virtual int windowSection() const = 0;
    // `visible`: a window of the provider is up.
    virtual bool isVisible() const = 0;
    virtual const DisplaySlots& slots() const = 0;
    // The welcome dialog offers a Facebook login.
    virtual bool usesFacebook() const = 0;

    // ---- what a window changes
    // `_currentSection` = section, and `visible` = whether it is a window (not 0); a section
    // that is not a banner's is also the window section.
    virtual void setSection(int section) = 0;
    // The overlay `_bg` in front of the app's screens, with the provider's windows above it in
    // the order they stood, so that it dims the app and takes every touch meant for it.
    virtual void showOverlay() = 0;
    virtual void hideOverlay() = 0;
    // Removes the group that slot holds from the screen and puts a new, empty one on top of the
    // stage in its place. Null without a stage.
    virtual std::shared_ptr<platform::Group> takeSlot(Slot slot) = 0;
    // Removes the group that slot holds from the screen and empties the slot.
    virtual void giveBackSlot(Slot slot) = 0;
    // `_currentLeaderboard`: the position (from 1) of the board whose scores are shown.
    virtual void setCurrentLeaderboard(int index) = 0;
    // `_friendToDelete`: the friend whose delete button was released, for the popup.
    virtual void setFriendToDelete(const std::string& friendId) = 0;
    // `_pass` and `_user`: the password and the e-mail typed into the account dialogs.
    virtual void setTypedPassword(const std::string& password) = 0;
    virtual void setTypedEmail(const std::string& email) = 0;
    virtual LeaderboardScores& leaderboards() = 0;

    // The show operations. A list given as data is a placeholder that the provider replaces
    // by the cached list where the cache file has one.
    virtual void showDashboard() = 0;
    virtual void showAchievements(std::optional<platform::Json> data = std::nullopt) = 0;
    virtual void showLeaderboards(std::optional<platform::Json> data = std::nullopt) = 0;
    // index: a position (from 1) in `_cache._leaderboardsCache`; extra is passed on unchanged.
    virtual void showLeaderboardDetails(int index, platform::Json extra = nullptr) = 0;
    virtual void showFriends(std::optional<platform::Json> data = std::nullopt) = 0;
    virtual void showNews() = 0;
    virtual void showWelcomeDialog() = 0;
    virtual void showLoginDialog() = 0;
    virtual void showRegisterDialog() = 0;
    // Asks whether to remove the friend set by setFriendToDelete.
    virtual void showFriendDeletePopup() = 0;

    // The sign-in steps of the account dialogs.
    virtual void facebookLogin() = 0;
    virtual void authenticateUser(const std::string& email, const std::string& password) = 0;
    // The register dialog's request (`cc.registerUser`); its answer leads to a login.
    virtual void registerUser(const std::string& displayName, const std::string& firstName,
                              const std::string& lastName, const std::string& email,
                              const std::string& password) = 0;
};

} // namespace dashboard
