/*
 * Checks the text dump of a JSON value, both as it reaches the log and as the returned lines.
 * Objects and arrays print as blocks, scalars as one line, and an empty line ends either form.
 */
#include "app/print_r.h"

#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(PrintR, EntriesNestedBlocksAndTheClosingEmptyLine) {
    const auto v = platform::Json::parse(R"({"id":"42","ok":true,"value":12.5,"tags":["a",2]})");
    std::vector<std::string> lines;
    auto old = platform::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    app::print_r(v);
    // Put back before the first ASSERT, which could leave the test early while the sink still
    // refers to the local `lines`.
    platform::setLogSink(old);

    ASSERT_EQ(lines.size(), 10u);
    // The address differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("table: 0x[0-9a-f]+ \\{")));
    EXPECT_EQ(lines[1], "  [id] => \"42\"");
    EXPECT_EQ(lines[2], "  [ok] => true");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("  \\[tags\\] => table: 0x[0-9a-f]+ \\{")));
    // Nested block: indent of the key's length plus 8; closing brace at plus 6.
    EXPECT_EQ(lines[4], "              [1] => \"a\"");
    // Array entries count from 1. The key "tags" gives 4 + 8, plus the outer 2, so 14 spaces; the
    // closing brace has 4 + 6 + 2 = 12.
    EXPECT_EQ(lines[5], "              [2] => 2");
    EXPECT_EQ(lines[6], "            }");
    EXPECT_EQ(lines[7], "  [value] => 12.5");
    EXPECT_EQ(lines[8], "}");
    EXPECT_EQ(lines[9], "");
}

// A JSON null prints as nil.
TEST(PrintR, AScalarIsOneLine) {
    EXPECT_EQ(app::print_rLines(platform::Json("x")), (std::vector<std::string>{"\"x\"", ""}));
    EXPECT_EQ(app::print_rLines(platform::Json(nullptr)), (std::vector<std::string>{"nil", ""}));
}

} // namespace
