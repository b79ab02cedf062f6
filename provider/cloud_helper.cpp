#include "provider/cloud_helper.h"

#include "provider/cache_file.h"

#include "client/encoders.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

#include <functional>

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

halvaneCloudHelper::Digest halvaneCloudHelper::_digest(std::string_view text) {
    return {text.size(), std::hash<std::string_view>{}(text)};
}

void halvaneCloudHelper::_follow(const dashboard::CacheRecord* record) {
    _followed = record;
    _encoder.forget();
    _known.reset();
}

std::optional<halvaneCloudHelper::Digest>
halvaneCloudHelper::_write(const dashboard::CacheRecord& record) {
    if (!_files) return std::nullopt;
    // An unreadable file that could not be kept aside is not overwritten.
    if (_unreadableFileStays) return std::nullopt;
    const std::string text = &record == _followed ? _encoder.encode(record, _unmovedSecret)
                                                  : encodeCacheFile(record, _unmovedSecret);
    if (!_files->write(platform::FileDir::Documents, CACHE_FILE, text)) return std::nullopt;
    return _digest(text);
}

bool halvaneCloudHelper::_saveCloudDataToFile(const dashboard::CacheRecord& record) {
    const auto written = _write(record);
    _known = &record == _followed ? written : std::nullopt;
    return written.has_value();
}

std::optional<dashboard::CacheRecord> halvaneCloudHelper::_loadCloudDataFromFile() {
    if (!_files) return std::nullopt;
    const auto text = _readCacheFile();
    if (!text) return std::nullopt;
    Digest fileNow;
    auto record = _decode(*text, fileNow);
    if (_known && *_known != fileNow) _known.reset();
    return record;
}

halvaneCloudHelper::Reload halvaneCloudHelper::_reloadCloudData(dashboard::CacheRecord& record) {
    const bool followed = &record == _followed;
    const auto text = _files ? _readCacheFile() : std::nullopt;
    if (followed && text && _known && *_known == _digest(*text)) return Reload::unchanged;
    // The record is going to be replaced (by the file's, or the empty one): nothing of its
    // earlier text holds.
    if (followed) {
        _known.reset();
        _encoder.forget();
    }
    if (!text) return Reload::none;
    Digest fileNow;
    auto decoded = _decode(*text, fileNow);
    if (!decoded) return Reload::none;
    record = std::move(*decoded);
    if (followed) _known = fileNow;
    return Reload::read;
}

std::optional<dashboard::CacheRecord> halvaneCloudHelper::_decode(const std::string& text,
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
        if (!storeSecret(_b64dec(*file->timestampCache))) {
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

std::optional<std::string> halvaneCloudHelper::_readCacheFile() {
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
