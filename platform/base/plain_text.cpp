/*
 * Cleans text for display and measures it in fixed-width columns. The cleaning works on raw bytes,
 * while measuring and cutting decode one character at a time with GLib and look one ahead, since a
 * variation selector widens the character before it. Both use the same width rule, so a cut prefix
 * never measures more than its limit.
 */
#include "platform/base/plain_text.h"

#include <glib.h>

#include <utility>

namespace platform {

std::string plainName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each of these bytes gives its own space, so a CR LF pair becomes two.
        if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            out += ' ';
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        // The embeddings and overrides (E2 80 AA to AE) and the isolates (E2 81 A6 to A9).
        if (c == 0xE2 && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) ||
                (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                // Two here and one from the loop's ++i pass over all three bytes.
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

namespace detail {

constexpr gunichar EMOJI_PRESENTATION = 0xFE0F;

// The character at i and its length in bytes; a byte that starts no valid character is one
// character of its own.
std::pair<gunichar, std::size_t> characterAt(std::string_view text, std::size_t i) {
    const gunichar c = g_utf8_get_char_validated(text.data() + i, gssize(text.size() - i));
    // GLib returns these for a malformed and for a cut-off sequence; a length of 1 keeps the
    // callers' loops moving.
    if (c == gunichar(-1) || c == gunichar(-2)) return {0xFFFD, 1};
    return {c, std::size_t(g_utf8_next_char(text.data() + i) - (text.data() + i))};
}

std::size_t columnsOf(gunichar c, gunichar next) {
    // Tested first, so a combining mark followed by the selector still takes no column.
    if (g_unichar_iszerowidth(c) || g_unichar_type(c) == G_UNICODE_ENCLOSING_MARK) return 0;
    if (g_unichar_iswide(c) || next == EMOJI_PRESENTATION) return 2;
    return 1;
}

} // namespace detail

std::size_t textColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = detail::characterAt(text, i);
        const gunichar next =
            i + length < text.size() ? detail::characterAt(text, i + length).first : 0;
        columns += detail::columnsOf(c, next);
        i += length;
    }
    return columns;
}

std::string columnPrefix(std::string_view text, std::size_t columns) {
    std::size_t used = 0, i = 0;
    while (i < text.size()) {
        const auto [c, length] = detail::characterAt(text, i);
        const gunichar next =
            i + length < text.size() ? detail::characterAt(text, i + length).first : 0;
        const std::size_t width = detail::columnsOf(c, next);
        // With a limit of 2, a plain letter and then a wide character stop after the letter, as 1
        // + 2 exceeds 2. A zero-width character adds 0 and so still fits a full row.
        if (used + width > columns) break;
        used += width;
        i += length;
    }
    return std::string(text.substr(0, i));
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace platform
