// The helper module `_cloudHelper`: the device tests the windows lay themselves out by, the
// provider's own Base64 pair, the cache file "cData" in the documents directory and the stored
// login secret in the protected credential storage. It keeps no copy of the cache: the file is
// read whole before every change and written whole (atomically) after it.
//
//   provider::halvaneCloudHelper helper(stage, files, credentials);
//   if (auto record = helper._loadCloudDataFromFile()) use(*record);
//   helper._saveCloudDataToFile(record);
#pragma once

#include "dashboard/cache.h"
#include "dashboard/delegate.h"
#include "provider/cache_file.h"

#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/display/stage.h"

#include <optional>
#include <string>
#include <string_view>

namespace provider {

class halvaneCloudHelper final : public dashboard::CloudHelper {
public:
    static constexpr const char* CACHE_FILE = "cData";
    // Far above the file of any real game with its kept lists.
    static constexpr std::size_t MAX_CACHE_FILE_BYTES = std::size_t(64) << 20;
    // The credential entry of the stored login secret.
    static constexpr const char* SECRET_NAME = "halvaneLoginSecret";

    // Any may be null: no stage answers false to every device test, no files gives no record
    // and refuses saves, no credential storage is a storage that is unavailable.
    halvaneCloudHelper(const platform::Stage* stage, platform::Files* files,
                       platform::CredentialStore* credentials);

    bool isOrientationLandscape() const override;
    bool isOrientationPortrait() const override;
    bool isIphone5() const override;
    bool isPointInside(const platform::DisplayObject& target, double x, double y) const override;

    static std::string _b64enc(std::string_view text);
    // Never fails: characters outside the alphabet are skipped, leftover bits dropped.
    static std::string _b64dec(std::string_view text);

    // Writes the record whole, replacing the file atomically; false when it cannot.
    bool _saveCloudDataToFile(const dashboard::CacheRecord& record);
    // The record of the file, or none (no file yet, unreadable). A file that does not parse
    // is moved aside to "cData.corrupt-N", never lost. A secret that an earlier version left
    // in the file moves to the credential storage first; the field leaves the file only once
    // the storage holds the secret.
    std::optional<dashboard::CacheRecord> _loadCloudDataFromFile();
    // The provider's own record (`_cache`): its saves write anew only what _changed names
    // (the rest of the text is the one of its last save), and its reloads decode the file only
    // when it no longer holds the bytes of that record.
    void _follow(const dashboard::CacheRecord* record);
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
    // _loadCloudDataFromFile into record. The whole file is read every time; for the followed
    // record it is decoded only when it does not hold exactly the bytes that record was last
    // saved as or reloaded from.
    Reload _reloadCloudData(dashboard::CacheRecord& record);
    // name opens for reading in directory (the temporary directory by default).
    bool _fileExists(std::string_view name,
                     platform::FileDir directory = platform::FileDir::Temporary) const;

    // The stored login secret (the password in mode "w", the Facebook token in mode "f").
    std::optional<std::string> storedSecret() const;
    bool storeSecret(const std::string& secret);
    // True when no secret is stored afterwards.
    bool deleteSecret();

private:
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

    const platform::Stage* _stage;
    platform::Files* _files;
    platform::CredentialStore* _credentials;
    // Base64 of an earlier version's secret that the credential storage could not take: it
    // stays in the file (saves write it back) until a later load moves it.
    std::optional<std::string> _unmovedSecret{};
    // An unreadable file that could not be moved aside: saves would lose it.
    bool _unreadableFileStays = false;
    std::optional<Digest> _write(const dashboard::CacheRecord& record);
    const dashboard::CacheRecord* _followed = nullptr;
    CacheFileEncoder _encoder;
    // The bytes of the file, when they are those of the followed record.
    std::optional<Digest> _known{};
};

} // namespace provider
