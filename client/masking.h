// Masking of secrets in the client's debug log. Every parameter text, URL and response that the
// log shows passes through maskForLog first. Secrets are masked by place: the values of the
// secret parameters (in form or JSON notation) and of an Authorization header. Beyond that only
// long tokens and keys are masked wherever they stand: a short one, or a password, found inside
// ordinary text would garble it and show the reader what the secret is.
//
//   platform::log(prefix + detail::maskForLog(url, knownTokens));
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace client::detail {

// Fixed length, so the log does not tell how long a secret is.
inline constexpr std::string_view MASK = "********";

// Tokens and keys at least this long are masked wherever they stand. The service's session
// tokens and keys are 40 to 64 characters; a text this long is no word of a name or a message.
inline constexpr std::size_t MIN_TOKEN_LENGTH = 16;

// The parameters whose values never reach the log.
bool isSecretParameter(std::string_view name);

// name=value entries (after the start, "&" or "?") of a secret parameter.
std::string maskFormSecrets(std::string_view text);
// "name": value members of a secret parameter, or of "Authorization" in any case, in JSON text.
std::string maskJsonSecrets(std::string_view text);
// The value of each "Authorization:" header, to the end of its line (or of the JSON string
// that holds it).
std::string maskAuthorizationHeaders(std::string_view text);
// Every occurrence of each token of at least MIN_TOKEN_LENGTH, longest first.
std::string maskKnownTokens(std::string text, const std::vector<std::string>& tokens);

std::string maskForLog(std::string_view text, const std::vector<std::string>& tokens);

} // namespace client::detail
