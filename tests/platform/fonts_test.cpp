// The fonts every script needs: texts in the scripts the back end's names and news come in,
// set in each named font the screens use, are drawn with a glyph for every character (no
// boxes), and proportional text with proportional faces only.
#include "platform/display/display_detail.h"
#include "platform/display/font_list.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Sample {
    const char* script;
    const char* text;
};

const Sample SAMPLES[] = {
    {"latin", "Ayla Brandt, Jürgen Ødegård"},
    {"arabic", "سائق الحلبة السريع"},
    {"hebrew", "נהג המסלול המהיר"},
    {"japanese", "サーキットの最速ドライバー"},
    {"chinese", "赛道上最快的车手"},
    {"korean", "서킷의 가장 빠른 드라이버"},
    {"emoji", "🏎️ 🏁 😀 ❤️ 👍🏽"},
    {"mixed", "Ayla سائق נהג サーキット 🏁 1,234,567"},
};

constexpr const char* EMOJI_FACE = "Symbola";

struct NamedFont {
    const char* name;
    bool monospaced;
};
const NamedFont FONTS[] = {
    {"HelveticaNeue", false}, {"HelveticaNeue-Bold", false}, {"HelveticaNeue-CondensedBold", false},
    {"Verdana", false},       {"SystemFont-Bold", false},    {"AverageMono-Bold", true},
    {"AverageMono", true}};

class Fonts : public testing::TestWithParam<Sample> {};

TEST_P(Fonts, EveryCharacterHasAGlyphInEveryNamedFont) {
    const Sample& s = GetParam();
    for (const NamedFont& font : FONTS) {
        const auto runs = platform::fontRuns(s.text, font.name, 15);
        ASSERT_FALSE(runs.empty()) << font.name;
        for (const auto& run : runs) {
            EXPECT_EQ(run.missingGlyphs, 0)
                << font.name << ": \"" << run.text << "\" in " << run.family << " has boxes";
            // Emoji come from one face of their own.
            EXPECT_TRUE(font.monospaced || !run.monospace || run.family == EMOJI_FACE)
                << font.name << ": \"" << run.text << "\" falls back on " << run.family
                << ", a monospaced face";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Fonts, testing::ValuesIn(SAMPLES),
                         [](const auto& info) { return std::string(info.param.script); });

} // namespace

namespace {

// The process loads one font configuration, the platform's, and the font list names its
// faces: the fallback families are there, an installed face the set leaves out is not
// (fonts-noto-core installs Adlam; the set takes only the Noto faces it needs).
TEST(FontSet, IsTheOnlyConfigurationAndTheFontListNamesItsFaces) {
    const std::vector<std::string> names = platform::fontNames();
    ASSERT_EQ(FcConfigGetCurrent(), platform::detail::fontConfig());
    const auto listed = [&](const std::string& family) {
        return std::find(names.begin(), names.end(), family) != names.end();
    };
    for (const char* family :
         {"Liberation Sans", "Liberation Mono", "DejaVu Sans", "Noto Sans Arabic",
          "Noto Sans Hebrew", "Noto Sans CJK JP", "Symbola"})
        EXPECT_TRUE(listed(family)) << family;
    EXPECT_FALSE(listed("Noto Sans Adlam"));
}

} // namespace
