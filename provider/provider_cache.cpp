#include "provider/provider_cache.h"

#include "client/encoders.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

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

// The log line of a list cut to its first max entries.
void saidBound(std::size_t was, std::size_t max, const std::string& kind) {
    platform::log("The " + kind + " answer held " + std::to_string(was) + " entries; the first " +
                  std::to_string(max) + " are kept");
}

// Keeps the first max entries of a list; one log line when it was longer.
void bound(Json& list, std::size_t max, const std::string& kind) {
    if (!list.is_array() || list.size() <= max) return;
    const std::size_t was = list.size();
    list.erase(list.begin() + std::ptrdiff_t(max), list.end());
    saidBound(was, max, kind);
}

} // namespace detail

ProviderCache::ProviderCache(platform::Files* files, platform::CredentialStore* credentials,
                             platform::EventLoop* loop)
    : _files(files), _credentials(credentials), _loop(loop) {
    // What a write that a kill interrupted left beside the file holds friends' data, and
    // nothing ever reads it.
    if (_files)
        if (const auto path = _files->pathFor(platform::FileDir::Documents, CACHE_FILE))
            platform::removeStaleTemporaries(*path);
}

ProviderCache::~ProviderCache() {
    (void)flush();
    if (_saveTimer && _loop) _loop->cancelTimer(*_saveTimer);
}

bool ProviderCache::updateCache(const std::string& kind, std::optional<platform::Json> data) {
    // 1.-2.
    _reloadCache();
    // 3.
    // Moved in: a list of thousands of friends is not held twice.
    if (data) _store(kind, std::move(*data));
    return _counted();
}

bool ProviderCache::_counted() {
    // 4. The sign-in asks for seven answers, six of them counted kinds: the reload comes at
    //    the sixth counted one, whichever it is.
    const bool reload = _cacheCounter >= 6;
    // 5. With the next coalesced write.
    _saveSoon();
    // 6. Once per run.
    if (!reload || _didReload != 0) return false;
    _didReload = 1;
    return true;
}

bool ProviderCache::updateFriends(std::optional<FriendsAnswer> answer) {
    _reloadCache();
    if (answer) {
        if (answer->isList) {
            if (answer->held > MAX_FRIENDS) detail::saidBound(answer->held, MAX_FRIENDS, "friends");
            _storeFriends(std::move(answer->list), std::move(answer->ids));
        } else if (!answer->other.is_null()) {
            _store("friends", std::move(answer->other));
        }
    }
    return _counted();
}

void ProviderCache::_storeFriends(dashboard::FriendList list, std::vector<std::string> ids) {
    _cache._friendsCache = std::move(list);
    if (!_cache._friendsCache.empty()) {
        auto& profiles = _cache._friendDetailsCache;
        if (!profiles.isMap()) profiles = dashboard::FriendProfiles{};
        for (const auto& id : ids)
            profiles.set(id, platform::Json::object());
        // Each profile comes back as a "friendDetails" update.
        if (onProfilesWanted) onProfilesWanted(std::move(ids));
    }
    ++_cacheCounter;
}

void ProviderCache::_store(const std::string& kind, platform::Json data) {
    using dashboard::CacheRecord;
    using platform::Json;
    const std::size_t max = kind == "leaderboards"         ? MAX_LEADERBOARDS
                            : kind == "achievements"       ? MAX_ACHIEVEMENTS
                            : kind == "news"               ? MAX_NEWS
                            : kind == "friends"            ? MAX_FRIENDS
                            : kind == "leaderboardDetails" ? MAX_SCORES
                                                           : 0;
    if (max) detail::bound(data, max, kind);
    if (kind == "user") {
        _cache._userCache = std::move(data);
        _changed(&CacheRecord::_userCache);
        ++_cacheCounter;
    } else if (kind == "achievements") {
        _cache._achievementsCache = std::move(data);
        _changed(&CacheRecord::_achievementsCache);
        ++_cacheCounter;
    } else if (kind == "leaderboards") {
        // A fresh list drops every score stored before.
        Json details = Json::object();
        if (data.is_array())
            for (const Json& board : data)
                if (auto id = detail::idOf(board, "_id")) details[*id] = Json::array();
        _cache._leaderboardsCache = std::move(data);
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
                _cache._leaderboardDetailsCache[*board] = std::move(data);
                _changed(&CacheRecord::_leaderboardDetailsCache, *board);
            }
        }
    } else if (kind == "friendDetails") {
        // Kept as its text; the next write joins it in.
        if (auto id = detail::idOf(data, "_id")) _cache._friendDetailsCache.set(*id, data);
    } else if (kind == "friends") {
        // Kept as its records' texts; the decoded answer goes once the ids are taken.
        std::vector<std::string> ids;
        if (data.is_array()) {
            ids.reserve(data.size());
            for (const Json& entry : data)
                if (auto id = detail::idOf(entry, "friend_id")) ids.push_back(std::move(*id));
        }
        _storeFriends(dashboard::FriendList::fromJson(data), std::move(ids));
    } else if (kind == "news") {
        _cache._newsCache = std::move(data);
        _changed(&CacheRecord::_newsCache);
        ++_cacheCounter;
    } else if (kind == "info") {
        _cache._infoCache = std::move(data);
        _changed(&CacheRecord::_infoCache);
        ++_cacheCounter;
    }
}

