#include "provider/cache_file.h"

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

// In the file's order; the friends' profiles go after FIELDS[PROFILES_AFTER].
constexpr Field FIELDS[] = {
    {"_userCache", &dashboard::CacheRecord::_userCache, false},
    {"_achievementsCache", &dashboard::CacheRecord::_achievementsCache, true},
    {"_infoCache", &dashboard::CacheRecord::_infoCache, false},
    {"_newsCache", &dashboard::CacheRecord::_newsCache, true},
    {"_friendsCache", &dashboard::CacheRecord::_friendsCache, true},
    {"_leaderboardsCache", &dashboard::CacheRecord::_leaderboardsCache, true},
    {"_leaderboardDetailsCache", &dashboard::CacheRecord::_leaderboardDetailsCache, false},
};
constexpr std::size_t PROFILES_AFTER = 4;
constexpr const char* PROFILES_KEY = "_friendDetailsCache";

// An empty container reads as the kind the field holds, whichever way it was written.
Json asKind(Json value, bool list) {
    if (value.empty() && (value.is_array() || value.is_object()))
        return list ? Json::array() : Json::object();
    return value;
}

std::optional<std::string> text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Reads the file's text as the JSON decoder would, except for the map of friends' profiles:
// each profile is decoded on its own and kept as its compact text as soon as it is whole, so
// thousands of profiles never stand as one tree beside their texts.
class RecordReader {
public:
    Json rest; // the document without that map
    dashboard::FriendProfiles profiles = dashboard::FriendProfiles::absent();
    bool profilesLast = false; // the last `_friendDetailsCache` was a map

