#include "provider/cache_file.h"

#include "provider/cache_file_reader.h"

#include "common/json_depth.h"
#include "platform/base/json.h"

#include <algorithm>
#include <string>
#include <utility>

namespace provider {

namespace detail {

using platform::Json;

struct Field {
    const char* key;
    Json dashboard::CacheRecord::*member;
    bool list; // a list, else an object
};

// In the file's order; the friends list and the friends' profiles go after
// FIELDS[FRIENDS_AFTER].
constexpr Field FIELDS[] = {
    {"_userCache", &dashboard::CacheRecord::_userCache, false},
    {"_achievementsCache", &dashboard::CacheRecord::_achievementsCache, true},
    {"_infoCache", &dashboard::CacheRecord::_infoCache, false},
    {"_newsCache", &dashboard::CacheRecord::_newsCache, true},
    {"_leaderboardsCache", &dashboard::CacheRecord::_leaderboardsCache, true},
    {"_leaderboardDetailsCache", &dashboard::CacheRecord::_leaderboardDetailsCache, false},
};
// An index into FIELDS: 3 is `_newsCache`, so the friends are written between it and
// `_leaderboardsCache`. Putting a field in before it moves that place.
constexpr std::size_t FRIENDS_AFTER = 3;
constexpr const char* LIST_KEY = CacheFileReader::LIST_KEY;
constexpr const char* PROFILES_KEY = CacheFileReader::PROFILES_KEY;

// An empty container reads as the kind the field holds, whichever way it was written.
Json asKind(Json value, bool list) {
    // empty() is true for null as well, so the kind is tested too; null and scalars pass
    // unchanged.
    if (value.empty() && (value.is_array() || value.is_object()))
        return list ? Json::array() : Json::object();
    return value;
}

std::optional<std::string> text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace detail

std::optional<CacheFile> decodeCacheFile(std::string_view text) {
    if (common::nestsDeeperThan(text, platform::JSON_MAX_DEPTH)) return std::nullopt;
    CacheFileReader reader;
    if (!platform::Json::sax_parse(text, &reader) || !reader.rest.is_object()) return std::nullopt;
    platform::Json& json = reader.rest;
    CacheFile file;
    for (const detail::Field& f : detail::FIELDS) {
        auto it = json.find(f.key);
        // A missing key becomes null, which encode leaves out again. Values are moved out of the
        // tree, which works because each of these keys is read once.
        file.record.*f.member =
            it == json.end() ? platform::Json() : detail::asKind(std::move(*it), f.list);
    }
    // Inside the map of scores too: an empty score list.
    if (file.record._leaderboardDetailsCache.is_object())
        for (auto& scores : file.record._leaderboardDetailsCache)
            scores = detail::asKind(std::move(scores), true);
    // With listLast set, the tree may still hold an earlier `_friendsCache` of another kind, which
    // must not win. Otherwise the tree holds what came, for example an empty list written as {}.
    if (reader.listLast) {
        file.record._friendsCache = std::move(reader.list);
    } else {
        auto it = json.find(detail::LIST_KEY);
        file.record._friendsCache = it == json.end() ? dashboard::FriendList::absent()
                                                     : dashboard::FriendList::fromJson(*it);
    }
    if (reader.profilesLast) {
        file.record._friendDetailsCache = std::move(reader.profiles);
    } else {
        auto it = json.find(detail::PROFILES_KEY);
        file.record._friendDetailsCache = it == json.end()
                                              ? dashboard::FriendProfiles::absent()
                                              : dashboard::FriendProfiles::fromJson(*it);
    }
    file.record._loginMode = detail::text(json, "_loginMode");
    file.record._sessionCache = detail::text(json, "_sessionCache");
    file.timestampCache = detail::text(json, "_timestampCache");
    return file;
}

std::string encodeCacheFile(const dashboard::CacheRecord& record,
                            const std::optional<std::string>& timestampCache) {
    return CacheFileEncoder().encode(record, timestampCache);
}

namespace detail {

// Bytes that are not valid UTF-8 come out as the replacement character; the library's default
// handler would throw and no file text would result.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `"key":value`, the key being one of the record's own names (nothing to escape).
std::string member(const char* key, const std::string& value) {
    std::string out;
    out.reserve(std::char_traits<char>::length(key) + value.size() + 3);
    out += '"';
    out += key;
    out += "\":";
    out += value;
    return out;
}

bool isMap(const Field& f) {
    return f.member == &dashboard::CacheRecord::_leaderboardDetailsCache;
}

} // namespace detail

using platform::Json;

// Entry i of _parts belongs to entry i of FIELDS, so a field added to the table needs room in
// _parts, whose size is fixed at 6.
CacheFileEncoder::Part& CacheFileEncoder::_part(Field field) {
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i)
        if (detail::FIELDS[i].member == field) return _parts[i];
    return _parts[0];
}

// Clearing entriesValid as well keeps the next encode from reusing the text of single entries.
void CacheFileEncoder::changed(Field field) {
    Part& part = _part(field);
    part.valid = false;
    part.entriesValid = false;
}

// Leaves entriesValid as it is: after a change to the whole map, naming one key must not make the
// other old entries usable again. For a field other than the map, the whole value is encoded
// whatever the key.
void CacheFileEncoder::changed(Field field, const std::string& key) {
    Part& part = _part(field);
    part.valid = false;
    part.dirty.push_back(key);
}

void CacheFileEncoder::forget() {
    for (Part& part : _parts)
        part = Part{};
}

void CacheFileEncoder::_update(const dashboard::CacheRecord& record) {
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i) {
        const detail::Field& f = detail::FIELDS[i];
        const Json& value = record.*f.member;
        Part& part = _parts[i];
        if (value.is_null()) {
            part = Part{};
            continue;
        }
        if (!part.valid && detail::isMap(f) && value.is_object()) {
            // Walk the map's keys (sorted) beside the entries of the last text.
            std::sort(part.dirty.begin(), part.dirty.end());
            std::vector<std::pair<std::string, std::string>> entries;
            entries.reserve(value.size());
            auto old = part.entries.begin();
            for (auto it = value.begin(); it != value.end(); ++it) {
                const std::string& key = it.key();
                while (old != part.entries.end() && old->first < key)
                    ++old;
                const bool reuse = part.entriesValid && old != part.entries.end() &&
                                   old->first == key &&
                                   !std::binary_search(part.dirty.begin(), part.dirty.end(), key);
                if (reuse) {
                    entries.emplace_back(key, std::move(old->second));
                } else {
                    std::string text = detail::dump(Json(key));
                    text += ':';
                    text += detail::dump(it.value());
                    entries.emplace_back(key, std::move(text));
                }
            }
            std::size_t size = std::char_traits<char>::length(f.key) + 5;
            for (const auto& entry : entries)
                size += entry.second.size() + 1;
            part.text.clear();
            part.text.reserve(size);
            part.text += '"';
            part.text += f.key;
            part.text += "\":{";
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (k) part.text += ',';
                part.text += entries[k].second;
            }
            part.text += '}';
            part.entries = std::move(entries);
            part.entriesValid = true;
            part.dirty.clear();
            part.valid = true;
        } else if (!part.valid) {
            part.text = detail::member(f.key, detail::dump(value));
            part.entries.clear();
            part.entriesValid = false;
            part.dirty.clear();
            part.valid = true;
        }
    }
}

