/*
 * Drives a scrolling list with made-up touches on a stage whose clock is virtual, and checks where
 * the list's group ends up. The fixture's build() fills the list, touch() sends presses, moves and
 * releases through the stage, and loop.advance() runs the frames in which tracking, highlight,
 * momentum and snap-back do their work. Because time passes only through those calls, the order of
 * touches and advances in a test decides what velocity is measured before the finger lifts.
 */
#include "app/records_table_view.h"

#include "platform/base/log.h"
#include "platform/display/stage.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

using platform::TouchPhase;

namespace {

namespace fs = std::filesystem;

// A 320 x 40 row picture written once, so rows have the height the records list has.
std::string rowPictureDir() {
    // The static is initialised once per process, so the picture is written on the first call
    // only; the pid in the path keeps test processes running side by side apart. The height sets
    // the numbers below: 3 rows are 120 tall, 30 rows 1200.
    static const std::string dir = [] {
        fs::path d = fs::temp_directory_path() / ("table_view_test_" + std::to_string(::getpid()));
        fs::create_directories(d);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 40);
        cairo_surface_write_to_png(s, (d / "row.png").c_str());
        cairo_surface_destroy(s);
        return d.string();
    }();
    return dir;
}

class TableView : public testing::Test {
protected:
    // Members are built top to bottom and destroyed in reverse: the stage needs the loop and tv
    // needs the stage, so this order must stay.
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {.resourceDirs = {rowPictureDir()}}};
    std::shared_ptr<app::tableView> tv = app::tableView::create(stage);
    std::shared_ptr<app::List> list;
    std::vector<int> taps;
    std::vector<std::string> lines;
    platform::LogSink previous;

    void SetUp() override {
        // The sink captures the fixture, so TearDown has to put the previous one back before lines
        // is destroyed.
        previous = platform::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override { platform::setLogSink(previous); }

    // May be called again within a test; list then points to the new list. With the defaults, 30
    // rows start at 60 and reach their lower limit at 568 - 1200 = -632.
    void build(int rows, double top = 60, double bottom = 0) {
        std::vector<std::string> data;
        for (int i = 1; i <= rows; ++i)
            data.push_back("row " + std::to_string(i));
        list = tv->newList({.data = data,
                            .defaultImage = "row.png",
                            .over = "row.png",
                            .onRelease =
                                [this](const platform::TouchEvent&) {
                                    taps.push_back(1);
                                    return true;
                                },
                            .top = top,
                            .bottom = bottom,
                            .callback =
                                [](const std::string& item, platform::Group& row) {
                                    return row.newText(item, 10, 10, platform::systemFont, 14);
                                }});
    }
    void touch(platform::TouchPhase phase, double x, double y) { stage.dispatchTouch(phase, x, y); }
    double y() const { return list->group->y(); }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(TableView, RowsStackDownwardsEachBehindTheOnesBefore) {
    build(3);
    EXPECT_EQ(y(), 60);
    ASSERT_EQ(list->rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->rows[std::size_t(i)]->id, i + 1);
        EXPECT_EQ(list->rows[std::size_t(i)]->group->y(), 40 * i);
    }
    EXPECT_EQ(list->height(), 120);
    EXPECT_EQ(list->group->child(1), list->rows[2]->group) << "the last row is drawn lowest";
    EXPECT_EQ(tv->currentList(), list);
}

struct TapCase {
    const char* what;
    double drag;
    double endX;
    bool tap;
    friend void PrintTo(const TapCase& c, std::ostream* os) { *os << c.what; }
};

class TableViewTap : public TableView, public testing::WithParamInterface<TapCase> {};

TEST_P(TableViewTap, ReleaseIsATapOnlyWithinTheSlopAndTheRow) {
    build(30);
    list->group->setY(-100); // well inside its bounds, so no pull or snap-back interferes
    touch(TouchPhase::Began, 160, 200);
    loop.advance(50);
    touch(TouchPhase::Moved, 160, 200 + GetParam().drag);
    loop.advance(50);
    touch(TouchPhase::Ended, GetParam().endX, 200 + GetParam().drag);
    EXPECT_EQ(taps.size(), GetParam().tap ? 1u : 0u) << GetParam().what;
    if (GetParam().tap) {
        const double rest = y();
        loop.advance(1000);
        EXPECT_EQ(tv->velocity(), 0);
        EXPECT_EQ(y(), rest) << "a tap leaves no momentum";
    }
    EXPECT_EQ(stage.focus(), nullptr);
}

