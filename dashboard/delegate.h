// What the provider's screens, dialogs and banners reach it through: the one delegate
// interface that the provider implements and hands to every window it shows. Through it a
// window reads the theme, the device tests, the caches and the platform, fills its display
// slot, shows or hides the overlay `_bg`, sets `_currentSection` and `visible`, and calls the
// show operations and `leaderboards().getScores`.
//
//   void show(dashboard::Delegate& d) {
//       d._currentSection = dashboard::S_NEWS;
//       d.visible = true;
//       if (d._newsDisplayGroup) d._newsDisplayGroup->removeSelf();
//       d._newsDisplayGroup = d.runtime().stage->root().newGroup();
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

class Delegate {
public:
    virtual ~Delegate() = default;

    virtual const Theme& conf() const = 0;
    virtual const CloudHelper& cloudHelper() const = 0;
    // The loop, stage, native UI, HTTP client (the remote image loader) and files.
    virtual platform::Runtime& runtime() const = 0;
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
    virtual void showFriendDeletePopup() = 0;

    // The sign-in steps of the account dialogs.
    virtual void facebookLogin() = 0;
    virtual void authenticateUser(const std::string& email, const std::string& password) = 0;
    // The register dialog's request (`cc.registerUser`); its answer leads to a login.
    virtual void registerUser(const std::string& displayName, const std::string& firstName,
                              const std::string& lastName, const std::string& email,
                              const std::string& password) = 0;

    // Stores a decoded answer (none for a failed request) in the cache and its file.
    virtual void updateCache(const std::string& kind,
                             const std::optional<platform::Json>& data) = 0;

    // The state that the windows read and write.
    CacheRecord _cache{};
    int _currentSection = 0;     // the section number of the window up, 0 for none
    bool visible = false;        // a window of the provider is up
    int _currentLeaderboard = 0; // position (from 1) of the leaderboard whose scores show; 0: none
    // The `friend_id` whose delete button was released; set by the friends screen before it
    // calls showFriendDeletePopup, which asks whether to remove that friend.
    std::string _friendToDelete{};
    // The translucent overlay behind the windows; made by the provider's initInterface.
    std::shared_ptr<platform::DisplayObject> _bg{};
    // One display slot per window, made and replaced by its owner.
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
    // For the account dialogs: the welcome dialog offers Facebook when set; the password and
    // e-mail typed in this run.
    bool _usesFacebook = false;
    std::optional<std::string> _pass{};
    std::optional<std::string> _user{};
};

} // namespace dashboard
