#include "provider/provider_cache.h"

#include "client/encoders.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

#include <functional>
#include <vector>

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

ProviderCache::ProviderCache(platform::Files* files, platform::CredentialStore* credentials)
    : _files(files), _credentials(credentials) {}

bool ProviderCache::updateCache(const std::string& kind,
                                const std::optional<platform::Json>& data) {
    // 1.
    bool reload = false;
    // 2.
    _reloadCache();
    // 3.
    if (data) _store(kind, *data);
    // 4. The sign-in asks for seven answers, six of them counted kinds: the reload comes at
    //    the sixth counted one, whichever it is.
    if (_cacheCounter >= 6) reload = true;
    // 5.
    _saveCache();
    // 6. Once per run.
    if (!reload || _didReload != 0) return false;
    _didReload = 1;
    return true;
}

void ProviderCache::_store(const std::string& kind, const platform::Json& data) {
    using dashboard::CacheRecord;
    using platform::Json;
    if (kind == "user") {
        _cache._userCache = data;
        _changed(&CacheRecord::_userCache);
        ++_cacheCounter;
    } else if (kind == "achievements") {
        _cache._achievementsCache = data;
        _changed(&CacheRecord::_achievementsCache);
        ++_cacheCounter;
    } else if (kind == "leaderboards") {
        _cache._leaderboardsCache = data;
        // A fresh list drops every score stored before.
        Json details = Json::object();
        if (data.is_array())
            for (const Json& board : data)
                if (auto id = detail::idOf(board, "_id")) details[*id] = Json::array();
        _cache._leaderboardDetailsCache = std::move(details);
        _changed(&CacheRecord::_leaderboardsCache);
        _changed(&CacheRecord::_leaderboardDetailsCache);
        ++_cacheCounter;
    } else if (kind == "leaderboardDetails") {
        // Filed under its first score's board; an empty list, an answer that is not a list or
        // a score without its board changes nothing.
        if (data.is_array() && !data.empty() && detail::idOf(data.front(), "_id")) {
            if (auto board = detail::idOf(data.front(), "leaderboard_id")) {
                if (!_cache._leaderboardDetailsCache.is_object()) {
                    _cache._leaderboardDetailsCache = Json::object();
                    _changed(&CacheRecord::_leaderboardDetailsCache);
                }
                _cache._leaderboardDetailsCache[*board] = data;
                _changed(&CacheRecord::_leaderboardDetailsCache, *board);
            }
        }
    } else if (kind == "friendDetails") {
        if (auto id = detail::idOf(data, "_id")) {
            if (!_cache._friendDetailsCache.is_object()) {
                _cache._friendDetailsCache = Json::object();
                _changed(&CacheRecord::_friendDetailsCache);
            }
            _cache._friendDetailsCache[*id] = data;
            _changed(&CacheRecord::_friendDetailsCache, *id);
        }
    } else if (kind == "friends") {
        _cache._friendsCache = data;
        _changed(&CacheRecord::_friendsCache);
        if (data.is_array() && !data.empty()) {
            if (!_cache._friendDetailsCache.is_object()) {
                _cache._friendDetailsCache = Json::object();
                _changed(&CacheRecord::_friendDetailsCache);
            }
            std::vector<std::string> ids;
            for (const Json& entry : data)
                if (auto id = detail::idOf(entry, "friend_id")) {
                    _cache._friendDetailsCache[*id] = Json::object();
                    _changed(&CacheRecord::_friendDetailsCache, *id);
                    ids.push_back(*id);
                }
            // Each profile comes back as a "friendDetails" update.
            if (onProfileWanted)
                for (const std::string& id : ids)
                    onProfileWanted(id);
        }
        ++_cacheCounter;
    } else if (kind == "news") {
        _cache._newsCache = data;
        _changed(&CacheRecord::_newsCache);
        ++_cacheCounter;
    } else if (kind == "info") {
        _cache._infoCache = data;
        _changed(&CacheRecord::_infoCache);
        ++_cacheCounter;
    }
}

void ProviderCache::_reloadCache() {
    // `_cache` is always the record last saved or read, so a file that still holds exactly
    // those bytes need not be decoded again.
    if (_reloadCloudData(_cache) == Reload::none) _cache = dashboard::CacheRecord{};
}

void ProviderCache::_saveCache() {
    (void)_saveCloudDataToFile(_cache);
}

ProviderCache::Digest ProviderCache::_digest(std::string_view text) {
    return {text.size(), std::hash<std::string_view>{}(text)};
}