// Nine pixels either way still make a tap and ten do not. A release at x 320 still counts as on
// the row; one at 330 does not, even with no drag at all.
INSTANTIATE_TEST_SUITE_P(
    Table, TableViewTap,
    testing::Values(TapCase{"down9", 9, 160, true}, TapCase{"up9", -9, 160, true},
                    TapCase{"down10", 10, 160, false}, TapCase{"up10", -10, 160, false},
                    TapCase{"outside", 0, 330, false}, TapCase{"edge", 0, 320, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TableView, PullPastTopMovesAtHalfSpeedAndSnapsBackIn400ms) {
    build(30);
    touch(TouchPhase::Began, 160, 100);
    // The position before a move decides its speed: from exactly 60 the 10 pixels count in full,
    // giving 70; from 70, past the top, the next 20 count half, giving 80.
    touch(TouchPhase::Moved, 160, 110); // at top: full speed
    EXPECT_EQ(y(), 70);
    touch(TouchPhase::Moved, 160, 130); // past top: half speed
    EXPECT_EQ(y(), 80);
    touch(TouchPhase::Ended, 160, 130);
    loop.advance(17); // the momentum frame starts the snap-back
    ASSERT_TRUE(list->tween);
    EXPECT_TRUE(stage.transitions().isRunning(*list->tween));
    loop.advance(200);
    EXPECT_GT(y(), 60);
    EXPECT_LT(y(), 70) << "eased out: more than half the way after half the time";
    loop.advance(200);
    EXPECT_EQ(y(), 60);
    EXPECT_FALSE(stage.transitions().isRunning(*list->tween));
}

TEST_F(TableView, PushPastTheEndMovesAtHalfSpeed) {
    build(30);
    // This is 568 - 1200 = -632. The first move goes to -642 in full, then 20 pixels count half
    // and end at -652.
    list->group->setY(tv->lowerLimit(*list, 0));
    const double lower = y();
    touch(TouchPhase::Began, 160, 300);
    touch(TouchPhase::Moved, 160, 290); // at the lower limit: full speed
    touch(TouchPhase::Moved, 160, 270); // past it: half speed
    EXPECT_EQ(y(), lower - 10 - 10);
}

TEST_F(TableView, FlingComesToRestAtTheLowerLimit) {
    build(30, 60, 20);
    const double lower = 568 - 1200 - 20;
    touch(TouchPhase::Began, 160, 400);
    // A frame on each side of the move lets tracking see it: 100 pixels in about 17 ms is near -6
    // per ms. Momentum alone would carry the list roughly 900 pixels, more than the 612 left from
    // -40 to -652, so the limit has to stop it.
    loop.advance(17);
    touch(TouchPhase::Moved, 160, 300);
    loop.advance(17); // tracking measures the move
    EXPECT_LT(tv->velocity(), -1);
    touch(TouchPhase::Ended, 160, 300);
    loop.advance(3000);
    EXPECT_EQ(y(), lower);
    EXPECT_FALSE(tv->scrolling());
}

TEST_F(TableView, ShortListReleasedBelowItsLimitReturnsToTop) {
    build(3); // 120 tall: the lower limit is 448, above top
    touch(TouchPhase::Began, 160, 100);
    touch(TouchPhase::Moved, 160, 50); // below the lower limit from the start: half speed
    // 60 already lies past the limit of 448, so the 50 pixels count half: 60 - 25 = 35.
    EXPECT_EQ(y(), 35);
    touch(TouchPhase::Ended, 160, 50);
    loop.advance(1000);
    EXPECT_EQ(y(), 60);
}

TEST_F(TableView, MomentumAppliesFrictionPerFrameAndStopsBelowOneHundredth) {
    build(30);
    list->group->setY(-300);
    touch(TouchPhase::Began, 160, 200);
    touch(TouchPhase::Ended, 160, 200); // a tap: momentum handler on, velocity 0
    EXPECT_TRUE(tv->scrolling());
    tv->setVelocity(0.0111);
    // The threshold is tested before friction is applied: 0.0111 passes and becomes 0.00999, and
    // only the next frame finds it under 0.01 and stops.
    loop.advance(17);
    EXPECT_NEAR(tv->velocity(), 0.0111 * 0.9, 1e-12);
    EXPECT_TRUE(tv->scrolling());
    loop.advance(17);
    EXPECT_EQ(tv->velocity(), 0);
    EXPECT_FALSE(tv->scrolling());
}

TEST_F(TableView, MomentumMovesByVelocityTimesIntervalRoundedDown) {
    build(30);
    list->group->setY(-300);
    touch(TouchPhase::Began, 160, 200);
    touch(TouchPhase::Ended, 160, 200);
    tv->setVelocity(-1);
    tv->setLastScrollTime(0);
    ASSERT_TRUE(tv->scrollList(10));
    EXPECT_EQ(y(), -309) << "-300 + -0.9 * 10";
    ASSERT_TRUE(tv->scrollList(15));
    // The interval is now 15 - 10 = 5 and friction has made the velocity -0.81, so -309 - 4.05 =
    // -313.05, which rounds down to -314.
    EXPECT_EQ(y(), std::floor(-309 - 0.81 * 5));
}

TEST_F(TableView, HighlightAfterMoreThan100msUntilTheTouchMoves) {
    build(5);
    auto& row = *list->rows[0];
    touch(TouchPhase::Began, 160, 70);
    loop.advance(100);
    EXPECT_FALSE(row.over->isVisible()) << "not at 100 ms";
    loop.advance(17);
    EXPECT_TRUE(row.over->isVisible());
    EXPECT_FALSE(row.defaultImage->isVisible());
    EXPECT_TRUE(logged("highlight"));
    touch(TouchPhase::Moved, 160, 72);
    EXPECT_FALSE(row.over->isVisible());
    EXPECT_TRUE(row.defaultImage->isVisible());
    touch(TouchPhase::Ended, 160, 72);
    EXPECT_FALSE(row.over->isVisible());
}

TEST_F(TableView, PressThatMovesEarlyNeverHighlights) {
    build(5);
    touch(TouchPhase::Began, 160, 70);
    loop.advance(50);
    // The move ends the wait for the highlight for good: holding still for the next 500 ms does
    // not start it again.
    touch(TouchPhase::Moved, 160, 75);
    loop.advance(500);
    EXPECT_FALSE(list->rows[0]->over->isVisible());
    EXPECT_FALSE(logged("highlight"));
}

TEST_F(TableView, ANewPressCancelsTheSnapBack) {
    build(30);
    touch(TouchPhase::Began, 160, 100);
    touch(TouchPhase::Moved, 160, 140);
    touch(TouchPhase::Ended, 160, 140);
    loop.advance(100);
    ASSERT_TRUE(list->tween);
    // Copied before the press, so the check below does not depend on what the press does to
    // list->tween.
    const auto tween = *list->tween;
    touch(TouchPhase::Began, 160, 120);
    EXPECT_FALSE(stage.transitions().isRunning(tween));
    const double held = y();
    loop.advance(500);
    EXPECT_EQ(y(), held);
    touch(TouchPhase::Ended, 160, 120);
}

// The scores answer replaces the list while the finger is on it, as the records screen does:
// the old list leaves the display and the new one is built in its place.
TEST_F(TableView, AListBuiltDuringADragTakesOverTheTouchAndTheMomentum) {
    build(30);
    touch(TouchPhase::Began, 160, 200);
    loop.advance(17);
    touch(TouchPhase::Moved, 160, 180);
    EXPECT_EQ(y(), 40);
    auto old = list;
    old->group->removeSelf();
    build(30);
    EXPECT_FALSE(old->rows[3]->isFocus) << "the old row lets the touch go";
    old.reset();
    loop.advance(17);
    touch(TouchPhase::Moved, 160, 140);
    // The new list starts at 60 and 60 + (140 - 180) = 20: the distance counts from the last move
    // at 180, not from the press at 200, which would give 0.
    EXPECT_EQ(y(), 20) << "the rest of the drag moves the new list";
    loop.advance(17);
    EXPECT_LT(tv->velocity(), -1) << "measured on the new list";
    touch(TouchPhase::Ended, 160, 140);
    EXPECT_FALSE(tv->tracking());
    EXPECT_EQ(stage.focus(), nullptr);
    const double released = y();
    loop.advance(17);
    EXPECT_LT(y(), released) << "the momentum moves the new list";
    EXPECT_TRUE(taps.empty());
}

TEST_F(TableView, AnEmptyListBuiltDuringADragEndsIt) {
    build(30);
    touch(TouchPhase::Began, 160, 200);
    loop.advance(17);
    list->group->removeSelf();
    // With no rows there is nothing to take the touch over, so tracking and focus end here and the
    // later move and release leave the list at 60.
    build(0);
    EXPECT_FALSE(tv->tracking());
    EXPECT_EQ(stage.focus(), nullptr);
    touch(TouchPhase::Moved, 160, 150);
    touch(TouchPhase::Ended, 160, 150);
    EXPECT_EQ(y(), 60);
}

TEST_F(TableView, DebugLinesAndCleanUp) {
    build(4);
    touch(TouchPhase::Began, 160, 70);
    touch(TouchPhase::Ended, 160, 70);
    EXPECT_TRUE(logged("touch: began"));
    EXPECT_TRUE(logged("touch: ended"));
    // The tap above left the momentum handler running, and cleanUp has to stop it as well as empty
    // the group.
    list->cleanUp();
    EXPECT_TRUE(logged("tableView cleanUp"));
    EXPECT_EQ(list->group->numChildren(), 0);
    EXPECT_FALSE(tv->scrolling());
}

TEST_F(TableView, TouchesAfterTheModuleIsGoneAreNotHandled) {
    build(3);
    // The fixture still holds the list and its rows are still on the stage at y 70, yet the press
    // must come back unhandled.
    tv.reset();
    EXPECT_FALSE(stage.dispatchTouch(TouchPhase::Began, 160, 70));
}

} // namespace
