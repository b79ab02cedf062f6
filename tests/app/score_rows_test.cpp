/*
 * Checks the text of the score table without drawing it: expected strings are put together by hand
 * and compared with what the formatting functions return. The row tests hand one rank, name, value
 * and unit to formatScoreRow; the response tests start a step earlier, from JSON text, and so also
 * cover which entries become rows and how these are numbered. A row is a rank field of four
 * characters, a name field of sixteen columns, three spaces, then the value and its unit.
 */
#include "app/score_rows.h"
#include "platform/base/plain_text.h"
#include "support/param_name.h"

#include <gtest/gtest.h>

namespace {

using app::formatScoreRow;
using app::scoreRows;
using app::scoreRowsFromResponse;

// Expected rows as their fields: rank, name padded to 16 bytes, three spaces, value, unit.
std::string spaces(int n) {
    return std::string(std::size_t(n), ' ');
}

struct RowCase {
    const char* what;
    std::size_t rank;
    std::string name;
    double value;
    std::string expected;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }
};

// A name keeps at most 15 columns of its 16, so a space is left after it. The spaces leading a
// value are chosen before rounding: 9.999 gets the three of a one-digit value and prints as 10.00,
// one character wider than the rows around it. Seven two-column letters fill 14 columns and get
// two spaces; an ASCII letter in front makes 15 and leaves one.
const RowCase ROW_CASES[] = {
    {"rank 9 takes two spaces", 9, "Ann", 5.5, "9.  Ann" + spaces(13) + "   " + "   5.50 km/h"},
    {"rank 10 takes one", 10, "Ann", 5.5, "10. Ann" + spaces(13) + "   " + "   5.50 km/h"},
    {"rank 99", 99, "Ann", 5.5, "99. Ann" + spaces(13) + "   " + "   5.50 km/h"},
    {"20-byte name shows 15 and one space", 1, "ABCDEFGHIJKLMNOPQRST", 55.5,
     "1.  ABCDEFGHIJKLMNO" + spaces(1) + "   " + "  55.50 km/h"},
    {"555.5 has one lead", 1, "Bob", 555.5, "1.  Bob" + spaces(13) + "   " + " 555.50 km/h"},
    {"5555.5 has none", 1, "Bob", 5555.5, "1.  Bob" + spaces(13) + "   " + "5555.50 km/h"},
    {"ten thousand", 1, "Bob", 10000, "1.  Bob" + spaces(13) + "   " + "10000.00 km/h"},
    {"9.999 keeps three spaces", 1, "Bob", 9.999, "1.  Bob" + spaces(13) + "   " + "   10.00 km/h"},
    {"99.999 keeps two", 1, "Bob", 99.999, "1.  Bob" + spaces(13) + "   " + "  100.00 km/h"},
    {"zero", 1, "Bob", 0, "1.  Bob" + spaces(13) + "   " + "   0.00 km/h"},
    {"empty name", 2, "", 12.25, "2.  " + spaces(16) + "   " + "  12.25 km/h"},
    // Names outside ASCII are cut and padded by columns, so the value ends where it does for
    // an ASCII name.
    {"a two-byte letter is one column", 1, "ABCDEFGHIJKLMN\xC3\xA9XYZ", 5.5,
     "1.  ABCDEFGHIJKLMN\xC3\xA9" + spaces(1) + "   " + "   5.50 km/h"},
    {"a short accented name", 1, "J\xC3\xBCrgen", 5.5,
     "1.  J\xC3\xBCrgen" + spaces(10) + "   " + "   5.50 km/h"},
    {"arabic", 4, "سائق الحلبة السريع جدا", 1000,
     "4.  سائق الحلبة الس" + spaces(1) + "   " + "1000.00 km/h"},
    {"hebrew", 1, "נהג", 55.5, "1.  נהג" + spaces(13) + "   " + "  55.50 km/h"},
    // Wide characters take two columns: the eighth would reach column 16.
    {"japanese", 1, "サーキットの最速ドライバー", 55.5,
     "1.  サーキットの最" + spaces(2) + "   " + "  55.50 km/h"},
    {"japanese beside ascii", 1, "Aサーキットの最速", 55.5,
     "1.  Aサーキットの最" + spaces(1) + "   " + "  55.50 km/h"},
    {"emoji and a variation selector", 1, "🏎️🏁 Ann", 5.5,
     "1.  🏎️🏁 Ann" + spaces(8) + "   " + "   5.50 km/h"},
    {"a combining mark takes no column", 1, "Zoe\xCC\x88 Lane", 5.5,
     "1.  Zoe\xCC\x88 Lane" + spaces(8) + "   " + "   5.50 km/h"},
    // Values in full while a row holds them, in the board's own unit.
    {"a record over the fastest fix", 1, "Bob", 5555.5,
     "1.  Bob" + spaces(13) + "   " + "5555.50 km/h"},
    {"seven whole digits", 1, "Bob", 9999999.99,
     "1.  Bob" + spaces(13) + "   " + "9999999.99 km/h"},
    {"beyond what a row holds", 1, "Bob", 10000000,
     "1.  Bob" + spaces(13) + "   " + ">9999999.99 km/h"},
    {"far below", 1, "Bob", -10000000, "1.  Bob" + spaces(13) + "   " + "<-9999999.99 km/h"},
};

