/*
 * Holds preferences, credentials and files in ordered maps, so that layers above can be tested
 * without a disk or a keychain. Reads give a copy, or nothing for an unknown name. The files also
 * check each name against the rule of its directory before touching a map, and refuse bad names.
 */
#include "platform/testing/memory_stores.h"

namespace platform {

std::optional<PreferenceValue> MemoryPreferenceStore::read(std::string_view key) const {
    auto it = _values.find(key);
    if (it == _values.end()) return std::nullopt;
    return it->second;
}

bool MemoryPreferenceStore::save(const PreferenceEntries& entries) {
    saves.push_back(entries);
    if (failWrites) return false;
    for (const auto& [key, value] : entries)
        _values.insert_or_assign(key, value);
    return true;
}

PreferenceEntries MemoryPreferenceStore::all() const {
    return PreferenceEntries(_values.begin(), _values.end());
}

std::optional<std::string> MemoryCredentialStore::get(std::string_view name) {
    auto it = _entries.find(name);
    if (it == _entries.end()) return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::put(std::string_view name, std::string_view value) {
    if (failWrites) return false;
    _entries.insert_or_assign(std::string(name), std::string(value));
    return true;
}

bool MemoryCredentialStore::remove(std::string_view name) {
    if (failWrites) return false;
    // Removing a name that is not there still counts as success.
    if (auto it = _entries.find(name); it != _entries.end()) _entries.erase(it);
    return true;
}

namespace detail {
bool nameOk(FileDir dir, std::string_view name) {
    // Resource names have a rule of their own; the other directories share the plain file name
    // rule.
    return dir == FileDir::Resource ? isResourceName(name) : isPlainFileName(name);
}
const char* dirName(FileDir dir) {
    switch (dir) {
    case FileDir::Documents:
        return "documents";
    case FileDir::Temporary:
        return "tmp";
    case FileDir::Resource:
        break;
    }
    return "resources";
}
} // namespace detail

std::optional<std::string> MemoryFiles::pathFor(FileDir dir, std::string_view name) const {
    if (!detail::nameOk(dir, name)) return std::nullopt;
    // The path is only text and the file need not exist: an accepted "a.txt" in Temporary gives
    // "/memory/tmp/a.txt".
    return std::string("/memory/") + detail::dirName(dir) + "/" + std::string(name);
}

std::optional<std::string> MemoryFiles::read(FileDir dir, std::string_view name) const {
    if (!detail::nameOk(dir, name)) return std::nullopt;
    // The directory's value is the map's index, so it must stay within 0 to 2, with Resource at 2,
    // where addResource writes.
    const auto& files = _files[static_cast<int>(dir)];
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

bool MemoryFiles::write(FileDir dir, std::string_view name, std::string_view bytes) {
    // Resources are read-only through this interface, whatever failWrites says.
    if (failWrites || dir == FileDir::Resource || !detail::nameOk(dir, name)) return false;
    _files[static_cast<int>(dir)].insert_or_assign(std::string(name), std::string(bytes));
    return true;
}

bool MemoryFiles::exists(FileDir dir, std::string_view name) const {
    return detail::nameOk(dir, name) && _files[static_cast<int>(dir)].contains(name);
}

bool MemoryFiles::remove(FileDir dir, std::string_view name) {
    if (dir == FileDir::Resource || !detail::nameOk(dir, name)) return false;
    auto& files = _files[static_cast<int>(dir)];
    if (auto it = files.find(name); it != files.end()) files.erase(it);
    return true;
}

} // namespace platform
