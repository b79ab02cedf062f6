/*
 * Encodes single values to text and keeps the form of a sub-cache that is not its container. The
 * container form answers false or none, which tells the owner to write its own entries; the other
 * two forms answer in full from _other.
 */
#include "dashboard/kept_text.h"

namespace dashboard {

std::string keptText(const platform::Json& value) {
    std::string text = platform::encodeJson(value);
    // The encoder grows its text as it goes.
    text.shrink_to_fit();
    return text;
}

SubCacheForm SubCacheForm::absent() {
    SubCacheForm f;
    f._kind = Kind::absent;
    return f;
}

SubCacheForm SubCacheForm::other(const platform::Json& value) {
    SubCacheForm f;
    f._kind = Kind::other;
    f._other = platform::encodeJson(value);
    return f;
}

bool SubCacheForm::appendJson(std::string& out) const {
    if (_kind == Kind::container) return false;
    // Absent leaves _other empty, so nothing is added, yet true still keeps the owner from writing
    // its brackets.
    out += _other;
    return true;
}

std::optional<std::size_t> SubCacheForm::jsonSize() const {
    if (_kind == Kind::container) return std::nullopt;
    return _other.size();
}

std::optional<platform::Json> SubCacheForm::toJson() const {
    switch (_kind) {
    case Kind::container:
        return std::nullopt;
    case Kind::absent:
        return platform::Json();
    case Kind::other:
        break;
    }
    return platform::decodeJson(_other).value_or(platform::Json());
}

} // namespace dashboard