std::string CacheFileEncoder::encode(const dashboard::CacheRecord& record,
                                     const std::optional<std::string>& timestampCache) {
    _update(record);
    std::string out;
    _join(record, timestampCache, out, {}, true);
    return out;
}

bool CacheFileEncoder::encodeTo(const dashboard::CacheRecord& record,
                                const std::optional<std::string>& timestampCache,
                                const platform::ByteSink& sink) {
    _update(record);
    bool ok = true;
    std::string piece;
    piece.reserve(2 * dashboard::FriendList::SPILL_BYTES);
    const auto spill = [&](std::string& text) {
        ok = ok && sink(text);
        text.clear();
    };
    _join(record, timestampCache, piece, spill, false);
    if (!piece.empty()) spill(piece);
    return ok;
}

void CacheFileEncoder::_join(const dashboard::CacheRecord& record,
                             const std::optional<std::string>& timestampCache, std::string& out,
                             const std::function<void(std::string&)>& spill, bool sized) const {
    std::vector<std::string> tail;
    if (record._loginMode)
        tail.push_back(detail::member("_loginMode", detail::dump(Json(*record._loginMode))));
    if (record._sessionCache)
        tail.push_back(detail::member("_sessionCache", detail::dump(Json(*record._sessionCache))));
    if (timestampCache)
        tail.push_back(detail::member("_timestampCache", detail::dump(Json(*timestampCache))));
    const auto& list = record._friendsCache;
    const auto& profiles = record._friendDetailsCache;
    const std::string listName = detail::member(detail::LIST_KEY, "");
    const std::string profilesName = detail::member(detail::PROFILES_KEY, "");

    if (sized) {
        // Sized first: the file is megabytes with thousands of friends, and a text that
        // doubles as it grows would hold up to twice that.
        std::size_t size = 2;
        for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i)
            if (_parts[i].valid) size += _parts[i].text.size() + 1;
        if (!list.isAbsent()) size += listName.size() + list.jsonSize() + 1;
        if (!profiles.isAbsent()) size += profilesName.size() + profiles.jsonSize() + 1;
        for (const auto& text : tail)
            size += text.size() + 1;
        out.reserve(out.size() + size);
    }

    out += '{';
    bool first = true;
    const auto comma = [&out, &first] {
        if (!first) out += ',';
        first = false;
    };
    const auto spillFull = [&out, &spill] {
        if (spill && out.size() >= dashboard::FriendList::SPILL_BYTES) spill(out);
    };
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i) {
        if (_parts[i].valid) {
            comma();
            out += _parts[i].text;
            spillFull();
        }
        if (i != detail::FRIENDS_AFTER) continue;
        // Joined anew each time: the friends are kept as their texts already.
        if (!list.isAbsent()) {
            comma();
            out += listName;
            list.appendJson(out, spill);
        }
        if (!profiles.isAbsent()) {
            comma();
            out += profilesName;
            profiles.appendJson(out, spill);
        }
    }
    for (const auto& text : tail) {
        comma();
        out += text;
    }
    out += '}';
}

} // namespace provider