    bool null() {
        return on(Kind::scalar, [](Dom& d) { return d.null(); });
    }
    bool boolean(bool v) {
        return on(Kind::scalar, [v](Dom& d) { return d.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v) {
        return on(Kind::scalar, [v](Dom& d) { return d.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return on(Kind::scalar, [v](Dom& d) { return d.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return on(Kind::scalar, [v, &s](Dom& d) { return d.number_float(v, s); });
    }
    bool string(Json::string_t& v) {
        return on(Kind::scalar, [&v](Dom& d) { return d.string(v); });
    }
    bool binary(Json::binary_t& v) {
        return on(Kind::scalar, [&v](Dom& d) { return d.binary(v); });
    }
    bool start_object(std::size_t n) {
        return on(Kind::openObject, [n](Dom& d) { return d.start_object(n); });
    }
    bool end_object() {
        return on(Kind::close, [](Dom& d) { return d.end_object(); });
    }
    bool start_array(std::size_t n) {
        return on(Kind::openArray, [n](Dom& d) { return d.start_array(n); });
    }
    bool end_array() {
        return on(Kind::close, [](Dom& d) { return d.end_array(); });
    }
    bool key(Json::string_t& k) {
        switch (_state) {
        case State::main:
            // Directly inside the top level, which is then an object.
            if (_depth == 1 && k == PROFILES_KEY) {
                _state = State::pending;
                return true;
            }
            return _main.key(k);
        case State::map:
            _id = k;
            return true;
        case State::profile:
            return _profile->key(k);
        case State::pending:
            break;
        }
        return false;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    enum class Kind { scalar, openObject, openArray, close };
    enum class State { main, pending, map, profile };

    template <class Forward> bool on(Kind kind, Forward forward) {
        switch (_state) {
        case State::pending:
            if (kind == Kind::openObject) {
                profiles = dashboard::FriendProfiles{};
                profilesLast = true;
                _state = State::map;
                ++_depth;
                return true;
            }
            {
                // No map: kept as it came, like any other sub-cache.
                Json::string_t name = PROFILES_KEY;
                profilesLast = false;
                _state = State::main;
                if (!_main.key(name)) return false;
            }
            [[fallthrough]];
        case State::main:
            if (kind == Kind::close) --_depth;
            if (kind == Kind::openObject || kind == Kind::openArray) ++_depth;
            return forward(_main);
        case State::map:
            if (kind == Kind::close) {
                _state = State::main;
                --_depth;
                return true;
            }
            _value = Json();
            _profile.emplace(_value, false);
            if (kind == Kind::scalar) {
                const bool ok = forward(*_profile);
                finishProfile();
                return ok;
            }
            _state = State::profile;
            _profileDepth = 1;
            return forward(*_profile);
        case State::profile: {
            if (kind == Kind::close) --_profileDepth;
            if (kind == Kind::openObject || kind == Kind::openArray) ++_profileDepth;
            const bool ok = forward(*_profile);
            if (_profileDepth == 0) {
                finishProfile();
                _state = State::map;
            }
            return ok;
        }
        }
        return false;
    }

    void finishProfile() {
        profiles.set(_id, _value);
        _profile.reset();
        _value = Json();
    }

    Dom _main{rest, false};
    State _state = State::main;
    int _depth = 0; // containers open in the document, outside the map
    std::string _id;
    Json _value; // the profile being read
    std::optional<Dom> _profile{};
    int _profileDepth = 0;
};

} // namespace detail

std::optional<CacheFile> decodeCacheFile(std::string_view text) {
    if (common::nestsDeeperThan(text, platform::JSON_MAX_DEPTH)) return std::nullopt;
    detail::RecordReader reader;
    if (!platform::Json::sax_parse(text, &reader) || !reader.rest.is_object()) return std::nullopt;
    platform::Json& json = reader.rest;
    CacheFile file;
    for (const detail::Field& f : detail::FIELDS) {
        auto it = json.find(f.key);
        file.record.*f.member =
            it == json.end() ? platform::Json() : detail::asKind(std::move(*it), f.list);
    }
    // Inside the map of scores too: an empty score list.
    if (file.record._leaderboardDetailsCache.is_object())
        for (auto& scores : file.record._leaderboardDetailsCache)
            scores = detail::asKind(std::move(scores), true);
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

CacheFileEncoder::Part& CacheFileEncoder::_part(Field field) {
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i)
        if (detail::FIELDS[i].member == field) return _parts[i];
    return _parts[0];
}

void CacheFileEncoder::changed(Field field) {
    Part& part = _part(field);
    part.valid = false;
    part.entriesValid = false;
}

void CacheFileEncoder::changed(Field field, const std::string& key) {
    Part& part = _part(field);
    part.valid = false;
    part.dirty.push_back(key);
}

void CacheFileEncoder::forget() {
    for (Part& part : _parts)
        part = Part{};
}

std::string CacheFileEncoder::encode(const dashboard::CacheRecord& record,
                                     const std::optional<std::string>& timestampCache) {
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

    std::vector<std::string> tail;
    if (record._loginMode)
        tail.push_back(detail::member("_loginMode", detail::dump(Json(*record._loginMode))));
    if (record._sessionCache)
        tail.push_back(detail::member("_sessionCache", detail::dump(Json(*record._sessionCache))));
    if (timestampCache)
        tail.push_back(detail::member("_timestampCache", detail::dump(Json(*timestampCache))));
    const auto& profiles = record._friendDetailsCache;
    const std::string profilesName = detail::member(detail::PROFILES_KEY, "");

    // Sized first: the file is megabytes with thousands of friends, and a text that doubles
    // as it grows would hold up to twice that.
    std::size_t size = 2;
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i)
        if (_parts[i].valid) size += _parts[i].text.size() + 1;
    if (!profiles.isAbsent()) size += profilesName.size() + profiles.jsonSize() + 1;
    for (const auto& text : tail)
        size += text.size() + 1;

    std::string out;
    out.reserve(size);
    out += '{';
    const auto comma = [&out] {
        if (out.size() > 1) out += ',';
    };
    for (std::size_t i = 0; i < std::size(detail::FIELDS); ++i) {
        if (_parts[i].valid) {
            comma();
            out += _parts[i].text;
        }
        if (i == detail::PROFILES_AFTER && !profiles.isAbsent()) {
            comma();
            out += profilesName;
            profiles.appendJson(out);
        }
    }
    for (const auto& text : tail) {
        comma();
        out += text;
    }
    out += '}';
    return out;
}

} // namespace provider
