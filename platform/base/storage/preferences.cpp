#include "platform/base/storage/preferences.h"

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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

FilePreferenceStore::FilePreferenceStore(std::string path) : _path(std::move(path)) {
    removeStaleTemporaries(_path);
    auto text = readStoredFile(_path, MAX_FILE_BYTES);
    if (!text) {
        // No file yet: an empty store. A file that cannot be read must not be written over.
        if (text.kind() != common::ErrorKind::NotFound) {
            _openError = "cannot read the preferences file " + _path + ": " + text.error() +
                         "; it is kept as it is";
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
        log("Preferences file " + _path + " could not be read; moved aside to " + *aside);
    } else {
        log("Preferences file " + _path + " could not be read nor moved aside (" +
            std::strerror(errno) + "); starting empty");
    }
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
    if (auto err = writeFileAtomically(_path, formatPreferences(next), 0600)) {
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
