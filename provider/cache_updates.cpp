// updateCache: every answer that the provider keeps goes through here, as one complete read,
// change and write of the cache file, and the one reload of the section on screen once the
// sign-in's answers are (nearly) all in. Each change is named to the helper, whose save then
// encodes only that part anew.
#include "provider/halvane_game_provider.h"

#include "platform/base/log.h"

namespace provider {

namespace detail {

using platform::Json;

// The text under key of an object entry; none when it is absent or not a text.
std::optional<std::string> idOf(const Json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace detail

void halvaneGameProvider::updateCache(const std::string& kind,
                                      const std::optional<platform::Json>& data) {
    using dashboard::CacheRecord;
    using platform::Json;
    // 1.
    bool reload = false;
    // 2.
    _reloadCache();
    // 3.
    if (data) {
        if (kind == "user") {
            _cache._userCache = *data;
            _cloudHelper._changed(&CacheRecord::_userCache);
            ++_cacheCounter;
        } else if (kind == "achievements") {
            _cache._achievementsCache = *data;
            _cloudHelper._changed(&CacheRecord::_achievementsCache);
            ++_cacheCounter;
        } else if (kind == "leaderboards") {
            _cache._leaderboardsCache = *data;
            // A fresh list drops every score stored before.
            Json details = Json::object();
            if (data->is_array())
                for (const Json& board : *data)
                    if (auto id = detail::idOf(board, "_id")) details[*id] = Json::array();
            _cache._leaderboardDetailsCache = std::move(details);
            _cloudHelper._changed(&CacheRecord::_leaderboardsCache);
            _cloudHelper._changed(&CacheRecord::_leaderboardDetailsCache);
            ++_cacheCounter;
        } else if (kind == "leaderboardDetails") {
            // Filed under its first score's board; an empty list, an answer that is not a
            // list or a score without its board changes nothing.
            if (data->is_array() && !data->empty() && detail::idOf(data->front(), "_id")) {
                if (auto board = detail::idOf(data->front(), "leaderboard_id")) {
                    if (!_cache._leaderboardDetailsCache.is_object()) {
                        _cache._leaderboardDetailsCache = Json::object();
                        _cloudHelper._changed(&CacheRecord::_leaderboardDetailsCache);
                    }
                    _cache._leaderboardDetailsCache[*board] = *data;
                    _cloudHelper._changed(&CacheRecord::_leaderboardDetailsCache, *board);
                }
            }
        } else if (kind == "friendDetails") {
            if (auto id = detail::idOf(*data, "_id")) {
                if (!_cache._friendDetailsCache.is_object()) {
                    _cache._friendDetailsCache = Json::object();
                    _cloudHelper._changed(&CacheRecord::_friendDetailsCache);
                }
                _cache._friendDetailsCache[*id] = *data;
                _cloudHelper._changed(&CacheRecord::_friendDetailsCache, *id);
            }
        } else if (kind == "friends") {
            _cache._friendsCache = *data;
            _cloudHelper._changed(&CacheRecord::_friendsCache);
            if (data->is_array() && !data->empty()) {
                if (!_cache._friendDetailsCache.is_object()) {
                    _cache._friendDetailsCache = Json::object();
                    _cloudHelper._changed(&CacheRecord::_friendDetailsCache);
                }
                std::vector<std::string> ids;
                for (const Json& entry : *data)
                    if (auto id = detail::idOf(entry, "friend_id")) {
                        _cache._friendDetailsCache[*id] = Json::object();
                        _cloudHelper._changed(&CacheRecord::_friendDetailsCache, *id);
                        ids.push_back(*id);
                    }
                // Each profile comes back as a "friendDetails" update.
                for (const std::string& id : ids)
                    cc.getProfile(id);
            }
            ++_cacheCounter;
        } else if (kind == "news") {
            _cache._newsCache = *data;
            _cloudHelper._changed(&CacheRecord::_newsCache);
            ++_cacheCounter;
        } else if (kind == "info") {
            _cache._infoCache = *data;
            _cloudHelper._changed(&CacheRecord::_infoCache);
            ++_cacheCounter;
        }
    }
    // 4. The sign-in asks for seven answers, six of them counted kinds: the reload comes at
    //    the sixth counted one, whichever it is.
    if (_cacheCounter >= 6) reload = true;
    // 5.
    _saveCache();
    // A friend's name that arrives while the friends are shown appears at once (after a
    // removal the list is built again before the profiles are back).
    if (kind == "friendDetails" && data && _currentSection == dashboard::S_FRIENDS &&
        !(reload && _didReload == 0))
        showFriends();
    // 6. Once per run.
    if (!reload || _didReload != 0) return;
    _didReload = 1;
    // Any other section, or none: the reload is spent all the same.
    (void)_showListAgain(_currentSection);
}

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

} // namespace provider
