// Captures every line of the debug log while it lives, for tests that check what was (or was
// never) written.
//
//   velmora_test::LogCapture log;
//   run();
//   EXPECT_TRUE(log.contains("Selected unit is: mph"));
#pragma once

#include "platform/base/log.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora_test {

class LogCapture {
public:
    LogCapture() {
        _previous =
            platform::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { platform::setLogSink(std::move(_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // A line that reads exactly so.
    bool contains(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // Every line, each ended by a line feed.
    std::string all() const {
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        return text;
    }

    std::vector<std::string> lines;

private:
    platform::LogSink _previous;
};

} // namespace velmora_test
