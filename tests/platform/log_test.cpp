#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, EmbeddedLineBreaksStartNewLines) {
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    platform::log("Halvane Cloud: \n----------------");
    platform::log("one");
    platform::setLogSink(std::move(previous));
    EXPECT_EQ(lines, (std::vector<std::string>{"Halvane Cloud: ", "----------------", "one"}));
}
