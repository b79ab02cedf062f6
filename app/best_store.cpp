/*
 * Holds the stored JSON values in a map and mirrors them to one file. The constructor loads the
 * file once, read answers from the map alone, and save writes the whole map out again. A file that
 * exists but cannot be read sets _openError, which bars each later save of this object.
 */
#include "app/best_store.h"

#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

namespace app {

BestStore::BestStore(std::string path, std::string what)
    : _path(std::move(path)), _what(std::move(what)) {
    platform::removeStaleTemporaries(_path);
    auto text = platform::readStoredFile(_path, MAX_FILE_BYTES);
    if (!text) {
        if (text.kind() != common::ErrorKind::NotFound) {
            _openError = "cannot read " + _path + ": " + text.error() + "; it is kept as it is";
            platform::log(_what + ": " + _openError);
        }
        return;
    }
    auto json = platform::decodeJson(*text);
    // Valid JSON whose top level is no object, an array for instance, is moved aside like text
    // that does not parse.
    if (json && json->is_object()) {
        for (auto it = json->begin(); it != json->end(); ++it)
            _values.emplace(it.key(), it.value());
        return;
    }
    if (auto aside = platform::moveAside(_path))
        platform::log(_what + ": " + _path + " could not be read; moved aside to " + *aside);
    else
        platform::log(_what + ": " + _path + " could not be read nor moved aside; starting empty");
}

std::optional<platform::Json> BestStore::read(const std::string& key) const {
    const auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
}

bool BestStore::save(const std::string& key, platform::Json value) {
    if (!_openError.empty()) {
        platform::log(_what + " not saved: " + _openError);
        return false;
    }
    platform::Json all = platform::Json::object();
    for (const auto& [k, v] : _values)
        all[k] = v;
    all[key] = value;
    if (auto err = platform::writeFileAtomically(_path, all.dump() + "\n", 0644)) {
        platform::log(_what + " not saved: " + *err);
        return false;
    }
    // The map changes only after the write succeeded, so read never returns a value that failed to
    // reach the file.
    _values[key] = std::move(value);
    return true;
}

} // namespace app
