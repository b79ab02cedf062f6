// The game-network provider: the facade through which the host app reaches the back end's own
// interface. It owns a second back-end client (`cc`, the provider's halvaneCloudController)
// with a sign-in of its own, and three parts: the cache with its file (`caches`), the sign-in
// and session restore (`signIn`) and the overlay with the activity indicator, the orientation
// handling and the friend-delete popup (`overlay`). It is the delegate of every screen, dialog
// and banner it shows; what they may do with it is dashboard/delegate.h.
//
//   provider::halvaneGameProvider provider(runtime, {.serviceHost = settings.HC_URL});
//   provider.init("halvane", {.accessKey = access, .secretKey = secret});
//   provider.show("leaderboards");
#pragma once

#include "dashboard/delegate.h"
#include "dashboard/window_interfaces.h"
#include "provider/cloud_helper.h"
#include "provider/provider_cache.h"
#include "provider/provider_overlay.h"
#include "provider/provider_sign_in.h"

#include "client/cloud_client.h"
#include "platform/base/liveness.h"
#include "platform/display/stage.h"
#include "platform/social/facebook.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace provider {

// The address that init's two key messages name, unless the settings give another.
inline constexpr const char* DEFAULT_DEVELOPER_PORTAL = "https://developers.halvane.test";

struct ProviderOptions {
    std::string serviceHost{}; // the client's HC_URL
    std::string developerPortal = DEFAULT_DEVELOPER_PORTAL;
    // The provider's own caller of the platform's Facebook bridge; null: no Facebook sign-in.
    platform::FacebookBridge* facebook = nullptr;
    // The content scale in x that chooses the sheet; none: the stage's.
    std::optional<double> contentScale{};
    // The host's global `buildPlatform`: "Android" selects the system fonts.
    std::string buildPlatform{};
    // The windows the provider shows.
    dashboard::Windows windows{};
};

// init's settings table.
struct InitParams {
    std::optional<std::string> accessKey{};
    std::optional<std::string> secretKey{};
    std::optional<std::string> facebookApplicationId{};
    std::optional<std::vector<std::string>> supportedOrientations{};
};

class halvaneGameProvider final : public dashboard::Delegate {
    // First, because the client is made with the sign-in's transport.
    platform::Runtime& _rt;
    ProviderOptions _options;

public:
    // Loading the module: the theme (which may fail: see loaded()), the helper module, the
    // listeners of the client's groups and `_displayGroup`. rt needs loop, stage, ui, http,
    // files and credentials.
    halvaneGameProvider(platform::Runtime& rt, ProviderOptions options = {});
    ~halvaneGameProvider() override;
    halvaneGameProvider(const halvaneGameProvider&) = delete;
    halvaneGameProvider& operator=(const halvaneGameProvider&) = delete;

    // The theme loaded; otherwise loadError() says why and the provider stays disabled.
    bool loaded() const { return _conf.has_value(); }
    const std::string& loadError() const { return _loadError; }
    // init succeeded on a loaded provider: show works.
    bool enabled() const { return _initialised; }

    // ---- for the host app
    // Nothing on success, else the message (also written to the debug log).
    std::optional<std::string> init(const std::string& providerName, const InitParams& params = {});
    // A section ("dashboard", "achievements", "leaderboards", "friends", "news") or a banner
    // ("unlock_achievement" with name and points, "post_highscore" with the score text).
    void show(const std::string& name, const std::vector<std::string>& params = {});
    // The names show knows.
    static bool isShowName(const std::string& name);
    void setTheme(const std::string& name);
    // "debugEnabled" switches the client's debug log; other keys are ignored.
    void set(const std::string& key, bool value);
    void setAutoCreateAccounts(bool flag) { _autoCreateAccounts = flag; }
    void getInfo();
    // Stores a decoded answer (none for a failed request) in the cache and its file, asks for
    // the profiles of a friends list, and shows the section on screen again once (the reload).
    void updateCache(const std::string& kind, std::optional<platform::Json> data);

