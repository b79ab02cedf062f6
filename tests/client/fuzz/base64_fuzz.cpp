// Base64 on any bytes: encoding then decoding gives the bytes back; decoding any text never
// fails, ignores what is outside the alphabet, and re-encodes to the alphabet's letters.
#include "client/encoders.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string encoded = client::base64Encode(bytes);
    if (encoded.size() != (size + 2) / 3 * 4) __builtin_trap();
    if (client::base64Decode(encoded) != bytes) __builtin_trap();

    // The same bytes taken as text: only the letters of the alphabet count.
    std::string letters;
    for (const char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '+' || c == '/') {
            letters += c;
        }
    }
    const std::string decoded = client::base64Decode(bytes);
    if (decoded != client::base64Decode(letters)) __builtin_trap();
    if (decoded.size() != letters.size() * 6 / 8) __builtin_trap();
    // Whole groups of four letters survive a round trip unchanged.
    const std::string whole = letters.substr(0, letters.size() / 4 * 4);
    if (client::base64Encode(client::base64Decode(whole)) != whole) __builtin_trap();
    return 0;
}
