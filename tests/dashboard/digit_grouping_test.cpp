// The banners' and list screens' numbers: the shortest text with at most 14 significant
// digits, separators only in whole numbers, and texts that do not read as numbers.
#include "dashboard/digit_grouping.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* text;
    std::optional<std::string> shown; // none: not a number
};

class NumberText : public testing::TestWithParam<TextCase> {};

TEST_P(NumberText, ReadsAndGroups) {
    EXPECT_EQ(dashboard::groupNumberText(GetParam().text), GetParam().shown) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberText,
    testing::Values(TextCase{"0012", "12"}, TextCase{"999", "999"}, TextCase{"1000", "1,000"},
                    TextCase{"12345678", "12,345,678"}, TextCase{"-1234", "-1,234"},
                    TextCase{"-123", "-123"}, TextCase{"1234.5", "1234.5"},
                    // Step 2 of the grouping alone would make this 1234.5,678.
                    TextCase{"1234.5678", "1234.5678"}, TextCase{"12.50", "12.5"},
                    TextCase{"1e3", "1,000"}, TextCase{" 42 ", "42"}, TextCase{"+5", "5"},
                    TextCase{"99999999999999", "99,999,999,999,999"},
                    // 15 digits need the exponent form, which takes no separators.
                    TextCase{"123456789012345", "1.2345678901234e+14"}, TextCase{"0", "0"},
                    TextCase{"", std::nullopt}, TextCase{"fast", std::nullopt},
                    TextCase{"12 laps", std::nullopt}, TextCase{"0x10", std::nullopt},
                    TextCase{"inf", std::nullopt}, TextCase{"nan", std::nullopt},
                    TextCase{"1e400", std::nullopt}, TextCase{"+-1", std::nullopt},
                    TextCase{"1,000", std::nullopt}));

TEST(GroupDigits, NumbersAsTheListScreensGiveThem) {
    EXPECT_EQ(dashboard::groupDigits(1234567), "1,234,567");
    EXPECT_EQ(dashboard::groupDigits(-12345), "-12,345");
    EXPECT_EQ(dashboard::groupDigits(12.5), "12.5");
    EXPECT_EQ(dashboard::groupDigits(2500), "2,500");
    EXPECT_EQ(dashboard::groupDigits(1e15), "1e+15");
}

} // namespace
