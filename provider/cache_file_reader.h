// Reads the cache file's text as the JSON decoder would, except for the two sub-caches that grow
// with the friends, `_friendsCache` and `_friendDetailsCache`: each of their entries is decoded
// on its own and kept as its compact text as soon as it is whole, so thousands of friends never
// stand as one tree beside their texts. A SAX handler of the JSON library.
//
//   provider::CacheFileReader reader;
//   if (platform::Json::sax_parse(text, &reader) && reader.rest.is_object()) use(reader);
#pragma once

#include "dashboard/friend_list.h"
#include "dashboard/friend_profiles.h"

#include "platform/base/json.h"

#include <cstddef>
#include <optional>
#include <string>

namespace provider {

class CacheFileReader {
public:
    using Json = platform::Json;
    static constexpr const char* LIST_KEY = "_friendsCache";
    static constexpr const char* PROFILES_KEY = "_friendDetailsCache";

    // The document, without the two where they were a list and a map.
    Json rest;
    dashboard::FriendList list = dashboard::FriendList::absent();
    dashboard::FriendProfiles profiles = dashboard::FriendProfiles::absent();
    // The last `_friendsCache` was a list, the last `_friendDetailsCache` a map (the file's
    // later key wins, as in any decoded object); otherwise `rest` holds what came.
    bool listLast = false, profilesLast = false;

    bool null();
    bool boolean(bool v);
    bool number_integer(Json::number_integer_t v);
    bool number_unsigned(Json::number_unsigned_t v);
    bool number_float(Json::number_float_t v, const Json::string_t& s);
    bool string(Json::string_t& v);
    bool binary(Json::binary_t& v);
    bool start_object(std::size_t n);
    bool end_object();
    bool start_array(std::size_t n);
    bool end_array();
    bool key(Json::string_t& k);
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    enum class Kind { scalar, openObject, openArray, close };
    enum class State { main, pending, container, entry };
    enum class Stream { list, profiles };

    template <class Forward> bool on(Kind kind, Forward forward);
    void finishEntry();

    Dom _main{rest, false};
    State _state = State::main;
    Stream _stream = Stream::list;
    int _depth = 0; // containers open in the document, outside the two
    std::string _id{};
    Json _value{}; // the entry being read
    std::optional<Dom> _entry{};
    int _entryDepth = 0;
};

} // namespace provider
