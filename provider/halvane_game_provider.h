// The game-network provider: the facade through which the host app reaches the back end's own
// interface. It owns a second back-end client (`cc`, the provider's halvaneCloudController)
// with a sign-in of its own, keeps what its windows show in the cache record `_cache` whose
// file is the authoritative copy, signs the user in when a section is asked for while signed
// out, and is the delegate of every screen, dialog and banner it shows.
//
//   provider::halvaneGameProvider provider(runtime, {.serviceHost = settings.HC_URL});
//   provider.init("halvane", {.accessKey = access, .secretKey = secret});
//   provider.show("leaderboards");
#pragma once

#include "dashboard/delegate.h"
#include "dashboard/windows.h"
#include "provider/cloud_helper.h"
#include "provider/login_attempts.h"

#include "client/cloud_client.h"
#include "platform/base/liveness.h"
#include "platform/display/animation.h"
#include "platform/display/stage.h"
#include "platform/social/facebook.h"

#include <cstdint>
#include <map>
#include <memory>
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
    // First, because the client is made with them.
    platform::Runtime& _rt;
    ProviderOptions _options;
    LoginAttempts _tap;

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

    // ---- the delegate interface
    const dashboard::Theme& conf() const override { return *_conf; }
    const dashboard::CloudHelper& cloudHelper() const override { return _cloudHelper; }
    platform::Runtime& runtime() const override { return _rt; }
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
    void showFriendDeletePopup() override;
    void facebookLogin() override;
    void authenticateUser(const std::string& email, const std::string& password) override;
    void registerUser(const std::string& displayName, const std::string& firstName,
                      const std::string& lastName, const std::string& email,
                      const std::string& password) override;
    void updateCache(const std::string& kind, const std::optional<platform::Json>& data) override;

    // ---- overlay, activity indicator and orientation
    void initInterface(std::optional<std::string> mode = std::nullopt);
    void _startActivity();
    void _startActivityReverse();
    void _stopActivity();
    void _onOrientationChange(const platform::OrientationEvent& event);
    void _destroy();
    // Closes the friend-delete popup (its cancel, a tap beside it, or after its confirm).
    void closeFriendDeletePopup();
    // The friends group's listener: lists go to the cache; a removal asks for the list again,
    // and the friends screen is built again when that list arrives.
    void _friendsListener(const client::cloudEvent& event);

    // ---- sign-in and session restore
    void facebookCallback();
    void endAuthenticateUser(const std::string& password);
    void logUserIn();
    void showError(const std::string& message);
    // The authentication listener that init gives the client.
    void _authListener(const client::cloudEvent& event);
    // The listener of the provider's Facebook logins.
    void _facebookListener(const platform::FacebookEvent& event);
    // Run by show for a section while signed out.
    void _restoreSession();

    // ---- members (the module's state; the delegate holds the windows' share)
    client::cloudClient cc;
    client::AchievementsGroup& achievements = cc.achievements;
    client::FriendsGroup& friends = cc.friends;
    client::NewsGroup& news = cc.news;
    halvaneCloudHelper _cloudHelper;
    dashboard::Windows windows;
    std::optional<std::string> _theme{};
    bool _autoCreateAccounts = false;
    std::optional<std::string> _facebookAppId{};
    std::optional<std::string> _facebookToken{};
    std::optional<std::string> _facebookId{};
    std::string _requestedSection{};
    std::vector<std::string> _orientations{"portrait", "portraitUpsideDown", "landscapeLeft",
                                           "landscapeRight"};
    std::string _displayMode = "portrait";
    std::vector<std::string> _achievementTable{}; // name, points
    std::vector<std::string> _highscoreTable{};   // the score text
    int _cacheCounter = 0;
    int _didReload = 0;
    std::shared_ptr<platform::Group> _displayGroup{};
    std::shared_ptr<platform::Image> _activityIndicator{};
    std::optional<platform::Transitions::Id> _activityTransition{};
    // The stage's orientation listeners that initInterface registered (one per call).
    std::vector<std::uint64_t> _orientationListeners{};
    // A friend was removed: the next friends list rebuilds the friends screen if it is up.
    bool _refreshFriends = false;

private:
    // One login the provider asked for, told apart by its answer (see LoginAttempts).
    struct Attempt {
        enum class Kind { typed, facebook, restore } kind;
        std::string secret{};     // the typed password; the Facebook token to keep
        std::string facebookId{}; // for a Facebook login
        // The login that follows a refused registration reports the registration's error.
        std::string registrationError{};
    };
    struct Scores final : dashboard::LeaderboardScores {
        explicit Scores(client::cloudClient& c) : cc(c) {}
        void getScores(const std::string& leaderboardId) override;
        client::cloudClient& cc;
    };

    void _listenToGroups();
    // The seven requests after every successful sign-in.
    void _signInFetch();
    // Sends one login and remembers what it was for; false when the client refused the record.
    bool _login(const client::LoginRecord& record, Attempt attempt);
    struct Answered {
        Attempt attempt;
        bool networkFailure = false;
    };
    // The attempt whose login answer is being delivered now, taken out of the list.
    std::optional<Answered> _answeredAttempt();
    // Shows a list screen's section again (the one reload, an orientation change); false
    // for a section that is no list screen.
    bool _showListAgain(int section);
    // Replaces `_cache` by the record of the cache file, or by the empty record.
    void _reloadCache();
    void _saveCache();
    // A window that this build lacks: said on the log.
    void _missing(const char* module);
    // The overlay over the whole content area of the current orientation.
    void _placeOverlay();

    std::optional<dashboard::Theme> _conf{};
    std::string _loadError{};
    bool _initialised = false;
    Scores _scores{cc};
    std::map<std::uint64_t, Attempt> _attempts{};
    std::uint64_t _nextAttempt = 1;
    bool _restoring = false; // a session restore's login is on its way
    // What the registration being answered reported, for the login that follows it.
    std::string _registrationError{};
    platform::Liveness _liveness;
};

} // namespace provider
