// Masking for the HTTP client's debug lines: what a request line, its headers or its body
// would tell of a secret becomes "***", wherever it stands in the text.
//
//   debug(platform::maskSecrets("POST https://h/x?auth_token=abc\n\npassword=pw"));
//   // "POST https://h/x?auth_token=***\n\npassword=***"
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Masks the value of an Authorization header; the values of form parameters and of JSON
// members whose names speak of secrets (password, secret, token, key, auth, sig, session, a
// device code); and the user and password of a URL ("https://***@host/").
std::string maskSecrets(std::string_view text);

} // namespace platform
