// `_friendsCache` of the cache record: the friends list as the back end answered it, each
// record with `friend_id`. A sign-in may bring thousands, so each record is kept as its compact
// JSON text (the text the cache file holds) and decoded only when it is read.
//
//   dashboard::FriendList list = dashboard::FriendList::fromJson(answer);
//   for (std::size_t i = 0; i < list.size(); ++i) use(list.record(i));
//   list.appendJson(fileText);                         // `[{...},...]`
#pragma once

#include "dashboard/kept_text.h"
#include "platform/base/json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dashboard {

class FriendList {
public:
    // An empty list.
    FriendList() = default;
    // The record lacks the sub-cache (a file without that key).
    static FriendList absent();
    // Null is absent; a list is the list (an empty object reads as an empty list); any other
    // value is kept as it came, and readers take it as empty.
    static FriendList fromJson(const platform::Json& value);
    platform::Json toJson() const;

    bool isAbsent() const { return _form.isAbsent(); }
    // True when it is a list (empty or not), as `is_array()` was.
    bool isList() const { return _form.isContainer(); }

    // The records of a list; none for anything else.
    std::size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    // The record at i (below size()), decoded.
    platform::Json record(std::size_t i) const;
    // Appends a record at the end; a sub-cache that is no list becomes an empty one first.
    void push_back(const platform::Json& record);

    // Appends the JSON text of the whole sub-cache, as encoding toJson() would give it;
    // nothing when it is absent. With spill, out is handed to it (which empties it) whenever
    // it holds SPILL_BYTES or more, so the text can be written out as it grows.
    static constexpr std::size_t SPILL_BYTES = 64 * 1024;
    void appendJson(std::string& out, const std::function<void(std::string&)>& spill = {}) const;
    // The size appendJson adds.
    std::size_t jsonSize() const;

    bool operator==(const FriendList&) const = default;

private:
    SubCacheForm _form{};
    std::vector<std::string> _records{};
};

} // namespace dashboard
