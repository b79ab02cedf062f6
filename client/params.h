// The parameter text of a request: name=value entries joined by "&" in the order added, each
// value form-encoded, an absent optional value left out whole.
//
//   auto text = detail::Params().add("keyword", keyword).take();
#pragma once

#include "client/encoders.h"

#include <optional>
#include <string>
#include <string_view>

namespace client::detail {

// An id as one segment of a URL path: letters, digits and "-", "_", ".", "~" stay, every other
// byte is escaped, and a segment of dots alone is escaped whole, so that no id can climb out
// of the path it is put into or start a query.
inline std::string pathSegment(std::string_view id) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const bool dotsOnly = !id.empty() && id.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    out.reserve(id.size());
    for (const char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~' ||
                           (c == '.' && !dotsOnly);
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

class Params {
public:
    Params& add(std::string_view name, std::string_view value) {
        if (!_text.empty()) _text += '&';
        _text += name;
        _text += '=';
        _text += formEncode(value);
        return *this;
    }
    Params& add(std::string_view name, const std::string& value) {
        return add(name, std::string_view(value));
    }
    Params& add(std::string_view name, const char* value) {
        return add(name, std::string_view(value));
    }
    Params& add(std::string_view name, const std::optional<std::string>& value) {
        if (value) add(name, std::string_view(*value));
        return *this;
    }
    Params& add(std::string_view name, double value) { return add(name, numberText(value)); }
    const std::string& text() const { return _text; }
    std::string take() { return std::move(_text); }

private:
    std::string _text;
};

} // namespace client::detail
