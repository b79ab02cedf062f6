// The provider's cache record `_cache`: the back end's decoded answers that the windows show,
// each as it came, and how to sign in again at the next run. The provider's cache file holds
// it between updates and between runs (provider/cache_file.h).
//
//   const platform::Json& boards = delegate._cache._leaderboardsCache;
//   if (boards.is_array()) for (const auto& board : boards) ...
#pragma once

#include "dashboard/friend_list.h"
#include "dashboard/friend_profiles.h"

#include "platform/base/json.h"

#include <optional>
#include <string>

namespace dashboard {

// A sub-cache is null when the record lacks it (a file without that key); the empty record
// has every sub-cache as an empty container. Readers take anything that is not a list (or
// not an object) as empty: the back end's answers are stored as they came.
struct CacheRecord {
    platform::Json _userCache = platform::Json::object();
    platform::Json _achievementsCache = platform::Json::array();
    platform::Json _infoCache = platform::Json::object();
    platform::Json _newsCache = platform::Json::array();
    // the friends, each with `friend_id`; kept as compact texts, read through its accessors
    FriendList _friendsCache{};
    // friend id -> that friend's profile, or an empty object until it has arrived; kept as
    // compact texts (thousands of friends), read through its accessors
    FriendProfiles _friendDetailsCache{};
    platform::Json _leaderboardsCache = platform::Json::array();
    // leaderboard `_id` -> the list of its scores
    platform::Json _leaderboardDetailsCache = platform::Json::object();
    // "f" after a Facebook sign-in, "w" after one with e-mail and password.
    std::optional<std::string> _loginMode{};
    // The Facebook user id in mode "f", "" in mode "w".
    std::optional<std::string> _sessionCache{};

    bool operator==(const CacheRecord&) const = default;
};

} // namespace dashboard
