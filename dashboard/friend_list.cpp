/*
 * Keeps each friend record as its own compact JSON text, converting on the way in and decoding one
 * record at a time on the way out. A sub-cache that is not a list lives in `_form` instead, which
 * the writing methods ask first; the record texts count only when it declines.
 */
#include "dashboard/friend_list.h"

namespace dashboard {

FriendList FriendList::absent() {
    FriendList l;
    l._form = SubCacheForm::absent();
    return l;
}

FriendList FriendList::fromJson(const platform::Json& value) {
    FriendList l;
    if (value.is_null()) return absent();
    if (value.is_array()) {
        l._records.reserve(value.size());
        for (const auto& record : value)
            l._records.push_back(keptText(record));
    } else if (value.is_object() && value.empty()) {
        // An empty list written as {}.
    } else {
        l._form = SubCacheForm::other(value);
    }
    return l;
}

platform::Json FriendList::toJson() const {
    if (auto value = _form.toJson()) return *value;
    platform::Json out = platform::Json::array();
    for (std::size_t i = 0; i < _records.size(); ++i)
        out.push_back(record(i));
    return out;
}

platform::Json FriendList::record(std::size_t i) const {
    return platform::decodeJson(_records.at(i)).value_or(platform::Json());
}

void FriendList::push_back(const platform::Json& record) {
    // Without this reset an absent or foreign value would still answer first in toJson and
    // appendJson, and the new record would never be written.
    _form = SubCacheForm{};
    _records.push_back(keptText(record));
}

void FriendList::appendJson(std::string& out,
                            const std::function<void(std::string&)>& spill) const {
    if (_form.appendJson(out)) return;
    out += '[';
    for (std::size_t i = 0; i < _records.size(); ++i) {
        if (i) out += ',';
        out += _records[i];
        // Tested after a whole record, so out can pass SPILL_BYTES by part of one; what follows
        // the last spill, the closing bracket included, stays in out for the caller.
        if (spill && out.size() >= SPILL_BYTES) spill(out);
    }
    out += ']';
}

std::size_t FriendList::jsonSize() const {
    if (auto size = _form.jsonSize()) return *size;
    std::size_t size = 2;
    for (const auto& text : _records)
        size += text.size() + 1;
    return size;
}

} // namespace dashboard