// The plain tests below reuse this name without this fixture. That works because the table's cases
// are registered under the Table/ prefix, which makes them another suite.
class ScoreRowFormat : public testing::TestWithParam<RowCase> {};

TEST_P(ScoreRowFormat, MatchesByteForByte) {
    const RowCase& c = GetParam();
    EXPECT_EQ(formatScoreRow(c.rank, c.name, c.value, " km/h"), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ScoreRowFormat, testing::ValuesIn(ROW_CASES),
                         velmora_test::PrintedName());

TEST(ScoreRowFormat, ValuesBelowTenThousandEndInOneColumn) {
    // The first row sets the width for the rest: 4 for the rank, 16 for the name, 3 spaces and 7
    // for the value make 30.
    std::size_t end = 0;
    for (double v : {5.5, 55.5, 555.5, 5555.5}) {
        std::string row = formatScoreRow(1, "x", v, "");
        if (end == 0) end = row.size();
        EXPECT_EQ(row.size(), end) << v;
    }
    // Both are 31 long for different reasons: 9.999 keeps three leading spaces before 10.00, while
    // 10000.00 takes eight characters with none.
    EXPECT_EQ(formatScoreRow(1, "x", 9.999, "").size(), end + 1);
    EXPECT_EQ(formatScoreRow(1, "x", 10000, "").size(), end + 1);
}

// Whatever script a name is in, its row has as many columns up to the end of the value as an
// ASCII row, so the values end in one column.
TEST(ScoreRowFormat, ValuesEndInOneColumnForNamesInEveryScript) {
    // Measured in columns, since size() counts UTF-8 bytes and would differ between scripts even
    // where the rows line up.
    const std::size_t ascii = platform::textColumns(formatScoreRow(1, "Ann", 123.45, ""));
    for (const char* name :
         {"سائق الحلبة السريع جدا", "נהג המסלול המהיר", "サーキットの最速ドライバー",
          "赛道上最快的车手", "서킷의 가장 빠른 드라이버",
          "🏎️🏁😀❤️👍🏽🏎️🏁😀", "Aサ", "Zoe\xCC\x88",
          "J\xC3\xBCrgen \xC3\x98"
          "deg\xC3\xA5rd"}) {
        const std::string row = formatScoreRow(1, name, 123.45, "");
        EXPECT_EQ(platform::textColumns(row), ascii) << name;
        EXPECT_TRUE(row.ends_with("    123.45")) << name;
    }
}

TEST(Utf8Prefix, CutsOnlyAtCharacterStarts) {
    // With three-byte characters a limit of 15 falls on a boundary and keeps five of them, while
    // 14 and 13 fall inside the fifth and go back to 12 bytes.
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    std::string name;
    for (int i = 0; i < 6; ++i)
        name += euro; // 18 bytes
    EXPECT_EQ(app::utf8Prefix(name, 15), name.substr(0, 15));
    EXPECT_EQ(app::utf8Prefix(name, 14), name.substr(0, 12));
    EXPECT_EQ(app::utf8Prefix(name, 13), name.substr(0, 12));
    EXPECT_EQ(app::utf8Prefix("short", 15), "short");
}

std::string entries(int n) {
    std::string text = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) text += ",";
        text += R"({"username":"u)" + std::to_string(i) + R"(","value":)" + std::to_string(i) + "}";
    }
    return text + "]";
}

// A rank of 100 would use all four characters of the rank field and touch the name, so the list
// ends at 99 however many entries arrive.
TEST(ScoreRows, AtMostNinetyNineRows) {
    auto rows = scoreRowsFromResponse(entries(150), true);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 99u);
    EXPECT_EQ(rows->back().substr(0, 4), "99. ");
    EXPECT_EQ(rows->front().substr(0, 4), "1.  ");
}

