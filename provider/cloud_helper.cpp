#include "provider/cloud_helper.h"

#include "provider/cache_file.h"

#include "client/encoders.h"
#include "platform/base/log.h"

namespace provider {

halvaneCloudHelper::halvaneCloudHelper(const platform::Stage* stage, platform::Files* files,
                                       platform::CredentialStore* credentials)
    : _stage(stage), _files(files), _credentials(credentials) {}

bool halvaneCloudHelper::isOrientationLandscape() const {
    return _stage && _stage->contentWidth() > _stage->contentHeight();
}

bool halvaneCloudHelper::isOrientationPortrait() const {
    return _stage && _stage->contentWidth() < _stage->contentHeight();
}

bool halvaneCloudHelper::isIphone5() const {
    if (!_stage) return false;
    const int w = _stage->pixelWidth(), h = _stage->pixelHeight();
    return (w == 640 && h == 1136) || (w == 1136 && h == 640);
}

bool halvaneCloudHelper::isPointInside(const platform::DisplayObject& target, double x,
                                       double y) const {
    return target.contentBounds().contains(x, y);
}

std::string halvaneCloudHelper::_b64enc(std::string_view text) {
    return client::base64Encode(text);
}

std::string halvaneCloudHelper::_b64dec(std::string_view text) {
    return client::base64Decode(text);
}

bool halvaneCloudHelper::_saveCloudDataToFile(const dashboard::CacheRecord& record) {
    if (!_files) return false;
    // An unreadable file that could not be kept aside is not overwritten.
    if (_unreadableFileStays) return false;
    return _files->write(platform::FileDir::Documents, CACHE_FILE,
                         encodeCacheFile(record, _unmovedSecret));
}

std::optional<dashboard::CacheRecord> halvaneCloudHelper::_loadCloudDataFromFile() {
    if (!_files) return std::nullopt;
    const auto text = _files->read(platform::FileDir::Documents, CACHE_FILE);
    if (!text) return std::nullopt;
    auto file = decodeCacheFile(*text);
    if (!file) {
        _moveAside(*text);
        return std::nullopt;
    }
    _unreadableFileStays = false;
    _unmovedSecret.reset();
    if (file->timestampCache) {
        // Stored first; the field leaves the file only once the storage holds the secret.
        if (storeSecret(_b64dec(*file->timestampCache))) {
            if (!_saveCloudDataToFile(file->record))
                platform::log("The cache file still holds the login secret: it cannot be written");
        } else {
            _unmovedSecret = file->timestampCache;
            platform::log("The login secret stays in the cache file: the credential storage "
                          "cannot take it");
        }
    }
    return std::move(file->record);
}

void halvaneCloudHelper::_moveAside(const std::string& text) {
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

bool halvaneCloudHelper::_fileExists(std::string_view name, platform::FileDir directory) const {
    return _files && _files->exists(directory, name);
}

std::optional<std::string> halvaneCloudHelper::storedSecret() const {
    if (_credentials)
        if (auto secret = _credentials->get(SECRET_NAME)) return secret;
    // An earlier version's secret that the storage could not take is still usable.
    if (_unmovedSecret) return _b64dec(*_unmovedSecret);
    return std::nullopt;
}

bool halvaneCloudHelper::storeSecret(const std::string& secret) {
    return _credentials && _credentials->put(SECRET_NAME, secret);
}

bool halvaneCloudHelper::deleteSecret() {
    _unmovedSecret.reset();
    return !_credentials || _credentials->remove(SECRET_NAME);
}

} // namespace provider
