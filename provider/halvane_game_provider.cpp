#include "provider/halvane_game_provider.h"

#include "provider/cloud_configuration.h"

#include "platform/base/log.h"

#include <algorithm>

namespace provider {

namespace detail {

// The decoded answer of an event; none for a failed request or a text that is not JSON.
std::optional<platform::Json> dataOf(const client::cloudEvent& event) {
    if (!event.response) return std::nullopt;
    auto data = platform::decodeJson(*event.response);
    if (!data || data->is_null()) return std::nullopt;
    return data;
}

const char* const SECTIONS[] = {"dashboard", "achievements", "leaderboards", "friends", "news"};

// A section shown by name replaces whatever dashboard screen is up: one left on stage would
// show between sliding screens and keep its old layout after a turn.
void removeDashboardScreens(dashboard::Delegate& d) {
    for (auto* slot :
         {&d._dashboardDisplayGroup, &d._achievementsDisplayGroup, &d._leaderboardsDisplayGroup,
          &d._leaderboardDetailsDisplayGroup, &d._friendsDisplayGroup, &d._newsDisplayGroup})
        if (*slot) (*slot)->removeSelf();
}

} // namespace detail

halvaneGameProvider::halvaneGameProvider(platform::Runtime& rt, ProviderOptions options)
    : _rt(rt), _options(std::move(options)), _tap(rt.http, rt.loop),
      cc(_tap, _options.serviceHost, &rt.loop), _cloudHelper(rt.stage, rt.files, rt.credentials),
      windows(std::move(_options.windows)) {
    // 1. The theme, which the windows need; without it the provider stays disabled.
    if (rt.stage) {
        _conf = halvaneCloudConfiguration(
            *rt.stage,
            {.contentScale = _options.contentScale, .buildPlatform = _options.buildPlatform},
            _loadError);
    } else {
        _loadError = "ERROR: the provider needs a display.";
    }
    if (!_conf) platform::log(_loadError);
    _cloudHelper._follow(&_cache);
    // 2.
    if (rt.stage) _displayGroup = rt.stage->root().newGroup();
    // 3.
    _listenToGroups();
}

halvaneGameProvider::~halvaneGameProvider() {
    _destroy();
    if (_activityTransition && _rt.stage) _rt.stage->transitions().cancel(*_activityTransition);
    if (_activityIndicator) _activityIndicator->removeSelf();
    if (_friendsDeleteDisplayGroup) _friendsDeleteDisplayGroup->removeSelf();
    if (_displayGroup) _displayGroup->removeSelf();
}

void halvaneGameProvider::_listenToGroups() {
    const auto alive = _liveness.watch();
    auto forward = [this, alive](const char* type, const char* kind) {
        return [this, alive, type, kind](const client::cloudEvent& e) {
            if (alive && e.type == type) updateCache(kind, detail::dataOf(e));
        };
    };
    achievements.setListener(forward("getAll", "achievements"));
    friends.setListener([this, alive](const client::cloudEvent& e) {
        if (alive) _friendsListener(e);
    });
    news.setListener(forward("getAll", "news"));
    cc.leaderboards.setListener([this, alive](const client::cloudEvent& e) {
        if (!alive) return;
        if (e.type == "getAll") {
            updateCache("leaderboards", detail::dataOf(e));
        } else if (e.type == "getScores") {
            updateCache("leaderboardDetails", detail::dataOf(e));
        }
    });
}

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
        if (alive) _authListener(e);
    });
    if (params.supportedOrientations && !params.supportedOrientations->empty())
        _orientations = *params.supportedOrientations;
    if (params.facebookApplicationId && !params.facebookApplicationId->empty()) {
        _usesFacebook = true;
        _facebookAppId = params.facebookApplicationId;
    }
    initInterface();
    _initialised = true;
    return std::nullopt;
}

bool halvaneGameProvider::isShowName(const std::string& name) {
    return name == "unlock_achievement" || name == "post_highscore" ||
           std::find(std::begin(detail::SECTIONS), std::end(detail::SECTIONS), name) !=
               std::end(detail::SECTIONS);
}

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
        if (_bg) _bg->setIsVisible(false);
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
        if (_bg) _bg->setIsVisible(false);
        return;
    }
    if (!isShowName(name)) return;
    if (!cc.isLoggedIn) {
        // The welcome dialog comes up also while a restored sign-in is on its way; the
        // restore starts after it, so that its activity indicator turns in front of it.
        _requestedSection = name;
        showWelcomeDialog();
        _restoreSession();
        return;
    }
    detail::removeDashboardScreens(*this);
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
    _theme = name;
    if (_conf) _conf->theme = name;
}

void halvaneGameProvider::set(const std::string& key, bool value) {
    if (key == "debugEnabled") cc.debugEnabled = value;
}

void halvaneGameProvider::getInfo() {
    cc.getInfo();
}

void halvaneGameProvider::Scores::getScores(const std::string& leaderboardId) {
    cc.leaderboards.getScores(leaderboardId);
}

// ---- the windows

void halvaneGameProvider::_missing(const char* module) {
    platform::log(std::string("halvaneGameProvider: this build has no ") + module);
}

void halvaneGameProvider::showDashboard() {
    if (!windows.halvaneCloudDashboard) return _missing("halvaneCloudDashboard");
    windows.halvaneCloudDashboard->show(*this);
}

void halvaneGameProvider::showAchievements(std::optional<platform::Json> data) {
    _reloadCache();
    if (!windows.halvaneCloudAchievements) return _missing("halvaneCloudAchievements");
    const platform::Json& list = !_cache._achievementsCache.is_null() ? _cache._achievementsCache
                                 : data                               ? *data
                                                                      : platform::Json();
    windows.halvaneCloudAchievements->show(list, *this);
}

void halvaneGameProvider::showLeaderboards(std::optional<platform::Json> data) {
    _reloadCache();
    if (!windows.halvaneCloudLeaderboards) return _missing("halvaneCloudLeaderboards");
    const platform::Json& list = !_cache._leaderboardsCache.is_null() ? _cache._leaderboardsCache
                                 : data                               ? *data
                                                                      : platform::Json();
    windows.halvaneCloudLeaderboards->show(list, *this);
}

void halvaneGameProvider::showLeaderboardDetails(int index, platform::Json extra) {
    if (!windows.halvaneCloudLeaderboardDetails) return _missing("halvaneCloudLeaderboardDetails");
    windows.halvaneCloudLeaderboardDetails->show(index, extra, *this);
}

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

void halvaneGameProvider::_reloadCache() {
    // `_cache` is always the record last saved or read, so a file that still holds exactly
    // those bytes need not be decoded again.
    if (_cloudHelper._reloadCloudData(_cache) == halvaneCloudHelper::Reload::none)
        _cache = dashboard::CacheRecord{};
}

void halvaneGameProvider::_saveCache() {
    // A failed save is not reported: the record in memory serves until the next read.
    (void)_cloudHelper._saveCloudDataToFile(_cache);
}

} // namespace provider
