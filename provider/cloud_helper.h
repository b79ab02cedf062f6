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

#include "platform/base/credentials.h"
#include "platform/base/files.h"
#include "platform/display/stage.h"

#include <optional>
#include <string>
#include <string_view>

namespace provider {

class halvaneCloudHelper final : public dashboard::CloudHelper {
public:
    static constexpr const char* CACHE_FILE = "cData";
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

    const platform::Stage* _stage;
    platform::Files* _files;
    platform::CredentialStore* _credentials;
    // Base64 of an earlier version's secret that the credential storage could not take: it
    // stays in the file (saves write it back) until a later load moves it.
    std::optional<std::string> _unmovedSecret{};
    // An unreadable file that could not be moved aside: saves would lose it.
    bool _unreadableFileStays = false;
};

} // namespace provider
