// Reads the "friends" answer's text as the JSON decoder would, except that a list's records are
// decoded one at a time and kept as their compact texts as soon as each is whole: ten thousand
// friends never stand as one decoded tree beside the answer's text. An answer that is no list
// (a refusal, a wrong shape) is decoded whole, as it is small.
//
//   auto answer = provider::readFriendsAnswer(*event.response, ProviderCache::MAX_FRIENDS);
//   if (!answer) notJson();
//   else if (answer->isList) keep(std::move(answer->list), std::move(answer->ids));
#pragma once

#include "dashboard/friend_list.h"

#include "platform/base/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provider {

struct FriendsAnswer {
    // The answer is a list: its first max records are in list, the `friend_id` of each that has
    // one in ids (in list order), and held counts them all.
    bool isList = false;
    dashboard::FriendList list{};
    std::vector<std::string> ids{};
    std::size_t held = 0;
    // Any other answer, decoded (null included).
    platform::Json other{};
};

// None for text that decodeJson refuses (not JSON, nested deeper than JSON_MAX_DEPTH).
std::optional<FriendsAnswer> readFriendsAnswer(std::string_view text, std::size_t max);

} // namespace provider