void ProviderCache::_reloadCache() {
    // Our own last write or read is what `_cache` holds already (with the changes since).
    if (_stamp() == _known) return;
    if (auto record = _read()) {
        _cache = std::move(*record);
    } else {
        _cache = dashboard::CacheRecord{};
    }
    // The record was replaced: what was not saved of the one before went with it.
    _encoder.forget();
    _unsaved = false;
}

void ProviderCache::_saveCache() {
    _unsaved = true;
    (void)flush();
}

void ProviderCache::_saveSoon() {
    _unsaved = true;
    if (!_loop) {
        (void)flush();
        return;
    }
    if (_saveTimer) return;
    _saveTimer = _loop->addTimer(SAVE_DELAY_MS, [this] {
        _saveTimer.reset();
        (void)flush();
    });
}

bool ProviderCache::flush() {
    if (!_unsaved) return true;
    // A failed save leaves the record as it is; the next change tries again.
    if (!_saveCloudDataToFile(_cache)) return false;
    _unsaved = false;
    return true;
}

std::optional<platform::FileStamp> ProviderCache::_stamp() const {
    if (!_files) return std::nullopt;
    return _files->stamp(platform::FileDir::Documents, CACHE_FILE);
}

bool ProviderCache::_write(const dashboard::CacheRecord& record) {
    if (!_files) return false;
    // An unreadable file that could not be kept aside is not overwritten.
    if (_unreadableFileStays) return false;
    // Written as it is encoded: with thousands of friends the text is megabytes.
    CacheFileEncoder fresh;
    CacheFileEncoder& encoder = &record == &_cache ? _encoder : fresh;
    const bool written = _files->writeFrom(
        platform::FileDir::Documents, CACHE_FILE, [&](const platform::ByteSink& sink) {
            return encoder.encodeTo(record, _unmovedSecret, sink);
        });
    if (!written) return false;
    ++_writes;
    _known = _stamp();
    return true;
}

bool ProviderCache::_saveCloudDataToFile(const dashboard::CacheRecord& record) {
    const bool written = _write(record);
    // Another record in the file: `_cache` is read back at the next reload.
    if (written && &record != &_cache) _known.reset();
    return written;
}

std::optional<dashboard::CacheRecord> ProviderCache::_loadCloudDataFromFile() {
    (void)flush();
    const auto before = _known;
    auto record = _read();
    // The file held another record than `_cache` (someone else wrote it): the next reload
    // takes it.
    if (before != _known) _known.reset();
    return record;
}

std::optional<dashboard::CacheRecord> ProviderCache::_read() {
    if (!_files) return std::nullopt;
    // Stamped before it is read: a change made in between is read again next time.
    const auto stamp = _stamp();
    const auto text = _readCacheFile();
    ++_reads;
    // A file that could not be read may have been moved aside.
    _known = text ? stamp : _stamp();
    if (!text) return std::nullopt;
    return _decode(*text);
}

std::optional<dashboard::CacheRecord> ProviderCache::_decode(const std::string& text) {
    auto file = decodeCacheFile(text);
    if (!file) {
        _moveAside(text);
        _known = _stamp();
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
        } else if (!_write(file->record)) {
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
    constexpr int LAST = 10000;
    const auto name = [](int n) {
        return std::string(CACHE_FILE) + ".corrupt-" + std::to_string(n);
    };
    const auto there = [&](int n) { return _files->exists(platform::FileDir::Documents, name(n)); };
    std::vector<int> found;
    for (int n = 1; n <= LAST; ++n)
        if (there(n)) found.push_back(n);
    // After the newest one; past the last number the oldest make room.
    int next = found.empty() ? 1 : found.back() + 1;
    if (next > LAST) next = 1;
    const std::string aside = name(next);
    if (_files->write(platform::FileDir::Documents, aside, text) &&
        _files->remove(platform::FileDir::Documents, CACHE_FILE)) {
        _unreadableFileStays = false;
        platform::log("The cache file could not be read; moved aside to " + aside);
        std::vector<int> kept = {next};
        for (auto n = found.rbegin(); n != found.rend(); ++n)
            if (*n != next) kept.push_back(*n);
        int removed = 0;
        for (std::size_t i = KEPT_CORRUPT_FILES; i < kept.size(); ++i)
            if (_files->remove(platform::FileDir::Documents, name(kept[i]))) ++removed;
        if (removed > 0)
            platform::log("Removed " + std::to_string(removed) +
                          " older damaged cache files; the newest " +
                          std::to_string(KEPT_CORRUPT_FILES) + " are kept");
        return;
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
