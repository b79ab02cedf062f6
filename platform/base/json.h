// The JSON reader and writer. Decoding text that is not JSON gives nothing, never an exception.
//
//   if (auto value = platform::decodeJson(response)) { ... (*value)["auth_token"] ... }
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::json;

std::optional<Json> decodeJson(std::string_view text);
// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string encodeJson(const Json& value);

} // namespace platform