    // ---- the delegate interface
    const dashboard::Theme& conf() const override { return *_conf; }
    const dashboard::CloudHelper& cloudHelper() const override { return _cloudHelper; }
    platform::Runtime& runtime() const override { return _rt; }
    const dashboard::CacheRecord& cache() const override { return caches._cache; }
    int currentSection() const override { return _currentSection; }
    int windowSection() const override { return _windowSection; }
    bool isVisible() const override { return visible; }
    const dashboard::DisplaySlots& slots() const override { return _slots; }
    bool usesFacebook() const override { return _usesFacebook; }
    void setSection(int section) override;
    void showOverlay() override { overlay.showOverlay(); }
    void hideOverlay() override { overlay.hideOverlay(); }
    std::shared_ptr<platform::Group> takeSlot(dashboard::Slot slot) override;
    void giveBackSlot(dashboard::Slot slot) override;
    void setCurrentLeaderboard(int index) override { _currentLeaderboard = index; }
    void setFriendToDelete(const std::string& friendId) override { _friendToDelete = friendId; }
    void setTypedPassword(const std::string& password) override { signIn._pass = password; }
    void setTypedEmail(const std::string& email) override { signIn._user = email; }
    dashboard::LeaderboardScores& leaderboards() override { return _scores; }
    void showDashboard() override;
    void showAchievements(std::optional<platform::Json> data = std::nullopt) override;
    void showLeaderboards(std::optional<platform::Json> data = std::nullopt) override;
    void showLeaderboardDetails(int index, platform::Json extra = nullptr) override;
    void showFriends(std::optional<platform::Json> data = std::nullopt) override;
    void showNews() override;
    void showWelcomeDialog() override;
    void showLoginDialog() override;
    void showRegisterDialog() override;
    void showFriendDeletePopup() override { overlay.showFriendDeletePopup(); }
    void facebookLogin() override { signIn.facebookLogin(); }
    void authenticateUser(const std::string& email, const std::string& password) override {
        signIn.authenticateUser(email, password);
    }
    void registerUser(const std::string& displayName, const std::string& firstName,
                      const std::string& lastName, const std::string& email,
                      const std::string& password) override;

    // How many friends' profiles are asked for at once: twice the HTTP client's connections to
    // a host, so that none waits for the next request; the rest wait here, in list order.
    static constexpr int PROFILE_REQUESTS_AT_ONCE = 12;
    // A friend's profile request was answered (or failed): the next one goes out.
    void _profileAnswered();

    // Shows a list screen's section again (the one reload, an orientation change); false for a
    // section that is no list screen.
    bool _showListAgain(int section);
    // The friends group's listener: lists go to the cache; a removal asks for the list again,
    // and the friends screen is built again when that list arrives.
    void _friendsListener(const client::cloudEvent& event);

    // ---- the parts; the sign-in first, because the client is made with its transport
    ProviderSignIn signIn;
    client::cloudClient cc;
    client::AchievementsGroup& achievements = cc.achievements;
    client::FriendsGroup& friends = cc.friends;
    client::NewsGroup& news = cc.news;
    halvaneCloudHelper _cloudHelper;
    ProviderCache caches;
    ProviderOverlay overlay;
    dashboard::Windows windows;

    // ---- the module's own state, which the windows change only through the delegate's calls
    std::optional<std::string> _theme{};
    bool _autoCreateAccounts = false;
    bool _usesFacebook = false;
    std::vector<std::string> _achievementTable{}; // name, points
    std::vector<std::string> _highscoreTable{};   // the score text
    int _currentSection = 0;
    // The window under the banners (never a banner's section).
    int _windowSection = 0;
    bool visible = false;
    int _currentLeaderboard = 0; // position (from 1) of the board whose scores show; 0: none
    // The friend whose delete button was released, for the popup.
    std::string _friendToDelete{};

private:
    struct Scores final : dashboard::LeaderboardScores {
        explicit Scores(client::cloudClient& c) : cc(c) {}
        void getScores(const std::string& leaderboardId) override;
        client::cloudClient& cc;
    };

    void _listenToGroups();
    // A window that this build lacks: said on the log.
    void _missing(const char* module);

    std::optional<dashboard::Theme> _conf{};
    std::string _loadError{};
    bool _initialised = false;
    dashboard::DisplaySlots _slots{};
    Scores _scores{cc};
    // A friend was removed: the next friends list rebuilds the friends screen if it is up.
    bool _refreshFriends = false;
    // The friends whose profiles are still to be asked for, and the requests on their way.
    std::deque<std::string> _profilesToAsk{};
    int _profilesAsked = 0;
    void _askForProfiles();
    platform::Liveness _liveness;
};

} // namespace provider
