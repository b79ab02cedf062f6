/*
 * Ties the game's calls to the cloud client, the cache and the windows. After a successful init,
 * show opens a window by name, or the welcome dialog while nobody is signed in. Answers come back
 * through the listeners set in the constructor, are decoded and logged by the helpers at the top,
 * and go into the cache, which says whether the section on screen is to be shown again. That
 * section is tracked in _currentSection, which decides what an arriving answer redraws. Friends'
 * profiles are asked for through a queue with a limit on how many requests run at once.
 */
#include "provider/halvane_game_provider.h"

#include "provider/theme_loader.h"

#include "platform/base/log.h"

#include <algorithm>

namespace provider {

namespace detail {

// The first text of an answer's `errors` list; "" when there is none (provider_sign_in.cpp).
std::string firstError(const std::optional<platform::Json>& data);

// The decoded answer of an event; none for a failed request or a text that is not JSON.
std::optional<platform::Json> dataOf(const client::cloudEvent& event) {
    if (!event.response) return std::nullopt;
    auto data = platform::decodeJson(*event.response);
    if (!data) {
        platform::log("halvaneGameProvider: the answer to " + event.name + " " + event.type +
                      " is " + platform::whyNotJson(*event.response) + ", not JSON; ignored");
        return std::nullopt;
    }
    // A JSON null is treated like a failed request, so callers have one empty case to handle;
    // unlike text that is not JSON, it leaves no line on the log.
    if (data->is_null()) return std::nullopt;
    return data;
}

// An answer that must hold a list: one of any other shape is said on the log, and is stored
// as it came (a screen shows it as an empty list).
std::optional<platform::Json> listOf(const client::cloudEvent& event) {
    auto data = dataOf(event);
    if (data && !data->is_array()) {
        // Only the wording of the log line depends on this: an object with a text in its errors
        // list is logged as a refusal with that text, any other shape by its kind. The data goes
        // back to the caller unchanged either way.
        const std::string refused = firstError(data);
        platform::log("halvaneGameProvider: the answer to " + event.name + " " + event.type +
                      (refused.empty()
                           ? " holds " + platform::kindOfJson(*data) + " where a list belongs"
                           : " is a refusal: " + platform::logExcerpt(refused)));
    }
    return data;
}

// The friends answer of an event read record by record, with the log lines dataOf and listOf
// give; none for a failed request, a text that is not JSON or null.
std::optional<FriendsAnswer> friendsOf(const client::cloudEvent& event) {
    if (!event.response) return std::nullopt;
    auto answer = readFriendsAnswer(*event.response, ProviderCache::MAX_FRIENDS);
    if (!answer) {
        platform::log("halvaneGameProvider: the answer to " + event.name + " " + event.type +
                      " is " + platform::whyNotJson(*event.response) + ", not JSON; ignored");
        return std::nullopt;
    }
    if (answer->isList) return answer;
    if (answer->other.is_null()) return std::nullopt;
    // firstError takes an optional, so the decoded answer is copied into one; answer itself stays
    // whole for the return below.
    const std::optional<platform::Json> other = answer->other;
    const std::string refused = firstError(other);
    platform::log("halvaneGameProvider: the answer to " + event.name + " " + event.type +
                  (refused.empty()
                       ? " holds " + platform::kindOfJson(answer->other) + " where a list belongs"
                       : " is a refusal: " + platform::logExcerpt(refused)));
    // Still handed on with isList false, so whoever takes the result must test isList before using
    // list or ids.
    return answer;
}

// The names that isShowName accepts besides the two single windows. The chain at the end of show()
// ends in a plain else for the news, so a name added here without a branch there would open the
// news.
const char* const SECTIONS[] = {"dashboard", "achievements", "leaderboards", "friends", "news"};

// A section shown by name replaces whatever dashboard screen is up: one left on stage would
// show between sliding screens and keep its old layout after a turn.
const dashboard::Slot DASHBOARD_SCREENS[] = {
    &dashboard::DisplaySlots::_dashboardDisplayGroup,
    &dashboard::DisplaySlots::_achievementsDisplayGroup,
    &dashboard::DisplaySlots::_leaderboardsDisplayGroup,
    &dashboard::DisplaySlots::_leaderboardDetailsDisplayGroup,
    &dashboard::DisplaySlots::_friendsDisplayGroup,
    &dashboard::DisplaySlots::_newsDisplayGroup};

} // namespace detail

// cc is built from signIn._tap, and members are built in the order in which the class declares
// them, whatever the order written here; signIn must therefore stay declared ahead of cc.
halvaneGameProvider::halvaneGameProvider(platform::Runtime& rt, ProviderOptions options)
    : _rt(rt), _options(std::move(options)), signIn(*this, rt, _options.facebook),
      cc(signIn._tap, _options.serviceHost, &rt.loop), _cloudHelper(rt.stage, rt.files),
      caches(rt.files, rt.credentials, &rt.loop), overlay(*this),
      windows(std::move(_options.windows)) {
    // 1. The theme, which the windows need; without it the provider stays disabled.
    if (rt.stage) {
        // Whichever way this fails, _conf stays empty and _loadError holds the reason, which init
        // later returns in place of starting.
        auto theme =
            halvaneCloudConfiguration(*rt.stage, {.contentScale = _options.contentScale,
                                                  .buildPlatform = _options.buildPlatform});
        if (theme) {
            _conf = std::move(*theme);
        } else {
            _loadError = theme.error();
        }
    } else {
        _loadError = "ERROR: the provider needs a display.";
    }
    if (!_conf) platform::log(_loadError);
    // Requests already sent stay counted in _profilesAsked, so when a new list arrives while the
    // limit is reached, its first id waits for one of the old answers.
    caches.onProfilesWanted = [this](std::vector<std::string> ids) {
        // A new list replaces what the last one still had to ask for.
        _profilesToAsk.assign(ids.begin(), ids.end());
        _askForProfiles();
    };
    // 2.
    if (rt.stage) overlay._displayGroup = rt.stage->root().newGroup();
    // 3.
    _listenToGroups();
}

halvaneGameProvider::~halvaneGameProvider() {
    // The windows first: they take their groups off the stage through the delegate, whose
    // slots go before them.
    windows = dashboard::Windows{};
    if (_slots._friendsDeleteDisplayGroup) _slots._friendsDeleteDisplayGroup->removeSelf();
}

// Each listener holds a watch on _liveness and tests it before touching the provider, since an
// answer may arrive after the provider is gone. A listener added here needs the same test before
// its first use of this.
void halvaneGameProvider::_listenToGroups() {
    const auto alive = _liveness.watch();
    // type and kind are kept as bare pointers for as long as the listener lives, so pass string
    // literals, not the c_str() of a passing string. An event of another type is ignored.
    auto forward = [this, alive](const char* type, const char* kind) {
        return [this, alive, type, kind](const client::cloudEvent& e) {
            if (alive && e.type == type) updateCache(kind, detail::listOf(e));
        };
    };
    achievements.setListener(forward("getAll", "achievements"));
    // Friends need a listener of their own: their list is read record by record, and removals are
    // answered here too.
    friends.setListener([this, alive](const client::cloudEvent& e) {
        if (alive) _friendsListener(e);
    });
    news.setListener(forward("getAll", "news"));
    cc.leaderboards.setListener([this, alive](const client::cloudEvent& e) {
        if (!alive) return;
        if (e.type == "getAll") {
            updateCache("leaderboards", detail::listOf(e));
        } else if (e.type == "getScores") {
            updateCache("leaderboardDetails", detail::listOf(e));
        }
    });
}

// Gives nothing on success and the error text otherwise. Both keys are checked before cc.init, so
// a refused call has not touched the client, and _initialised is set last, as show() relies on it.
// The load error was logged by the constructor and is not logged again.
std::optional<std::string> halvaneGameProvider::init(const std::string&, const InitParams& params) {
    if (!_conf) return _loadError;
    auto fail = [](std::string message) {
        platform::log(message);
        return message;
    };
    if (!params.accessKey || params.accessKey->empty())
        return fail("ERROR: You must supply a accessKey obtained from " + _options.developerPortal);
    if (!params.secretKey || params.secretKey->empty())
        return fail("ERROR: You must supply a secretKey obtained from " + _options.developerPortal);
    const auto alive = _liveness.watch();
    cc.init(*params.accessKey, *params.secretKey, [this, alive](const client::cloudEvent& e) {
        if (alive) signIn._authListener(e);
    });
    // An absent or empty list leaves the overlay's own orientations in force.
    if (params.supportedOrientations && !params.supportedOrientations->empty())
        overlay._orientations = *params.supportedOrientations;
    if (params.facebookApplicationId && !params.facebookApplicationId->empty()) {
        _usesFacebook = true;
        signIn._facebookAppId = params.facebookApplicationId;
    }
    overlay.initInterface();
    _initialised = true;
    return std::nullopt;
}

bool halvaneGameProvider::isShowName(const std::string& name) {
    return name == "unlock_achievement" || name == "post_highscore" ||
           std::find(std::begin(detail::SECTIONS), std::end(detail::SECTIONS), name) !=
               std::end(detail::SECTIONS);
}

// The two single windows are dealt with ahead of the sign-in test and so open for a player who is
// not signed in; the five sections need a sign-in. Too few params end the call with a log line
// before anything is stored or hidden, while extra ones are ignored.
void halvaneGameProvider::show(const std::string& name, const std::vector<std::string>& params) {
    if (!_initialised) {
        platform::log("halvaneGameProvider: show(\"" + name + "\") needs a successful init first");
        return;
    }
    if (name == "unlock_achievement") {
        if (params.size() < 2) {
            platform::log("halvaneGameProvider: unlock_achievement needs a name and points");
            return;
        }
        _achievementTable = {params[0], params[1]};
        if (windows.halvaneUnlockAchievement) {
            windows.halvaneUnlockAchievement->show(params[0], params[1], *this);
        } else {
            _missing("halvaneUnlockAchievement");
        }
        overlay.hideOverlay();
        return;
    }
    if (name == "post_highscore") {
        if (params.empty()) {
            platform::log("halvaneGameProvider: post_highscore needs a score");
            return;
        }
        _highscoreTable = {params[0]};
        if (windows.halvaneSubmitHighscore) {
            windows.halvaneSubmitHighscore->show(params[0], *this);
        } else {
            _missing("halvaneSubmitHighscore");
        }
        overlay.hideOverlay();
        return;
    }
    // Has to come before the sign-in test: an unknown name would otherwise be kept as the
    // requested section and bring up the welcome dialog.
    if (!isShowName(name)) return;
    if (!cc.isLoggedIn) {
        // The welcome dialog comes up also while a restored sign-in is on its way; the
        // restore starts after it, so that its activity indicator turns in front of it.
        signIn._requestedSection = name;
        showWelcomeDialog();
        signIn._restoreSession();
        return;
    }
    for (const dashboard::Slot slot : detail::DASHBOARD_SCREENS)
        giveBackSlot(slot);
    if (name == "dashboard") {
        showDashboard();
    } else if (name == "achievements") {
        showAchievements();
    } else if (name == "leaderboards") {
        showLeaderboards();
    } else if (name == "friends") {
        showFriends();
    } else {
        showNews();
    }
}

void halvaneGameProvider::setTheme(const std::string& name) {
    // Kept apart from the configuration as well, so the name is remembered even when no theme
    // could be loaded.
    _theme = name;
    if (_conf) _conf->theme = name;
}

void halvaneGameProvider::set(const std::string& key, bool value) {
    // Any other key is ignored without a word.
    if (key == "debugEnabled") cc.debugEnabled = value;
}

void halvaneGameProvider::getInfo() {
    cc.getInfo();
}

void halvaneGameProvider::registerUser(const std::string& displayName, const std::string& firstName,
                                       const std::string& lastName, const std::string& email,
                                       const std::string& password) {
    // All five values are texts, so the compiler would not notice two of them swapped; naming the
    // fields keeps each in its place.
    cc.registerUser({.displayName = displayName,
                     .firstName = firstName,
                     .lastName = lastName,
                     .email = email,
                     .password = password});
}

void halvaneGameProvider::Scores::getScores(const std::string& leaderboardId) {
    cc.leaderboards.getScores(leaderboardId);
}

// ---- the windows

void halvaneGameProvider::setSection(int section) {
    // Section 0 means that nothing is shown. The achievement and highscore windows do not count
    // for _windowSection: after S_FRIENDS and then S_POST_HIGHSCORE, _currentSection is
    // S_POST_HIGHSCORE while _windowSection is still S_FRIENDS.
    _currentSection = section;
    visible = section != 0;
    if (section != dashboard::S_UNLOCK_ACHIEVEMENT && section != dashboard::S_POST_HIGHSCORE)
        _windowSection = section;
}

// Gives a new, empty group in the slot, with the earlier one taken off the stage first so that two
// never show for one slot. The slot is a pointer to a member of _slots, and the reference makes
// the assignment land there.
std::shared_ptr<platform::Group> halvaneGameProvider::takeSlot(dashboard::Slot slot) {
    std::shared_ptr<platform::Group>& group = _slots.*slot;
    if (group) group->removeSelf();
    // Without a stage the caller gets null and must test for it.
    if (!_rt.stage) return nullptr;
    group = _rt.stage->root().newGroup();
    return group;
}

// An empty slot passes through unchanged, which lets show() go through DASHBOARD_SCREENS without
// asking which screen is up.
void halvaneGameProvider::giveBackSlot(dashboard::Slot slot) {
    std::shared_ptr<platform::Group>& group = _slots.*slot;
    if (group) group->removeSelf();
    group.reset();
}

// Returns nothing, so that the show methods can log and leave in one return statement.
void halvaneGameProvider::_missing(const char* module) {
    platform::log(std::string("halvaneGameProvider: this build has no ") + module);
}

void halvaneGameProvider::showDashboard() {
    if (!windows.halvaneCloudDashboard) return _missing("halvaneCloudDashboard");
    windows.halvaneCloudDashboard->show(*this);
}

void halvaneGameProvider::showAchievements(std::optional<platform::Json> data) {
    // Read again first, so that the window gets what the cache holds now and not what an earlier
    // call left in memory.
    caches._reloadCache();
    if (!windows.halvaneCloudAchievements) return _missing("halvaneCloudAchievements");
    // The cached list wins over data, and JSON null stands in when there is neither. Because one
    // branch of the conditional is a temporary, list is a copy that lives until the method ends,
    // so the window's show can reload the cache without pulling the list away.
    const platform::Json& list = !caches._cache._achievementsCache.is_null()
                                     ? caches._cache._achievementsCache
                                 : data ? *data
                                        : platform::Json();
    windows.halvaneCloudAchievements->show(list, *this);
}

void halvaneGameProvider::showLeaderboards(std::optional<platform::Json> data) {
    caches._reloadCache();
    if (!windows.halvaneCloudLeaderboards) return _missing("halvaneCloudLeaderboards");
    // Only a null cache gives way to data: a cached [] counts as a list and is shown empty. As
    // with the achievements, list is a copy.
    const platform::Json& list = !caches._cache._leaderboardsCache.is_null()
                                     ? caches._cache._leaderboardsCache
                                 : data ? *data
                                        : platform::Json();
    windows.halvaneCloudLeaderboards->show(list, *this);
}

void halvaneGameProvider::showLeaderboardDetails(int index, platform::Json extra) {
    if (!windows.halvaneCloudLeaderboardDetails) return _missing("halvaneCloudLeaderboardDetails");
    windows.halvaneCloudLeaderboardDetails->show(index, extra, *this);
}

// The cache is not consulted here; the window gets data, or JSON null when none was passed.
void halvaneGameProvider::showFriends(std::optional<platform::Json> data) {
    if (!windows.halvaneCloudFriends) return _missing("halvaneCloudFriends");
    windows.halvaneCloudFriends->show(data ? *data : platform::Json(), *this);
}

void halvaneGameProvider::showNews() {
    if (!windows.halvaneNews) return _missing("halvaneNews");
    windows.halvaneNews->show(*this);
}

void halvaneGameProvider::showWelcomeDialog() {
    if (!windows.halvaneWelcomeDialog) return _missing("halvaneWelcomeDialog");
    windows.halvaneWelcomeDialog->show(*this);
}

void halvaneGameProvider::showLoginDialog() {
    // Tested before the welcome dialog is hidden, so a build without the login dialog leaves the
    // welcome dialog where it is.
    if (!windows.halvaneLoginDialog) return _missing("halvaneLoginDialog");
    if (windows.halvaneWelcomeDialog) windows.halvaneWelcomeDialog->hide();
    windows.halvaneLoginDialog->cleanTexts();
    windows.halvaneLoginDialog->show(*this);
}

void halvaneGameProvider::showRegisterDialog() {
    if (!windows.halvaneRegisterDialog) return _missing("halvaneRegisterDialog");
    windows.halvaneRegisterDialog->show(*this);
}

// ---- the cache

void halvaneGameProvider::updateCache(const std::string& kind, std::optional<platform::Json> data) {
    // Must be read before data is moved into the cache below, after which its content can no
    // longer be relied on. Without a textual _id no row is updated.
    std::optional<std::string> friendId;
    if (kind == "friendDetails" && data && data->is_object())
        if (const auto id = data->find("_id"); id != data->end() && id->is_string())
            friendId = id->get<std::string>();
    const bool reload = caches.updateCache(kind, std::move(data));
    // A friend's name that arrives while the friends are shown appears at once in its row (after
    // a removal the list is built again before the profiles are back).
    if (friendId && _currentSection == dashboard::S_FRIENDS && !reload &&
        windows.halvaneCloudFriends)
        windows.halvaneCloudFriends->friendChanged(*friendId);
    // Any other section, or none: the reload is spent all the same.
    if (reload) (void)_showListAgain(_currentSection);
}

// Fills the free places up to the limit. With a limit of 4, say, and ten ids waiting, four
// requests go out and six stay queued; each answer then frees one place and sends one more.
void halvaneGameProvider::_askForProfiles() {
    while (_profilesAsked < PROFILE_REQUESTS_AT_ONCE && !_profilesToAsk.empty()) {
        // The id is taken off the queue and counted before the request goes out, so a call back
        // into this method from within getProfile would find both already right and not ask twice.
        const std::string id = std::move(_profilesToAsk.front());
        _profilesToAsk.pop_front();
        ++_profilesAsked;
        cc.getProfile(id);
    }
}

// Has to be called once for each request that ends, failed ones included, or its place stays taken
// and the queue in time comes to a halt. The test keeps an answer to a request not counted here
// from taking the count below zero.
void halvaneGameProvider::_profileAnswered() {
    if (_profilesAsked > 0) --_profilesAsked;
    _askForProfiles();
}

// Gives false for a section that is not redrawn here, such as the dashboard. The leaderboard
// details come back for the board in _currentLeaderboard.
bool halvaneGameProvider::_showListAgain(int section) {
    switch (section) {
    case dashboard::S_ACHIEVEMENTS:
        showAchievements();
        return true;
    case dashboard::S_FRIENDS:
        showFriends();
        return true;
    case dashboard::S_LEADERBOARDS:
        showLeaderboards();
        return true;
    case dashboard::S_LEADERBOARD_DETAILS:
        showLeaderboardDetails(_currentLeaderboard);
        return true;
    case dashboard::S_NEWS:
        showNews();
        return true;
    default:
        return false;
    }
}

// A removal takes two rounds: its good answer sets _refreshFriends and asks for the list, and the
// list's answer, once stored, shows the friends again.
void halvaneGameProvider::_friendsListener(const client::cloudEvent& event) {
    if (event.type == "getAll") {
        // A failed request is passed on as well, as an empty optional.
        const bool reload = caches.updateFriends(detail::friendsOf(event));
        if (reload) (void)_showListAgain(_currentSection);
        if (_refreshFriends && _currentSection == dashboard::S_FRIENDS) showFriends();
        // Cleared even when another section is on screen or the list did not arrive, so a later,
        // unrelated list does not bring the window up again.
        _refreshFriends = false;
    } else if (event.type == "remove") {
        // Failures are tried from the most to the least telling: the request's own error, then the
        // service's error text, then a fixed sentence. An answer of [] has no error text but is no
        // object either, so it ends at the fixed sentence.
        if (event.error) return signIn.showError(*event.error);
        // The service refused it (a 404, a 500): its answer is an error text, or no JSON.
        const auto answer = detail::dataOf(event);
        const std::string refused = detail::firstError(answer);
        if (!refused.empty()) return signIn.showError(refused);
        if (!answer || !answer->is_object())
            return signIn.showError("The friend could not be removed.");
        // Asked for only once the removal is done, so the list no longer holds the friend.
        _refreshFriends = true;
        friends.getAll();
    }
}

} // namespace provider
