/*
 * Wraps nlohmann::json in its non-throwing modes, with the same depth scan ahead of both the parse
 * and the diagnosis, so the two agree on what is too deep.
 */
#include "platform/base/json.h"

#include "common/json_depth.h"

namespace platform {

std::optional<Json> decodeJson(std::string_view text) {
    if (common::nestsDeeperThan(text, JSON_MAX_DEPTH)) return std::nullopt;
    // A syntax error yields a discarded value here; the text "null" is valid and decodes to a JSON
    // null, not to nothing.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string whyNotJson(std::string_view text) {
    if (text.empty()) return "empty";
    if (common::nestsDeeperThan(text, JSON_MAX_DEPTH))
        return "nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
    // Must come before the control-byte scan, which would report 0x1F as binary data.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1F &&
        static_cast<unsigned char>(text[1]) == 0x8B)
        return "a gzip-compressed body";
    // Unsigned, so UTF-8 bytes from 0x80 up don't count as control characters.
    for (const char c : text.substr(0, 64))
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return "binary data";
    return "not JSON";
}

std::string kindOfJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::null:
        return "null";
    default:
        return "a number";
    }
}

std::string encodeJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace platform
