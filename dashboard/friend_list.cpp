#include "dashboard/friend_list.h"

#include <utility>

namespace dashboard {

namespace detail {
namespace {

std::string recordText(const platform::Json& record) {
    std::string text = platform::encodeJson(record);
    // The encoder grows its text as it goes; thousands are kept.
    text.shrink_to_fit();
    return text;
}

} // namespace
} // namespace detail

FriendList FriendList::absent() {
    FriendList l;
    l._form = Form::absent;
    return l;
}

FriendList FriendList::fromJson(const platform::Json& value) {
    FriendList l;
    if (value.is_null()) return absent();
    if (value.is_array()) {
        l._records.reserve(value.size());
        for (const auto& record : value)
            l._records.push_back(detail::recordText(record));
    } else if (value.is_object() && value.empty()) {
        // An empty list written as {}.
    } else {
        l._form = Form::other;
        l._other = platform::encodeJson(value);
    }
    return l;
}

platform::Json FriendList::toJson() const {
    switch (_form) {
    case Form::absent:
        return platform::Json();
    case Form::other:
        return platform::decodeJson(_other).value_or(platform::Json());
    case Form::list:
        break;
    }
    platform::Json out = platform::Json::array();
    for (std::size_t i = 0; i < _records.size(); ++i)
        out.push_back(record(i));
    return out;
}

platform::Json FriendList::record(std::size_t i) const {
    return platform::decodeJson(_records.at(i)).value_or(platform::Json());
}

void FriendList::push_back(const platform::Json& record) {
    if (_form != Form::list) {
        _form = Form::list;
        _other.clear();
    }
    _records.push_back(detail::recordText(record));
}

void FriendList::appendJson(std::string& out) const {
    switch (_form) {
    case Form::absent:
        return;
    case Form::other:
        out += _other;
        return;
    case Form::list:
        break;
    }
    out += '[';
    for (std::size_t i = 0; i < _records.size(); ++i) {
        if (i) out += ',';
        out += _records[i];
    }
    out += ']';
}

std::size_t FriendList::jsonSize() const {
    switch (_form) {
    case Form::absent:
        return 0;
    case Form::other:
        return _other.size();
    case Form::list:
        break;
    }
    std::size_t size = 2;
    for (const auto& text : _records)
        size += text.size() + 1;
    return size;
}

} // namespace dashboard
