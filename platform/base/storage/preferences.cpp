#include "platform/base/storage/preferences.h"

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace platform {

using PreferenceMap = std::map<std::string, PreferenceValue, std::less<>>;

std::optional<PreferenceMap> parsePreferences(std::string_view text) {
    auto json = decodeJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    PreferenceMap values;
    for (auto it = json->begin(); it != json->end(); ++it) {
        const Json& v = it.value();
        if (v.is_number()) {
            values.emplace(it.key(), v.get<double>());
        } else if (v.is_string()) {
            values.emplace(it.key(), v.get<std::string>());
        } else {
            // A value of another kind means the file is not one we wrote.
            return std::nullopt;
        }
    }
    return values;
}

std::string formatPreferences(const PreferenceMap& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values) {
        if (const double* d = std::get_if<double>(&value)) {
            // JSON has no infinities or NaN; such a value would make the file unreadable.
            object[key] = std::isfinite(*d) ? Json(*d) : Json(0.0);
        } else {
            object[key] = std::get<std::string>(value);
        }
    }
    return object.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}

namespace detail {

// An oversized store's values that a store of MAX_FILE_BYTES holds: the numbers (the records
// among them) and every text but the longest, shortest first, as long as the file fits.
PreferenceMap fittingValues(PreferenceMap values, std::size_t limit) {
    std::vector<std::pair<std::size_t, std::string>> texts;
    for (const auto& [key, value] : values)
        if (const auto* text = std::get_if<std::string>(&value))
            texts.emplace_back(key.size() + text->size(), key);
    std::sort(texts.begin(), texts.end());
    while (formatPreferences(values).size() > limit && !values.empty()) {
        if (texts.empty()) {
            values.erase(std::prev(values.end()));
            continue;
        }
        values.erase(texts.back().second);
        texts.pop_back();
    }
    return values;
}

} // namespace detail

FilePreferenceStore::FilePreferenceStore(std::string path) : _path(std::move(path)) {
    removeStaleTemporaries(_path);
    auto text = readStoredFile(_path, MAX_FILE_BYTES);
    if (!text && text.kind() == common::ErrorKind::TooLarge) {
        _salvage();
        return;
    }
    if (!text) {
        // No file yet: an empty store. A file that cannot be read must not be written over.
        if (text.kind() != common::ErrorKind::NotFound) {
            _openError = "cannot read the preferences file " + logExcerpt(_path) + ": " +
                         text.error() + "; it is kept as it is";
            log(_openError);
        }
        return;
    }
    if (auto values = parsePreferences(*text)) {
        _values = std::move(*values);
        return;
    }
    // Keep the unreadable file for inspection under a name no later save reuses.
    if (auto aside = moveAside(_path)) {
        log("Preferences file " + logExcerpt(_path) + " could not be read; moved aside to " +
            logExcerpt(*aside));
    } else {
        log("Preferences file " + logExcerpt(_path) + " could not be read nor moved aside (" +
            std::strerror(errno) + "); starting empty");
    }
}

void FilePreferenceStore::_salvage() {
    // A store grown past what it reads (an answer saved whole by an older version) would stop
    // every start for ever: the file is kept aside whole, and what fits is read back from it.
    const std::string shown = logExcerpt(_path);
    auto text = readStoredFile(_path, SALVAGE_BYTES);
    auto values = text ? parsePreferences(*text) : std::nullopt;
    const auto aside = moveAside(_path);
    if (!aside) {
        _openError = "the preferences file " + shown + " is larger than " +
                     std::to_string(MAX_FILE_BYTES) + " bytes and cannot be moved aside (" +
                     std::strerror(errno) + "); it is kept as it is";
        log(_openError);
        return;
    }
    if (!values) {
        log("Preferences file " + shown + " is larger than " + std::to_string(MAX_FILE_BYTES) +
            " bytes and could not be read; moved aside to " + logExcerpt(*aside) +
            "; starting empty");
        return;
    }
    const std::size_t before = values->size();
    _values = detail::fittingValues(std::move(*values), MAX_FILE_BYTES);
    if (auto err = writeFileAtomically(_path, formatPreferences(_values), 0600))
        log("Preferences not saved: " + *err);
    log("Preferences file " + shown + " was larger than " + std::to_string(MAX_FILE_BYTES) +
        " bytes: moved aside to " + logExcerpt(*aside) + "; kept " +
        std::to_string(_values.size()) + " of its " + std::to_string(before) +
        " values, without the longest texts");
}

std::optional<PreferenceValue> FilePreferenceStore::read(std::string_view key) const {
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
}

bool FilePreferenceStore::save(const PreferenceEntries& entries) {
    if (!_openError.empty()) {
        _saveFailed(_openError);
        return false;
    }
    PreferenceMap next = _values;
    for (const auto& [key, value] : entries)
        next.insert_or_assign(key, value);
    const std::string text = formatPreferences(next);
    // What the store's own read would refuse is never written: the next start would stop at it.
    if (text.size() > MAX_FILE_BYTES) {
        log("Preferences not saved: they would take " + std::to_string(text.size()) +
            " bytes, more than the " + std::to_string(MAX_FILE_BYTES) +
            " a preferences file may hold; the file keeps its earlier values");
        return false;
    }
    if (auto err = writeFileAtomically(_path, text, 0600)) {
        _saveFailed(*err);
        return false;
    }
    _values = std::move(next);
    _failureLogged = false;
    return true;
}

void FilePreferenceStore::_saveFailed(const std::string& why) {
    // A full disk fails every save of a run: one line says so, not one per sample.
    if (_failureLogged) return;
    _failureLogged = true;
    log("Preferences not saved: " + why + " (further failures are not logged until a save works)");
}

PreferenceEntries FilePreferenceStore::all() const {
    return PreferenceEntries(_values.begin(), _values.end());
}

} // namespace platform
