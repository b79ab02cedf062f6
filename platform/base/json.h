// The JSON reader and writer. Decoding text that is not JSON gives nothing, never an exception;
// nesting deeper than JSON_MAX_DEPTH counts as not JSON, so no decoded value is too deep to
// encode again or to walk.
//
//   if (auto value = platform::decodeJson(response)) { ... (*value)["auth_token"] ... }
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::json;

// Arrays and objects inside each other; the top level counts as one. Real answers nest a few.
inline constexpr int JSON_MAX_DEPTH = 256;

std::optional<Json> decodeJson(std::string_view text);
// Why text does not decode, for one clear log line: "nested deeper than 256 levels", "a
// gzip-compressed body", "empty", "binary data" or "not JSON". Meant for a text that
// decodeJson refused.
std::string whyNotJson(std::string_view text);
// What kind of value it is, for a log line that names a wrong shape: "an object", "a text", ...
std::string kindOfJson(const Json& value);
// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string encodeJson(const Json& value);

} // namespace platform
