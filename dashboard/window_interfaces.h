// The provider's windows as the provider reaches them: one interface per kind of show, and
// the registry that holds one window of each module. The screens (dashboard/) and the
// dialogs and banners (provider/) implement these; the provider calls them through the
// registry, so a window that is not there is reported and skipped, and tests fill the
// registry with recording doubles.
//
//   dashboard::Windows w;
//   w.halvaneNews = std::make_unique<dashboard::halvaneNews>();
//   provider.windows = std::move(w);
#pragma once

#include "platform/base/json.h"

#include <memory>
#include <string>

namespace dashboard {

class Delegate;

class Window {
public:
    virtual ~Window() = default;
    virtual void hide() = 0;
};

// The dashboard home screen, the news screen and the welcome dialog.
class DelegateWindow : public Window {
public:
    virtual void show(Delegate& delegate) = 0;
};

// The login and register dialogs: they also close (back to the welcome dialog) and drop
// their native text fields.
class DialogWindow : public DelegateWindow {
public:
    virtual void close() = 0;
    virtual void cleanTexts() = 0;
};

// The achievements, leaderboards and friends screens: a list (null for none) and the provider.
class ListWindow : public Window {
public:
    virtual void show(const platform::Json& list, Delegate& delegate) = 0;
};

// The friends screen: also told when a friend's profile arrives while it is up.
class FriendsWindow : public ListWindow {
public:
    // The rows of that friend are drawn again in place; nothing is built again.
    virtual void friendChanged(const std::string& friendId) = 0;
};

// The leaderboard scores screen: a position in the leaderboards cache and an extra value.
class DetailsWindow : public Window {
public:
    virtual void show(int index, const platform::Json& extra, Delegate& delegate) = 0;
};

class AchievementBanner : public Window {
public:
    virtual void show(const std::string& name, const std::string& points, Delegate& delegate) = 0;
};

class HighscoreBanner : public Window {
public:
    virtual void show(const std::string& score, Delegate& delegate) = 0;
};

// One window of each module; an empty slot is a window that this build does not have.
struct Windows {
    std::unique_ptr<DelegateWindow> halvaneCloudDashboard{};
    std::unique_ptr<ListWindow> halvaneCloudAchievements{};
    std::unique_ptr<ListWindow> halvaneCloudLeaderboards{};
    std::unique_ptr<DetailsWindow> halvaneCloudLeaderboardDetails{};
    std::unique_ptr<FriendsWindow> halvaneCloudFriends{};
    std::unique_ptr<DelegateWindow> halvaneNews{};
    std::unique_ptr<DelegateWindow> halvaneWelcomeDialog{};
    std::unique_ptr<DialogWindow> halvaneLoginDialog{};
    std::unique_ptr<DialogWindow> halvaneRegisterDialog{};
    std::unique_ptr<AchievementBanner> halvaneUnlockAchievement{};
    std::unique_ptr<HighscoreBanner> halvaneSubmitHighscore{};
};

} // namespace dashboard
