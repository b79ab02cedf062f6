// The debug log: one line per message, and an embedded line break starts a new line.
// The shell sends it to standard output; tests install a sink that captures the lines.
//
//   platform::log("Selected unit is: mph");
//   auto previous = platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

using LogSink = std::function<void(std::string_view line)>;

// Installs sink (an empty one restores standard output) and gives back the one it replaces.
LogSink setLogSink(LogSink sink);

void log(std::string_view message);

// The most of one text from outside (an answer) that a log line shows.
inline constexpr std::size_t LOG_EXCERPT_BYTES = 4096;
// What the log may show of a text from outside: its first limit bytes (cut on a whole UTF-8
// character, and said to be cut), with control characters and bytes that are no UTF-8 written
// as escapes (\n, \r, \t, \xNN, \u0085), and so are the bidirectional controls and the line
// separators (\u202e, \u2028), so that the text can neither forge a line of its own, nor turn
// the rest of one around, nor reach a terminal as an escape sequence.
std::string logExcerpt(std::string_view text, std::size_t limit = LOG_EXCERPT_BYTES);

} // namespace platform
