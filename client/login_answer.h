// The decoding of a login answer: the token when the answer holds one, else the text
// a failed login reports (the first entry of `errors`, or the answer's text itself).
//
//   common::Result<std::string> token = client::decodeLoginAnswer(response.text);
//   if (token) { use(*token); } else { show(token.error()); }
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace client {

// The token, or what a failed login reports.
common::Result<std::string> decodeLoginAnswer(std::string_view text);
// What a failed login with this answer reports, token or not.
[[nodiscard]] std::string loginErrorText(std::string_view text);

} // namespace client
