/*
 * Turns values into the text that requests carry: bytes become form-encoded or Base64 text, and
 * doubles become plain decimals. The functions keep no state and build on each other only where
 * one format wraps another, as the Basic value wraps Base64. Text is handled as raw bytes, so form
 * encoding escapes a multi-byte character one byte at a time. Both Base64 directions rely on the
 * same numbering of the alphabet, so the table and base64Value have to change together.
 */
#include "client/encoders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace client {
namespace detail {
namespace {

constexpr char HEX[] = "0123456789ABCDEF";
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The inverse of ALPHABET: the result is the character's index there, so 'a' gives 26 and '0'
// gives 52. The -1 tells the decoder to skip the character.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Takes an unsigned char because a negative char would index before the start of HEX. Byte 0xE9
// becomes "%E9".
void appendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

} // namespace
} // namespace detail

std::string formEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (detail::isAsciiAlnum(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            // A line feed travels as carriage return plus line feed, both escaped.
            if (c == '\n') detail::appendEscape(out, '\r');
            detail::appendEscape(out, c);
        }
    }
    return out;
}

std::optional<std::string> formEncode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return formEncode(std::string_view(*text));
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 3 <= size because size() - 3 would wrap around for inputs shorter than three
    // bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits that are read back as four groups of six: "Man" is 0x4D616E,
        // giving 19, 22, 5, 46 and so "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += detail::ALPHABET[v >> 18];
        out += detail::ALPHABET[(v >> 12) & 63];
        out += detail::ALPHABET[(v >> 6) & 63];
        out += detail::ALPHABET[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // The missing bytes count as zero bits, and padding fills the group to four characters: "M"
    // gives "TQ==" and "Ma" gives "TWE=".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += detail::ALPHABET[v >> 18];
        out += detail::ALPHABET[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += detail::ALPHABET[v >> 18];
        out += detail::ALPHABET[(v >> 12) & 63];
        out += detail::ALPHABET[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int count = 0;
    for (const char ch : text) {
        const int v = detail::base64Value(static_cast<unsigned char>(ch));
        if (v < 0) continue; // "=" and everything outside the alphabet
        // At most six bits are pending before a character is added, so twelve are enough and the
        // mask only discards bits already written out. For "YW", 24 and 22 make 1558; shifting out
        // the four spare bits leaves 97, "a".
        bits = (bits << 6 | static_cast<unsigned>(v)) & 0xFFFFFFu;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string basicAuthHeader(std::string_view accessKey, std::string_view secretKey) {
    std::string pair;
    pair.reserve(accessKey.size() + secretKey.size() + 1);
    pair += accessKey;
    pair += ':';
    pair += secretKey;
    return "Basic " + base64Encode(pair);
}

std::string numberText(double value) {
    // NaN is tested before the sign because every ordering comparison with it is false.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", value);
    const std::string_view shortForm(buf);
    // "%.14g" switches to an exponent below 0.0001 or when the rounded value has more than 14
    // integer digits; 99.5 returns here, 0.00001 goes on.
    if (shortForm.find('e') == std::string_view::npos) return std::string(shortForm);

    // Very large or very small values: place the 14 significant digits without an exponent.
    std::snprintf(buf, sizeof buf, "%.13e", value);
    std::string_view sci(buf);
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.remove_prefix(1);
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    std::string out;
    if (exponent < 0) {
        // 0.00001 has digits "1" and exponent -5, so four zeros go between the point and the
        // digit.
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
        // 1.5e20 has digits "15" and needs 21 places, so 19 zeros follow.
        out = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
              digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return sign + out;
}

} // namespace client
