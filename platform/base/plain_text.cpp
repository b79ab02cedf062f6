/*
 * Filters the text in one pass over its bytes, without decoding UTF-8: a byte is replaced, dropped
 * or copied, and a direction mark is recognised by its three-byte sequence.
 */
#include "platform/base/plain_text.h"

namespace platform {

std::string plainName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            out += ' ';
            continue;
        }
        // Must come after the whitespace test, since those characters are below 0x20 too.
        if (c < 0x20 || c == 0x7F) continue;
        // The embeddings and overrides (E2 80 AA to AE) and the isolates (E2 81 A6 to A9).
        if (c == 0xE2 && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) ||
                (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                // With the loop's own step this passes all three bytes.
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace platform
