#include "dashboard/friend_profiles.h"

#include <utility>

namespace dashboard {

namespace detail {
namespace {

using platform::Json;

// An id as a JSON text: the back end's ids need no escapes, any other goes through the
// encoder, so the text is the one the whole record would have.
bool plain(std::string_view id) {
    for (const char c : id)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 ||
            c == '"' || c == '\\')
            return false;
    return true;
}

void appendQuoted(std::string& out, const std::string& id) {
    if (plain(id)) {
        out += '"';
        out += id;
        out += '"';
    } else {
        out += platform::encodeJson(Json(id));
    }
}

std::size_t quotedSize(const std::string& id) {
    return plain(id) ? id.size() + 2 : platform::encodeJson(Json(id)).size();
}

// An empty profile reads as the placeholder however it was written.
std::string profileText(const Json& profile) {
    if (profile.empty() && (profile.is_array() || profile.is_object())) return "{}";
    return keptText(profile);
}

} // namespace
} // namespace detail

FriendProfiles FriendProfiles::absent() {
    FriendProfiles p;
    p._form = SubCacheForm::absent();
    return p;
}

FriendProfiles FriendProfiles::fromJson(const platform::Json& value) {
    FriendProfiles p;
    if (value.is_null()) return absent();
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            p._entries.emplace(it.key(), detail::profileText(it.value()));
    } else if (value.is_array() && value.empty()) {
        // An empty map written as [].
    } else {
        p._form = SubCacheForm::other(value);
    }
    return p;
}

platform::Json FriendProfiles::toJson() const {
    if (auto value = _form.toJson()) return *value;
    platform::Json out = platform::Json::object();
    for (const auto& [id, text] : _entries)
        out[id] = platform::decodeJson(text).value_or(platform::Json());
    return out;
}

void FriendProfiles::set(const std::string& id, const platform::Json& profile) {
    std::string text = detail::profileText(profile);
    _form = SubCacheForm{};
    // Replaced in place: a profile that arrives after its placeholder keeps the node.
    if (auto it = _entries.find(id); it != _entries.end())
        it->second = std::move(text);
    else
        _entries.emplace(id, std::move(text));
}

std::optional<platform::Json> FriendProfiles::profile(std::string_view id) const {
    const auto it = _entries.find(id);
    if (it == _entries.end()) return std::nullopt;
    return platform::decodeJson(it->second);
}

void FriendProfiles::appendJson(std::string& out,
                                const std::function<void(std::string&)>& spill) const {
    if (_form.appendJson(out)) return;
    out += '{';
    bool first = true;
    for (const auto& [id, text] : _entries) {
        if (!first) out += ',';
        first = false;
        detail::appendQuoted(out, id);
        out += ':';
        out += text;
        if (spill && out.size() >= SPILL_BYTES) spill(out);
    }
    out += '}';
}

std::size_t FriendProfiles::jsonSize() const {
    if (auto size = _form.jsonSize()) return *size;
    std::size_t size = 2;
    for (const auto& [id, text] : _entries)
        size += detail::quotedSize(id) + 1 + text.size() + 1;
    return size;
}

} // namespace dashboard
