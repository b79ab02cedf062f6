// The provider's cache: the record `_cache` with its eight sub-caches, the cache file "cData"
// in the documents directory, `updateCache` (every answer that the provider keeps), the rule of
// the one reload of the section on screen, the stored login secret in the protected credential
// storage and the move of an earlier version's secret out of the file. The provider owns one.
//
// The record in memory is the truth while the app runs; the file follows it. The answers of a
// burst are one write, made SAVE_DELAY_MS after the first of them (and at once before the
// cache goes, before the file is read back for a sign-in, and for a sign-in's own fields), each
// write whole and atomic. The file is read back only when it changed on disk since our last
// write or read; a save that fails keeps the record in memory and is tried again at the next
// change.
//
//   provider::ProviderCache caches(files, credentials, &loop);
//   caches.onProfilesWanted = [&](std::vector<std::string> ids) { askFor(std::move(ids)); };
//   if (caches.updateCache("news", data)) showTheSectionAgain();
#pragma once

#include "dashboard/cache.h"
#include "provider/cache_file.h"
#include "provider/friends_answer_reader.h"

#include "platform/base/event_loop.h"
#include "platform/base/json.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace provider {

class ProviderCache {
public:
    static constexpr const char* CACHE_FILE = "cData";
    // Far above the file of any real game with its kept lists.
    static constexpr std::size_t MAX_CACHE_FILE_BYTES = std::size_t(64) << 20;
    // The credential entry of the stored login secret.
    static constexpr const char* SECRET_NAME = "halvaneLoginSecret";

    // Damaged cache files moved aside that are kept ("cData.corrupt-N", the newest N); older
    // ones are removed, so damaged starts do not fill the disk with copies.
    static constexpr int KEPT_CORRUPT_FILES = 3;
    // The most entries kept of a list that the back end answers, generous for real games; the
    // rest of a longer list is dropped (the service gives scores best first), with one line on
    // the log.
    static constexpr std::size_t MAX_LEADERBOARDS = 1000, MAX_ACHIEVEMENTS = 1000, MAX_NEWS = 1000,
                                 MAX_FRIENDS = 10000, MAX_SCORES = 1000;
    // How long after the first unsaved change its write is made.
    static constexpr std::int64_t SAVE_DELAY_MS = 250;

    // Removes what interrupted writes left beside the file ("cData.tmp-*"). Any may be null:
    // no files gives no record and refuses saves, no credential storage is a storage that is
    // unavailable, no loop writes every change at once.
    ProviderCache(platform::Files* files, platform::CredentialStore* credentials,
                  platform::EventLoop* loop = nullptr);
    // Makes the write that is still due.
    ~ProviderCache();
    ProviderCache(const ProviderCache&) = delete;
    ProviderCache& operator=(const ProviderCache&) = delete;

    // Told the friends of a "friends" update, in list order, whose profiles are to be asked for.
    std::function<void(std::vector<std::string> friendIds)> onProfilesWanted;

    // Stores a decoded answer (none for a failed request) of kind "user", "achievements",
    // "leaderboards", "leaderboardDetails", "friendDetails", "friends", "news" or "info", after
    // reading the file back and before writing it whole. True when the one reload of the
    // section on screen is due now (the sixth counted answer of the run, or the first after it).
    bool updateCache(const std::string& kind, std::optional<platform::Json> data);
    // The same for a "friends" answer read from its text (none for a failed request or a text
    // that is not JSON), whose list never stands decoded whole.
    bool updateFriends(std::optional<FriendsAnswer> answer);
    // Replaces `_cache` by the record of the cache file, or by the empty record, when the file
    // changed on disk since our last write or read; otherwise `_cache` stays as it is.
    void _reloadCache();
    // Writes `_cache` now (a sign-in's fields); a failed save is not reported: the record in
    // memory serves, and the write is tried again at the next change.
    void _saveCache();
    // Writes `_cache` with the next coalesced write.
    void _saveSoon();
    // Makes the write that is due now; true when the file then holds `_cache`.
    bool flush();
    // A change of `_cache` is not in the file yet.
    bool unsaved() const { return _unsaved; }

    // ---- the file
    // Writes the record whole, replacing the file atomically; false when it cannot.
    bool _saveCloudDataToFile(const dashboard::CacheRecord& record);
    // The record of the file, or none (no file yet, unreadable), after the write that is due.
    // A file that does not parse is moved aside to "cData.corrupt-N", never lost. A secret that an earlier version left
    // in the file moves to the credential storage first; the field leaves the file only once
    // the storage holds the secret.
    std::optional<dashboard::CacheRecord> _loadCloudDataFromFile();
    // A change to `_cache` made outside updateCache, so that the next save writes it anew (the
    // rest of the file's text is the one of the last save).
    void _changed(CacheFileEncoder::Field field) { _encoder.changed(field); }
    void _changed(CacheFileEncoder::Field field, const std::string& key) {
        _encoder.changed(field, key);
    }

    // Writes made and file reads made so far (tests and benchmarks read them).
    int writes() const { return _writes; }
    int reads() const { return _reads; }

    // ---- the stored login secret (the password in mode "w", the Facebook token in mode "f")
    std::optional<std::string> storedSecret() const;
    bool storeSecret(const std::string& secret);
    // True when no secret is stored afterwards.
    bool deleteSecret();

    // ---- the record and the reload rule
    dashboard::CacheRecord _cache{};
    int _cacheCounter = 0; // counted updates in this run
    int _didReload = 0;    // 1 once the one reload has run

private:
    // Applies one answer to `_cache`, naming each change to the encoder.
    void _store(const std::string& kind, platform::Json data);
    // A friends list with the ids of its records: the profiles to ask for.
    void _storeFriends(dashboard::FriendList list, std::vector<std::string> ids);
    // The steps after an answer is stored: the count, the write, the one reload (its result).
    bool _counted();
    void _moveAside(const std::string& text);
    std::optional<platform::FileStamp> _stamp() const;
    // The file's text; one that is there but cannot be read (no regular file, or larger than
    // MAX_CACHE_FILE_BYTES) is moved aside under its own name and gives nothing.
    std::optional<std::string> _readCacheFile();
    // The record of the file as it is now; nothing when there is none or it does not parse.
    std::optional<dashboard::CacheRecord> _read();
    // The record of text (the migration may write the file).
    std::optional<dashboard::CacheRecord> _decode(const std::string& text);
    bool _write(const dashboard::CacheRecord& record);

    platform::Files* _files;
    platform::CredentialStore* _credentials;
    platform::EventLoop* _loop;
    // Base64 of an earlier version's secret that the credential storage could not take: it
    // stays in the file (saves write it back) until a later load moves it.
    std::optional<std::string> _unmovedSecret{};
    // An unreadable file that could not be moved aside: saves would lose it.
    bool _unreadableFileStays = false;
    CacheFileEncoder _encoder;
    // The file as we last wrote or read it (none: there was none); a file with another stamp
    // was changed by someone else.
    std::optional<platform::FileStamp> _known{};
    bool _unsaved = false;
    std::optional<platform::EventLoop::Id> _saveTimer{};
    int _writes = 0, _reads = 0;
};

} // namespace provider
