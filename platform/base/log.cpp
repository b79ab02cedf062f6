#include "platform/base/log.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform {
namespace {
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}
} // namespace

LogSink setLogSink(LogSink sink) {
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

// A message that ends in a line break gives one more, empty line: "a\n" is written as "a" and then
// an empty line, and an empty message as one empty line.
void log(std::string_view message) {
    const LogSink& sink = currentSink();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        const std::string_view line = message.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (sink) {
            sink(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!sink) std::fflush(stdout);
}

namespace detail {

// The length of the well-formed UTF-8 character at the start of s, 0 when there is none.
std::size_t utf8Length(std::string_view s) {
    // s must not be empty, since its first byte is read unchecked; cont checks the size for the
    // later ones, so a character cut off by the end counts as none.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0; // overlong
        if (c == 0xED && b(1) > 0x9F) return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;
        // F4 90 would begin a character above U+10FFFF, the last code point.
        if (c == 0xF4 && b(1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// The code point of one well-formed UTF-8 character.
unsigned codePoint(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 2) return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    if (s.size() == 3) return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
}

// The characters that turn the rest of a line around (bidirectional overrides, embeddings,
// isolates, marks) or end it (the line and paragraph separators): a name holding one could make
// a log line read as another.
bool reordersOrBreaks(unsigned cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// Works from the highest digit down: 0x1b with two digits shifts by 4, then by 0, and appends 1b
// after the prefix.
void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static const char HEX[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += HEX[(value >> shift) & 0xF];
}

} // namespace detail

std::string logExcerpt(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = detail::utf8Length(text.substr(i));
        if (i + std::max<std::size_t>(n, 1) > limit) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 0) {
            detail::appendHex(out, "\\x", c, 2);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            detail::appendHex(out, "\\x", c, 2);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // The C1 controls, CSI among them.
            detail::appendHex(out, "\\u00", static_cast<unsigned char>(text[i + 1]), 2);
        } else if (const unsigned cp = n >= 2 ? detail::codePoint(text.substr(i, n)) : 0;
                   detail::reordersOrBreaks(cp)) {
            detail::appendHex(out, "\\u", cp, 4);
        } else {
            out.append(text, i, n);
        }
        i += std::max<std::size_t>(n, 1);
    }
    if (i < text.size())
        out +=
            "... (cut at " + std::to_string(i) + " of " + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace platform
