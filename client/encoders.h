// The encoders of the request layer: the form encoder for parameter values, standard Base64
// with a lenient decoder, the Basic authorisation value and the decimal text of numbers.
//
//   std::string params = "keyword=" + client::formEncode("new york"); // keyword=new+york
//   std::string bytes = client::base64Decode("YW Jj");                // "abc"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client {

// Letters and digits stay, a space becomes "+", a line feed "%0D%0A", every other byte "%XX".
std::string formEncode(std::string_view text);
inline std::string formEncode(const std::string& text) {
    return formEncode(std::string_view(text));
}
inline std::string formEncode(const char* text) {
    return formEncode(std::string_view(text));
}
// An absent value stays absent.
std::optional<std::string> formEncode(const std::optional<std::string>& text);

// Standard alphabet with "=" padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// Never fails: skips every character outside the alphabet and every "=", and drops the bits
// left over at the end.
std::string base64Decode(std::string_view text);

// "Basic " + Base64 of accessKey ":" secretKey.
std::string basicAuthHeader(std::string_view accessKey, std::string_view secretKey);

// Decimal text with up to 14 significant digits and no exponent: 99.5, 3, 0.00001.
std::string numberText(double value);

} // namespace client
