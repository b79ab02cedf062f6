// The decoding of a login answer: the token when the answer holds one, else the text
// a failed login reports (the first entry of `errors`, or the answer's text itself).
//
//   auto answer = client::decodeLoginAnswer(response.text);
//   if (answer.authToken) { ... } else { show(answer.errorText); }
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client {

struct LoginAnswer {
    std::optional<std::string> authToken; // present only on a successful login
    std::string errorText;                // what a failed login reports
};

[[nodiscard]] LoginAnswer decodeLoginAnswer(std::string_view text);

} // namespace client
