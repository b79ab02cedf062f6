// The debug log: one line per message, and an embedded line break starts a new line.
// The shell sends it to standard output; tests install a sink that captures the lines.
//
//   platform::log("Selected unit is: mph");
//   auto previous = platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
#pragma once

#include <functional>
#include <string_view>

namespace platform {

using LogSink = std::function<void(std::string_view line)>;

// Installs sink (an empty one restores standard output) and gives back the one it replaces.
LogSink setLogSink(LogSink sink);

void log(std::string_view message);

} // namespace platform
