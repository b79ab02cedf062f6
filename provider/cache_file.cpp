#include "provider/cache_file.h"

#include "platform/base/json.h"

#include <utility>

namespace provider {

namespace detail {

using platform::Json;

struct Field {
    const char* key;
    Json dashboard::CacheRecord::*member;
    bool list; // a list, else an object
};

constexpr Field FIELDS[] = {
    {"_userCache", &dashboard::CacheRecord::_userCache, false},
    {"_achievementsCache", &dashboard::CacheRecord::_achievementsCache, true},
    {"_infoCache", &dashboard::CacheRecord::_infoCache, false},
    {"_newsCache", &dashboard::CacheRecord::_newsCache, true},
    {"_friendsCache", &dashboard::CacheRecord::_friendsCache, true},
    {"_friendDetailsCache", &dashboard::CacheRecord::_friendDetailsCache, false},
    {"_leaderboardsCache", &dashboard::CacheRecord::_leaderboardsCache, true},
    {"_leaderboardDetailsCache", &dashboard::CacheRecord::_leaderboardDetailsCache, false},
};

// An empty container reads as the kind the field holds, whichever way it was written.
Json asKind(Json value, bool list) {
    if (value.empty() && (value.is_array() || value.is_object()))
        return list ? Json::array() : Json::object();
    return value;
}

std::optional<std::string> text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace detail

std::optional<CacheFile> decodeCacheFile(std::string_view text) {
    auto json = platform::decodeJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    CacheFile file;
    for (const detail::Field& f : detail::FIELDS) {
        auto it = json->find(f.key);
        file.record.*f.member =
            it == json->end() ? platform::Json() : detail::asKind(std::move(*it), f.list);
    }
    // Inside the two maps too: an empty score list, an empty profile placeholder.
    if (file.record._leaderboardDetailsCache.is_object())
        for (auto& scores : file.record._leaderboardDetailsCache)
            scores = detail::asKind(std::move(scores), true);
    if (file.record._friendDetailsCache.is_object())
        for (auto& profile : file.record._friendDetailsCache)
            profile = detail::asKind(std::move(profile), false);
    file.record._loginMode = detail::text(*json, "_loginMode");
    file.record._sessionCache = detail::text(*json, "_sessionCache");
    file.timestampCache = detail::text(*json, "_timestampCache");
    return file;
}

std::string encodeCacheFile(const dashboard::CacheRecord& record,
                            const std::optional<std::string>& timestampCache) {
    platform::Json out = platform::Json::object();
    for (const detail::Field& f : detail::FIELDS)
        if (!(record.*f.member).is_null()) out[f.key] = record.*f.member;
    if (record._loginMode) out["_loginMode"] = *record._loginMode;
    if (record._sessionCache) out["_sessionCache"] = *record._sessionCache;
    if (timestampCache) out["_timestampCache"] = *timestampCache;
    return platform::encodeJson(out);
}

} // namespace provider