TEST(ScoreRows, UnitSuffixFollowsTheFlagGiven) {
    auto kmh = scoreRowsFromResponse(entries(1), true);
    auto mph = scoreRowsFromResponse(entries(1), false);
    ASSERT_TRUE(kmh && mph);
    EXPECT_TRUE((*kmh)[0].ends_with(" km/h"));
    EXPECT_TRUE((*mph)[0].ends_with(" mph"));
}

// Two outcomes must stay apart: text that is not JSON gives no result at all, while JSON that
// holds no list gives a result with no rows. A caller can then keep an old list in the first case
// and empty it in the second.
TEST(ScoreRows, AnswersWithoutEntries) {
    EXPECT_FALSE(scoreRowsFromResponse("<html>", true));
    EXPECT_FALSE(scoreRowsFromResponse("", true));
    for (const char* text : {"[]", R"({"errors":["Invalid or missing auth_token"]})", "42"}) {
        auto rows = scoreRowsFromResponse(text, true);
        ASSERT_TRUE(rows) << text;
        EXPECT_TRUE(rows->empty()) << text;
    }
}

// Entries whose value is not a number are dropped, as is the one that is no object. A name that is
// absent or not a string becomes a blank field instead. Ranks are given after the dropping, so the
// three survivors out of six are numbered 1 to 3.
TEST(ScoreRows, EntriesWithoutNameOrNumber) {
    auto rows = scoreRowsFromResponse(
        R"([{"username":"a","value":"fast"},{"value":7},{"username":3,"value":8.5},
            {"username":"b"},"junk",{"username":"c","value":9}])",
        true);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], "1.  " + spaces(16) + "   " + "   7.00 km/h");
    EXPECT_EQ((*rows)[1], "2.  " + spaces(16) + "   " + "   8.50 km/h");
    EXPECT_EQ((*rows)[2], "3.  c" + spaces(15) + "   " + "   9.00 km/h");
}

// What a hostile board can send: names that would reverse or split a row or hide a NUL in it,
// and speeds no source gives. Each row stays one line of the fixed width.
TEST(ScoreRows, HostileNamesAndValuesKeepTheRowsShape) {
    struct Case {
        const char* what;
        // The escapes are JSON text in raw strings, decoded only by the parser, so even the NUL
        // case is an ordinary C string here.
        const char* entry; // one JSON entry
        bool kmh;
        std::string expected;
    };
    // Direction controls, the NUL and the escape character vanish and take no column; a line break
    // turns into a space, so Ann Smith remains two words.
    const Case cases[] = {
        {"a right-to-left override", R"({"username":"\u202eevil","value":5})", true,
         "1.  evil" + spaces(12) + "   " + "   5.00 km/h"},
        {"embeddings and isolates", R"({"username":"\u202aA\u202b\u202cB\u2066C\u2069","value":5})",
         true, "1.  ABC" + spaces(13) + "   " + "   5.00 km/h"},
        {"a line break", R"({"username":"Ann\nSmith","value":5})", true,
         "1.  Ann Smith" + spaces(7) + "   " + "   5.00 km/h"},
        {"a NUL and an escape", R"({"username":"A\u0000B\u001b[2J","value":5})", true,
         "1.  AB[2J" + spaces(11) + "   " + "   5.00 km/h"},
        {"1e308 km/h", R"({"username":"Ann","value":1e308})", true,
         "1.  Ann" + spaces(13) + "   " + ">9999999.99 km/h"},
        {"1e308 on a km/h board after a switch to mph", R"({"username":"Ann","value":1e308})",
         false, "1.  Ann" + spaces(13) + "   " + ">9999999.99 mph"},
        {"-1e308", R"({"username":"Ann","value":-1e308})", true,
         "1.  Ann" + spaces(13) + "   " + "<-9999999.99 km/h"},
        {"a speed over the fastest fix, after a switch to mph",
         R"({"username":"Ann","value":5555.5})", false,
         "1.  Ann" + spaces(13) + "   " + "5555.50 mph"},
    };
    for (const auto& c : cases) {
        const auto rows = scoreRowsFromResponse(std::string("[") + c.entry + "]", c.kmh);
        ASSERT_TRUE(rows) << c.what;
        ASSERT_EQ(rows->size(), 1u) << c.what;
        EXPECT_EQ((*rows)[0], c.expected) << c.what;
    }
}

} // namespace
