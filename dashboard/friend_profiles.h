// `_friendDetailsCache` of the cache record: friend id -> that friend's profile, or an empty
// placeholder until it has arrived. A sign-in may bring thousands, so each profile is kept as
// its compact JSON text (the text the cache file holds) and decoded only when a row reads it.
//
//   profiles.set(id, answer);                          // a profile arrived, or Json::object()
//   if (auto p = profiles.profile(id)) name = textField(*p, "username");
//   profiles.appendJson(fileText);                     // `{"id":{...},...}`, ids in order
#pragma once

#include "dashboard/kept_text.h"
#include "platform/base/json.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dashboard {

class FriendProfiles {
public:
    // Id -> the profile's compact text, ids in the order of the file.
    using Entries = std::map<std::string, std::string, std::less<>>;

    // An empty map.
    FriendProfiles() = default;
    // The record lacks the sub-cache (a file without that key).
    static FriendProfiles absent();
    // Null is absent; an object is the map; any other value is kept as it came, and readers
    // take it as empty.
    static FriendProfiles fromJson(const platform::Json& value);
    platform::Json toJson() const;

    bool isAbsent() const { return _form.isAbsent(); }
    // True when it is a map (empty or not), as `is_object()` was.
    bool isMap() const { return _form.isContainer(); }

    // Stores a profile under id, replacing what was there; a sub-cache that is no map becomes
    // an empty one first.
    void set(const std::string& id, const platform::Json& profile);
    // The profile under id, decoded; none when there is no entry.
    std::optional<platform::Json> profile(std::string_view id) const;
    bool contains(std::string_view id) const { return _entries.find(id) != _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    const Entries& entries() const { return _entries; }

    // Appends the JSON text of the whole sub-cache, as encoding toJson() would give it;
    // nothing when it is absent. With spill, out is handed to it (which empties it) whenever
    // it holds SPILL_BYTES or more, so the text can be written out as it grows.
    static constexpr std::size_t SPILL_BYTES = 64 * 1024;
    void appendJson(std::string& out, const std::function<void(std::string&)>& spill = {}) const;
    // The size appendJson adds.
    std::size_t jsonSize() const;

    bool operator==(const FriendProfiles&) const = default;

private:
    SubCacheForm _form{};
    Entries _entries{};
};

} // namespace dashboard
