/*
 * Converts text to Json values and back.
 */
#include "platform/base/json.h"

#include "common/json_depth.h"

namespace platform {

std::optional<Json> decodeJson(std::string_view text) {
    // Tested on the raw text, before parsing builds a tree that deep.
    if (common::nestsDeeperThan(text, JSON_MAX_DEPTH)) return std::nullopt;
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The text "null" is not discarded: it gives a null Json, not nullopt.
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string encodeJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace platform
