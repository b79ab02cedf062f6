// Masking of secrets in the client's debug log. Every parameter text, URL and response that the
// log shows passes through maskForLog first: the values of the secret parameters (in form or
// JSON notation) and every known secret wherever it stands become MASK.
//
//   platform::log(prefix + detail::maskForLog(url, knownSecrets));
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace client::detail {

// Fixed length, so the log does not tell how long a secret is.
inline constexpr std::string_view MASK = "********";

// The parameters whose values never reach the log.
bool isSecretParameter(std::string_view name);

// name=value entries (after the start, "&" or "?") of a secret parameter.
std::string maskFormSecrets(std::string_view text);
// "name": value members of a secret parameter in JSON text.
std::string maskJsonSecrets(std::string_view text);
// Every occurrence of each non-empty secret, longest first.
std::string maskKnownSecrets(std::string text, const std::vector<std::string>& secrets);

std::string maskForLog(std::string_view text, const std::vector<std::string>& secrets);

} // namespace client::detail
