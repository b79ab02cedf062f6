// The world records rows on screen, for names in every script: the rank, the value and the
// unit of each row are drawn at exactly the pixels of an all-ASCII row (same baseline, same
// places), the row reads left to right whatever the name's direction, and the name stays in
// its field.
#include "app/records_screen.h"
#include "app/score_rows.h"

#include "platform/base/event_loop.h"
#include "platform/display/stage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* FONT = "AverageMono-Bold";
constexpr int ROW = 40; // each row 40 units high, one under the other

struct NameCase {
    const char* script;
    const char* name;
};

const NameCase NAMES[] = {
    {"arabic", "سائق الحلبة السريع جدا"},
    {"hebrew", "נהג המסלול המהיר"},
    {"japanese", "サーキットの最速ドライバー"},
    {"chinese", "赛道上最快的车手"},
    {"emoji", "🏎️🏁😀❤️👍🏽🏎️🏁"},
    {"wideEmoji", "🏎️🏎️🏎️🏎️🏎️🏎️🏎️🏎️"},
    {"accents", "J\xC3\xBCrgen \xC3\x98"
                "deg"},
    {"rtlThenDigits", "سائق 1234"},
};

class RecordsRows : public testing::TestWithParam<NameCase> {
protected:
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, platform::StageConfig{320, 2 * ROW, 2, {}}};

    // Row i (from 0) with the text, at y = i * ROW.
    std::shared_ptr<platform::DisplayObject> row(int i, const std::string& text) {
        auto g = stage.root().newGroup();
        g->setPosition(0, i * ROW);
        return app::recordsRowContent(text, *g, FONT);
    }
    // The pixels of [x0, x1) x [y0, y1) in content units, at the stage's scale, row by row.
    std::vector<std::uint8_t> pixels(double x0, double x1, int top) {
        const int s = 2, stride = stage.stride();
        std::vector<std::uint8_t> out;
        for (int y = top * s; y < (top + ROW) * s; ++y)
            out.insert(out.end(), stage.pixels() + y * stride + int(x0) * s * 4,
                       stage.pixels() + y * stride + int(x1) * s * 4);
        return out;
    }
};

TEST_P(RecordsRows, RankValueAndUnitStandWhereTheyStandInAnAsciiRow) {
    const std::string ascii = app::formatScoreRow(7, "Ann", 1000, " km/h");
    const std::string other = app::formatScoreRow(7, GetParam().name, 1000, " km/h");
    auto plain = row(0, ascii);
    auto fields = row(1, other);
    ASSERT_TRUE(dynamic_cast<platform::Text*>(plain.get())) << "an ASCII row is one text";
    auto* g = dynamic_cast<platform::Group*>(fields.get());
    ASSERT_TRUE(g) << "drawn field by field";
    stage.render();
    // The value column: from the end of the name field to the screen's edge.
    const auto* text = dynamic_cast<platform::Text*>(plain.get());
    const double cell = text->width() / double(ascii.size());
    const double restLeft = 10 + 20 * cell;
    EXPECT_EQ(pixels(restLeft - 1, 320, 0), pixels(restLeft - 1, 320, ROW))
        << "the value and unit are the ASCII row's pixels";
    EXPECT_EQ(pixels(0, 10 + 4 * cell, 0), pixels(0, 10 + 4 * cell, ROW)) << "and the rank";
    // The name stays in its field, left to right after the rank.
    const platform::DisplayObject* name = nullptr;
    for (const auto& c : g->children())
        if (c->name == "name") name = c.get();
    ASSERT_TRUE(name);
    const platform::Bounds b = name->contentBounds();
    EXPECT_GE(b.xMin, 10 + 4 * cell - 0.01);
    EXPECT_LE(b.xMax, 10 + 19 * cell + 0.01) << "at most 15 columns wide";
    const auto* t = dynamic_cast<const platform::Text*>(name);
    EXPECT_FALSE(t->isShortened()) << "the whole cut name is drawn";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RecordsRows, testing::ValuesIn(NAMES),
                         [](const auto& info) { return std::string(info.param.script); });

} // namespace
