// formEncode on any bytes: the result holds only letters, digits, "%XX" and "+", and decoding
// it gives back the input with every line feed preceded by a carriage return.
#include "client/encoders.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1; // lower case is not what the encoder writes
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string encoded = client::formEncode(input);

    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            if (i + 2 >= encoded.size()) __builtin_trap();
            const int hi = hexValue(encoded[i + 1]);
            const int lo = hexValue(encoded[i + 2]);
            if (hi < 0 || lo < 0) __builtin_trap();
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            decoded += c;
        } else {
            __builtin_trap();
        }
    }
    std::string expected;
    for (const char c : input) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    if (decoded != expected) __builtin_trap();
    return 0;
}