std::optional<ProviderCache::Digest> ProviderCache::_write(const dashboard::CacheRecord& record) {
    if (!_files) return std::nullopt;
    // An unreadable file that could not be kept aside is not overwritten.
    if (_unreadableFileStays) return std::nullopt;
    const std::string text = &record == &_cache ? _encoder.encode(record, _unmovedSecret)
                                                : encodeCacheFile(record, _unmovedSecret);
    if (!_files->write(platform::FileDir::Documents, CACHE_FILE, text)) return std::nullopt;
    return _digest(text);
}

bool ProviderCache::_saveCloudDataToFile(const dashboard::CacheRecord& record) {
    const auto written = _write(record);
    _known = &record == &_cache ? written : std::nullopt;
    return written.has_value();
}

std::optional<dashboard::CacheRecord> ProviderCache::_loadCloudDataFromFile() {
    if (!_files) return std::nullopt;
    const auto text = _readCacheFile();
    if (!text) return std::nullopt;
    Digest fileNow;
    auto record = _decode(*text, fileNow);
    if (_known && *_known != fileNow) _known.reset();
    return record;
}

ProviderCache::Reload ProviderCache::_reloadCloudData(dashboard::CacheRecord& record) {
    const bool own = &record == &_cache;
    const auto text = _files ? _readCacheFile() : std::nullopt;
    if (own && text && _known && *_known == _digest(*text)) return Reload::unchanged;
    // The record is going to be replaced (by the file's, or the empty one): nothing of its
    // earlier text holds.
    if (own) {
        _known.reset();
        _encoder.forget();
    }
    if (!text) return Reload::none;
    Digest fileNow;
    auto decoded = _decode(*text, fileNow);
    if (!decoded) return Reload::none;
    record = std::move(*decoded);
    if (own) _known = fileNow;
    return Reload::read;
}

std::optional<dashboard::CacheRecord> ProviderCache::_decode(const std::string& text,
                                                             Digest& fileNow) {
    fileNow = _digest(text);
    auto file = decodeCacheFile(text);
    if (!file) {
        _moveAside(text);
        return std::nullopt;
    }
    _unreadableFileStays = false;
    _unmovedSecret.reset();
    if (file->timestampCache) {
        // Stored first; the field leaves the file only once the storage holds the secret.
        if (!storeSecret(client::base64Decode(*file->timestampCache))) {
            _unmovedSecret = file->timestampCache;
            platform::log("The login secret stays in the cache file: the credential storage "
                          "cannot take it");
        } else if (const auto written = _write(file->record)) {
            fileNow = *written;
        } else {
            platform::log("The cache file still holds the login secret: it cannot be written");
        }
    }
    return std::move(file->record);
}

std::optional<std::string> ProviderCache::_readCacheFile() {
    auto text = _files->readAtMost(platform::FileDir::Documents, CACHE_FILE, MAX_CACHE_FILE_BYTES);
    if (text) return std::move(*text);
    if (text.kind() == common::ErrorKind::NotFound) return std::nullopt;
    // Renamed, not copied: a FIFO or a device has no text to copy, and a huge file stays whole.
    const auto path = _files->pathFor(platform::FileDir::Documents, CACHE_FILE);
    const auto aside = path ? platform::moveAside(*path) : std::nullopt;
    _unreadableFileStays = !aside;
    platform::log("The cache file could not be read (" + text.error() + "); " +
                  (aside ? "moved aside to " + *aside : "it stays as it is"));
    return std::nullopt;
}

void ProviderCache::_moveAside(const std::string& text) {
    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = std::string(CACHE_FILE) + ".corrupt-" + std::to_string(n);
        if (_files->exists(platform::FileDir::Documents, aside)) continue;
        if (_files->write(platform::FileDir::Documents, aside, text) &&
            _files->remove(platform::FileDir::Documents, CACHE_FILE)) {
            _unreadableFileStays = false;
            platform::log("The cache file could not be read; moved aside to " + aside);
            return;
        }
        break;
    }
    _unreadableFileStays = true;
    platform::log("The cache file could not be read nor moved aside; it stays as it is");
}

std::optional<std::string> ProviderCache::storedSecret() const {
    if (_credentials)
        if (auto secret = _credentials->get(SECRET_NAME)) return secret;
    // An earlier version's secret that the storage could not take is still usable.
    if (_unmovedSecret) return client::base64Decode(*_unmovedSecret);
    return std::nullopt;
}

bool ProviderCache::storeSecret(const std::string& secret) {
    return _credentials && _credentials->put(SECRET_NAME, secret);
}

bool ProviderCache::deleteSecret() {
    _unmovedSecret.reset();
    return !_credentials || _credentials->remove(SECRET_NAME);
}

} // namespace provider
