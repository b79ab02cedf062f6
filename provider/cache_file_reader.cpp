/*
 * Routes the JSON parser's events to one of two places: the ordinary tree `rest`, or a small tree
 * for one friend's entry at a time. Values and brackets go through on(), which follows a state:
 * main until a top-level friends key, pending until its value begins, container between entries,
 * entry inside a nested one. When the container closes, events go to `rest` again. A false return
 * stops the parse.
 */
#include "provider/cache_file_reader.h"

namespace provider {

bool CacheFileReader::null() {
    return on(Kind::scalar, [](Dom& d) { return d.null(); });
}
bool CacheFileReader::boolean(bool v) {
    return on(Kind::scalar, [v](Dom& d) { return d.boolean(v); });
}
bool CacheFileReader::number_integer(Json::number_integer_t v) {
    return on(Kind::scalar, [v](Dom& d) { return d.number_integer(v); });
}
bool CacheFileReader::number_unsigned(Json::number_unsigned_t v) {
    return on(Kind::scalar, [v](Dom& d) { return d.number_unsigned(v); });
}
bool CacheFileReader::number_float(Json::number_float_t v, const Json::string_t& s) {
    return on(Kind::scalar, [v, &s](Dom& d) { return d.number_float(v, s); });
}
bool CacheFileReader::string(Json::string_t& v) {
    return on(Kind::scalar, [&v](Dom& d) { return d.string(v); });
}
bool CacheFileReader::binary(Json::binary_t& v) {
    return on(Kind::scalar, [&v](Dom& d) { return d.binary(v); });
}
bool CacheFileReader::start_object(std::size_t n) {
    return on(Kind::openObject, [n](Dom& d) { return d.start_object(n); });
}
bool CacheFileReader::end_object() {
    return on(Kind::close, [](Dom& d) { return d.end_object(); });
}
bool CacheFileReader::start_array(std::size_t n) {
    return on(Kind::openArray, [n](Dom& d) { return d.start_array(n); });
}
bool CacheFileReader::end_array() {
    return on(Kind::close, [](Dom& d) { return d.end_array(); });
}

// Keys inside the two friends containers do not reach `rest`. A profile's own key is kept until
// its value is whole, as set() needs both.
bool CacheFileReader::key(Json::string_t& k) {
    switch (_state) {
    case State::main:
        // Directly inside the top level, which is then an object.
        if (_depth == 1 && (k == LIST_KEY || k == PROFILES_KEY)) {
            _stream = k == LIST_KEY ? Stream::list : Stream::profiles;
            _state = State::pending;
            return true;
        }
        return _main.key(k);
    case State::container:
        _id = k;
        return true;
    case State::entry:
        return _entry->key(k);
    case State::pending:
        break;
    }
    return false;
}

template <class Forward> bool CacheFileReader::on(Kind kind, Forward forward) {
    switch (_state) {
    case State::pending: {
        const bool isList = _stream == Stream::list;
        // Only a list for `_friendsCache` and an object for `_friendDetailsCache` are taken apart.
        // Starting afresh drops what an earlier key of the same name had filled in.
        if (kind == (isList ? Kind::openArray : Kind::openObject)) {
            if (isList) {
                list = dashboard::FriendList{};
                listLast = true;
            } else {
                profiles = dashboard::FriendProfiles{};
                profilesLast = true;
            }
            _state = State::container;
            // Undone when the container closes, so later top-level keys are again seen at depth 1.
            ++_depth;
            return true;
        }
        // Not what these hold: kept as it came, like any other sub-cache.
        Json::string_t name = isList ? LIST_KEY : PROFILES_KEY;
        (isList ? listLast : profilesLast) = false;
        // key() held the name back, and the tree needs it before the value: `_friendsCache` with
        // null puts both into `rest`.
        _state = State::main;
        if (!_main.key(name)) return false;
    }
        [[fallthrough]];
    case State::main:
        if (kind == Kind::close) --_depth;
        if (kind == Kind::openObject || kind == Kind::openArray) ++_depth;
        return forward(_main);
    case State::container:
        if (kind == Kind::close) {
            _state = State::main;
            --_depth;
            return true;
        }
        // The parser writes into _value through a reference, so _value is cleared before the
        // parser is made, and finishEntry drops the parser first.
        _value = Json();
        _entry.emplace(_value, false);
        if (kind == Kind::scalar) {
            const bool ok = forward(*_entry);
            finishEntry();
            return ok;
        }
        _state = State::entry;
        _entryDepth = 1;
        return forward(*_entry);
    case State::entry: {
        // Zero means the entry's own bracket has closed: {"a":[1]} goes 1, 2, 1, 0.
        if (kind == Kind::close) --_entryDepth;
        if (kind == Kind::openObject || kind == Kind::openArray) ++_entryDepth;
        const bool ok = forward(*_entry);
        if (_entryDepth == 0) {
            finishEntry();
            _state = State::container;
        }
        return ok;
    }
    }
    return false;
}

void CacheFileReader::finishEntry() {
    if (_stream == Stream::list)
        list.push_back(_value);
    else
        profiles.set(_id, _value);
    _entry.reset();
    _value = Json();
}

} // namespace provider
