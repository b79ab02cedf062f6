// The provider's cache: the record `_cache` with its eight sub-caches, the cache file "cData"
// in the documents directory that is its authoritative copy, `updateCache` (every answer that
// the provider keeps, as one complete read, change and write of the file), the rule of the one
// reload of the section on screen, the stored login secret in the protected credential storage
// and the move of an earlier version's secret out of the file. The provider owns one.
//
//   provider::ProviderCache caches(files, credentials);
//   caches.onProfileWanted = [&](const std::string& id) { cc.getProfile(id); };
//   if (caches.updateCache("news", data)) showTheSectionAgain();
#pragma once

#include "dashboard/cache.h"
#include "provider/cache_file.h"

#include "platform/base/json.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"

#include <functional>
#include <optional>
#include <string>

namespace provider {

class ProviderCache {
public:
    static constexpr const char* CACHE_FILE = "cData";
    // Far above the file of any real game with its kept lists.
    static constexpr std::size_t MAX_CACHE_FILE_BYTES = std::size_t(64) << 20;
    // The credential entry of the stored login secret.
    static constexpr const char* SECRET_NAME = "halvaneLoginSecret";

    // Either may be null: no files gives no record and refuses saves, no credential storage is
    // a storage that is unavailable.
    ProviderCache(platform::Files* files, platform::CredentialStore* credentials);
    ProviderCache(const ProviderCache&) = delete;
    ProviderCache& operator=(const ProviderCache&) = delete;

    // Told each friend of a "friends" update, in list order, whose profile is to be asked for.
    std::function<void(const std::string& friendId)> onProfileWanted;

    // Stores a decoded answer (none for a failed request) of kind "user", "achievements",
    // "leaderboards", "leaderboardDetails", "friendDetails", "friends", "news" or "info", after
    // reading the file back and before writing it whole. True when the one reload of the
    // section on screen is due now (the sixth counted answer of the run, or the first after it).
    bool updateCache(const std::string& kind, const std::optional<platform::Json>& data);
    // Replaces `_cache` by the record of the cache file, or by the empty record.
    void _reloadCache();
    // Writes `_cache`; a failed save is not reported: the record in memory serves until the
    // next read.
    void _saveCache();

    // ---- the file
    // Writes the record whole, replacing the file atomically; false when it cannot.
    bool _saveCloudDataToFile(const dashboard::CacheRecord& record);
    // The record of the file, or none (no file yet, unreadable). A file that does not parse
    // is moved aside to "cData.corrupt-N", never lost. A secret that an earlier version left
    // in the file moves to the credential storage first; the field leaves the file only once
    // the storage holds the secret.
    std::optional<dashboard::CacheRecord> _loadCloudDataFromFile();
    // A change to `_cache` made outside updateCache, so that the next save writes it anew (the
    // rest of the file's text is the one of the last save).
    void _changed(CacheFileEncoder::Field field) { _encoder.changed(field); }
    void _changed(CacheFileEncoder::Field field, const std::string& key) {
        _encoder.changed(field, key);
    }

    // What _reloadCloudData did with the record it was given.
    enum class Reload {
        unchanged, // the file holds exactly the bytes of the last save or read: record is it
        read,      // record is now the file's record
        none,      // the file gives no record; record is left for the caller to empty
    };
    // _loadCloudDataFromFile into record. The whole file is read every time; for `_cache` it
    // is decoded only when it does not hold exactly the bytes `_cache` was last saved as or
    // reloaded from.
    Reload _reloadCloudData(dashboard::CacheRecord& record);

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
    void _store(const std::string& kind, const platform::Json& data);
    void _moveAside(const std::string& text);
    // The file's text; one that is there but cannot be read (no regular file, or larger than
    // MAX_CACHE_FILE_BYTES) is moved aside under its own name and gives nothing.
    std::optional<std::string> _readCacheFile();
    struct Digest {
        std::size_t size = 0, hash = 0;
        bool operator==(const Digest&) const = default;
    };
    static Digest _digest(std::string_view text);
    // The record of text; fileNow is what the file holds afterwards (the migration rewrites it).
    std::optional<dashboard::CacheRecord> _decode(const std::string& text, Digest& fileNow);
    std::optional<Digest> _write(const dashboard::CacheRecord& record);

    platform::Files* _files;
    platform::CredentialStore* _credentials;
    // Base64 of an earlier version's secret that the credential storage could not take: it
    // stays in the file (saves write it back) until a later load moves it.
    std::optional<std::string> _unmovedSecret{};
    // An unreadable file that could not be moved aside: saves would lose it.
    bool _unreadableFileStays = false;
    CacheFileEncoder _encoder;
    // The bytes of the file, when they are those of `_cache`.
    std::optional<Digest> _known{};
};

} // namespace provider
