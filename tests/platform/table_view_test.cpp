/*
 * Drives a table view with synthetic touches, moves time on with loop.advance, and checks which
 * rows get drawn, which row events fire and where scrolling comes to rest. The fixture's callbacks
 * count the draws of each row and write events down as text, and the tests compare those records
 * with the list's own state. Rows count from 1 and are 36 units high unless a test gives another
 * height, so expected offsets are sums of 36 set against a view 302 high. Tables of cases cover
 * lazy rows, gestures and pulls past an end; single tests cover momentum, the indicator and
 * changes to the rows.
 */
#include "platform/display/table_view.h"

#include "display_fixture.h"
#include "platform/display/stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using platform::RowPhase;
using platform::TableView;
using platform::TouchPhase;

namespace {

// The portrait list rectangle of the dashboard's list screens.
constexpr double TOP = 150, LEFT = 21, WIDTH = 278, HEIGHT = 302;
constexpr double X = 160; // inside the list, left of the scroll indicator

class TableViewTest : public velmora_test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        write("mask.png", velmora_test::solid(280, 304, 0xFFFFFFFF));
        makeStage();
    }

    std::shared_ptr<TableView> make(std::vector<platform::TableRow> rows) {
        list = platform::newTableView(stage->root(), options(std::move(rows)));
        return list;
    }
    std::shared_ptr<TableView> make(int rows) {
        // With no rows given, rowCount asks for that many rows of the default measures, 36 units
        // high in the sums below.
        auto o = options({});
        o.rowCount = rows;
        list = platform::newTableView(stage->root(), std::move(o));
        return list;
    }
    platform::TableViewOptions options(std::vector<platform::TableRow> rows) {
        return {.top = TOP,
                .left = LEFT,
                .width = WIDTH,
                .height = HEIGHT,
                .mask = "mask.png",
                .rows = std::move(rows),
                .onRowRender =
                    [this](int index, platform::Group& row) {
                        ++renders[index];
                        row.newText("row " + std::to_string(index), 10, 8, platform::systemFont,
                                    15);
                    },
                .onRowEvent =
                    [this](const platform::RowEvent& e) {
                        events.push_back(std::string(platform::rowPhaseName(e.phase)) + " " +
                                         std::to_string(e.index));
                        // Dims the row and never undoes it, so a later alpha of 1 shows that the
                        // list itself took the press look back.
                        if (e.phase == RowPhase::Press) e.row->setAlpha(0.7);
                    }};
    }

    void touch(TouchPhase phase, double x, double y) { stage->dispatchTouch(phase, x, y); }
    // A drag by dy in steps of 20 units every stepMs, then the release.
    void fling(double fromY, double dy, std::int64_t stepMs = 16) {
        touch(TouchPhase::Began, X, fromY);
        // A dy of -100 gives 5 moves, 80 ms in all at the default pace, then a release at the time
        // and place of the last move. A dy under 20 gives no move at all, only the touch down and
        // the release.
        const int steps = int(std::abs(dy) / 20);
        for (int i = 1; i <= steps; ++i) {
            loop.advance(stepMs);
            touch(TouchPhase::Moved, X, fromY + dy * i / steps);
        }
        touch(TouchPhase::Ended, X, fromY + dy);
    }
    // Runs frames until the list rests, at most limitMs.
    void runUntilRest(std::int64_t limitMs = 10000) {
        for (std::int64_t t = 0; t < limitMs && list->isMoving(); t += 16)
            loop.advance(16);
        ASSERT_FALSE(list->isMoving()) << "still moving after " << limitMs << " ms";
    }
    // The y on screen of the middle of row index.
    double rowMiddle(int index) const { return TOP + 36 * (index - 1) + 18 - list->scrollOffset(); }

    std::shared_ptr<TableView> list;
    std::map<int, int> renders;
    std::vector<std::string> events;
};

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// Lazy rows

struct WindowCase {
    const char* name;
    double offset;
    int first, last;           // the rows that exist: those within half a view of the view
    int firstShown, lastShown; // those in view
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class TableViewWindow : public TableViewTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(TableViewWindow, OnlyTheRowsInViewAndAMarginExist) {
    make(1000);
    // Offsets beyond the end are held at maxOffset: 1000 rows make 36,000 units, less the view of
    // 302 gives 35,698, which is why pastTheEnd expects the same rows as end.
    list->scrollToOffset(GetParam().offset);
    EXPECT_EQ(list->renderedRows(), range(GetParam().first, GetParam().last));
    const auto rows = list->children().front();
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Group>(rows)->numChildren(),
              GetParam().last - GetParam().first + 1)
        << "no other row is a display object";
    std::vector<int> shown;
    for (int i : list->renderedRows())
        if (list->rowGroup(i)->isVisible()) shown.push_back(i);
    EXPECT_EQ(shown, range(GetParam().firstShown, GetParam().lastShown));
}

// For middle, the view runs from 3600 to 3902 and the margin of 151 widens it to 3449 to 4053. Row
// 96 ends at 3456 and row 113 starts at 4032, so those are the outermost rows; in view, row 101
// starts at 3600 and row 109 at 3888.
INSTANTIATE_TEST_SUITE_P(Table, TableViewWindow,
                         testing::Values(WindowCase{"top", 0, 1, 13, 1, 9},
                                         WindowCase{"middle", 3600, 96, 113, 101, 109},
                                         WindowCase{"end", 35698, 988, 1000, 992, 1000},
                                         WindowCase{"pastTheEnd", 99999, 988, 1000, 992, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, EveryRowIsDrawnOnceWhenItFirstComesIntoViewAndNotAgainNearTheMargin) {
    make(200);
    // Steps of 7 are shorter than a row, so no row is jumped over. The loop ends at 6895, the last
    // multiple of 7 below the end at 6898, so the exact end takes a call of its own.
    for (double offset = 0; offset <= list->maxOffset(); offset += 7)
        list->scrollToOffset(offset);
    list->scrollToOffset(list->maxOffset());
    ASSERT_EQ(renders.size(), 200u);
    for (const auto& [index, count] : renders)
        EXPECT_EQ(count, 1) << "row " << index;
    // A finger resting at the margin does not draw the rows there over and over.
    const double at = list->scrollOffset();
    // Going back 40 moves the start of the margin from 6747 to 6707, so row 187, which ends at
    // 6732, is inside it at one offset and outside at the other. The count stays at 1 only if the
    // list does not drop a row the moment it leaves the margin.
    for (int i = 0; i < 10; ++i)
        list->scrollToOffset(at - (i % 2 ? 40 : 0));
    for (const auto& [index, count] : renders)
        EXPECT_EQ(count, 1) << "row " << index;
}

TEST_F(TableViewTest, RowsStackInTheRectangleWithTheirOwnHeightsAndFills) {
    make({{.height = 50, .color = {191, 191, 191}},
          {.height = 80, .color = {221, 221, 221}, .lineColor = platform::Color{0, 0, 0}},
          {.height = 36, .color = {191, 191, 191}}});
    EXPECT_EQ(list->contentHeight(), 166);
    EXPECT_EQ(list->maxOffset(), 0);
    const auto b = list->rowGroup(2)->contentBounds();
    EXPECT_DOUBLE_EQ(b.yMin, TOP + 50);
    EXPECT_DOUBLE_EQ(b.yMax, TOP + 130);
    EXPECT_DOUBLE_EQ(b.xMin, LEFT);
    EXPECT_DOUBLE_EQ(b.xMax, LEFT + WIDTH);
    // Children count from 1: the fill comes first, then the line, so what onRowRender adds lies
    // after both.
    auto fill = std::dynamic_pointer_cast<platform::Rect>(list->rowGroup(2)->child(1));
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->fillColor().r, 221);
    auto line = std::dynamic_pointer_cast<platform::Rect>(list->rowGroup(2)->child(2));
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->contentBounds().yMax, TOP + 130);
    EXPECT_DOUBLE_EQ(line->height(), 1);
    // The list reports its rectangle, not the extent of its rows.
    const auto lb = list->contentBounds();
    EXPECT_DOUBLE_EQ(lb.yMax - lb.yMin, HEIGHT);
    EXPECT_EQ(stage->dumpDisplay()["children"][0]["kind"], "tableView");
    // Pixels: the first row's fill inside, nothing of the rows below the list.
    EXPECT_EQ(pixelAt(100, TOP + 10), 0xFFBFBFBFu);
    EXPECT_EQ(pixelAt(100, TOP + HEIGHT + 5), 0xFF000000u);
}

// Row events

struct Step {
    TouchPhase phase;
    double dx, dy;       // from where the touch began, on row 5
    std::int64_t waitMs; // before the step
};

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
    friend void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }
};

class TableViewGesture : public TableViewTest, public testing::WithParamInterface<GestureCase> {};

TEST_P(TableViewGesture, IsReadAsItsRowEvents) {
    make(30);
    // Row 5's middle comes to 150 + 144 + 18 - 100 = 212 on screen. The offset of 100 leaves room
    // to scroll both ways, so no case runs into an end.
    list->scrollToOffset(100);
    const double y = rowMiddle(5);
    touch(TouchPhase::Began, X, y);
    for (const auto& s : GetParam().steps) {
        // Time passes before the touch is sent, so a press that waits on a held finger fires here,
        // ahead of the step's own move or release.
        loop.advance(s.waitMs);
        touch(s.phase, X + s.dx, y + s.dy);
    }
    // Whatever the reading, a press look that did not end in a release is taken back.
    if (!events.empty() && events.back() != "release 5") {
        EXPECT_EQ(list->rowGroup(5)->alpha(), 1);
    }
    // Gives a press still waiting the time to fire, so one that was not called off would show up
    // in the events.
    loop.advance(1000);
    EXPECT_EQ(events, GetParam().events);
    EXPECT_EQ(stage->focus(), nullptr);
}

using P = TouchPhase;
// Some cases sit on either side of a bound: 10 units off is still a tap and 11 is not, 39 sideways
// is no swipe and 40 is. The first direction past the slop decides for the whole touch, so 100
// sideways after 20 upwards gives no swipe. A swipe is reported once, though swipeLeft goes on
// from 40 to 80.
INSTANTIATE_TEST_SUITE_P(
    Table, TableViewGesture,
    testing::Values(
        GestureCase{"quickTap", {{P::Ended, 0, 0, 50}}, {"press 5", "release 5"}},
        GestureCase{
            "heldTap", {{P::Moved, 0, 0, 150}, {P::Ended, 0, 0, 0}}, {"press 5", "release 5"}},
        GestureCase{"withinTheSlop",
                    {{P::Moved, 10, -10, 20}, {P::Ended, 10, -10, 20}},
                    {"press 5", "release 5"}},
        GestureCase{"endedFarWithoutAMove", {{P::Ended, 0, 11, 50}}, {}},
        GestureCase{"quickScroll", {{P::Moved, 0, -11, 20}, {P::Ended, 0, -11, 20}}, {}},
        GestureCase{"scrollAfterThePress",
                    {{P::Moved, 0, 0, 150}, {P::Moved, 0, -30, 16}, {P::Ended, 0, -30, 16}},
                    {"press 5"}},
        GestureCase{"scrollAndBack", {{P::Moved, 0, -30, 16}, {P::Ended, 0, 0, 16}}, {}},
        GestureCase{"cancelled", {{P::Moved, 0, 0, 150}, {P::Cancelled, 0, 0, 0}}, {"press 5"}},
        GestureCase{"swipeLeft",
                    {{P::Moved, -20, 2, 16}, {P::Moved, -40, 2, 16}, {P::Ended, -80, 2, 16}},
                    {"swipeLeft 5"}},
        GestureCase{
            "swipeRight", {{P::Moved, 40, -3, 16}, {P::Ended, 60, -3, 16}}, {"swipeRight 5"}},
        GestureCase{"shortOfASwipe", {{P::Moved, -39, 0, 16}, {P::Ended, -39, 0, 16}}, {}},
        GestureCase{"heldThenSwiped",
                    {{P::Moved, 0, 0, 150}, {P::Moved, 45, 0, 16}, {P::Ended, 45, 0, 16}},
                    {"press 5", "swipeRight 5"}},
        GestureCase{"sidewaysFirstDoesNotScroll",
                    {{P::Moved, 20, 0, 16}, {P::Moved, 20, -200, 16}, {P::Ended, 20, -200, 16}},
                    {}},
        GestureCase{"upFirstDoesNotSwipe",
                    {{P::Moved, 0, -20, 16}, {P::Moved, -100, -20, 16}, {P::Ended, -100, -20, 16}},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, ATouchThatScrollsDrawsThePressedRowAgainAtRest) {
    make(30);
    const double y = rowMiddle(2);
    touch(TouchPhase::Began, X, y);
    // No touch is sent here: the press comes from time passing alone. quickTap shows the other
    // way, where the release brings the press with it.
    loop.advance(150);
    ASSERT_EQ(events, std::vector<std::string>{"press 2"});
    EXPECT_EQ(list->rowGroup(2)->alpha(), 0.7);
    touch(TouchPhase::Moved, X, y - 40);
    EXPECT_EQ(list->rowGroup(2)->alpha(), 1);
    EXPECT_EQ(renders[2], 2);
    // The full 40 units count: the slop crossed before the scroll began is not taken off.
    EXPECT_DOUBLE_EQ(list->scrollOffset(), 40);
    touch(TouchPhase::Ended, X, y - 40);
}

TEST_F(TableViewTest, ATouchThatStopsAMovingListPressesNothing) {
    make(100);
    fling(440, -200);
    loop.advance(100);
    ASSERT_TRUE(list->isMoving());
    const double y = 300;
    touch(TouchPhase::Began, X, y);
    EXPECT_FALSE(list->isMoving());
    loop.advance(150);
    touch(TouchPhase::Ended, X, y);
    EXPECT_TRUE(events.empty());
    // The next tap is a tap again.
    touch(TouchPhase::Began, X, y);
    touch(TouchPhase::Ended, X, y);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(TableViewTest, TouchesOutsideTheRectangleAndBelowTheLastRowReachNoRow) {
    make(3);
    EXPECT_FALSE(stage->dispatchTouch(TouchPhase::Began, X, TOP - 5));
    touch(TouchPhase::Began, X, TOP + 200); // inside the list, below its rows
    touch(TouchPhase::Ended, X, TOP + 200);
    EXPECT_TRUE(events.empty());
}

// Scrolling

TEST_F(TableViewTest, AFlingKeepsItsMomentumAndSlowsDownUntilItRests) {
    make(1000);
    list->scrollToOffset(1000);
    fling(440, -100); // 100 units in 80 ms: 1.25 units per ms upwards
    const double released = list->scrollOffset();
    EXPECT_DOUBLE_EQ(released, 1100);
    double last = released, speed = 1.25;
    for (int i = 0; i < 30; ++i) {
        loop.advance(16);
        EXPECT_GE(list->scrollOffset(), last);
        EXPECT_LE(list->velocity(), speed);
        last = list->scrollOffset();
        speed = list->velocity();
    }
    EXPECT_GT(last, released);
    // The speed falls with time alone: 480 ms after the release, within a frame.
    EXPECT_GT(speed, 1.25 * std::pow(TableView::DECELERATION, 480 + 17));
    EXPECT_LT(speed, 1.25 * std::pow(TableView::DECELERATION, 480 - 17));
    runUntilRest();
    // The distance of a speed v falling by 0.998 per ms is v / -ln 0.998, less what is left
    // when it stops below 0.02 units per ms.
    const double travel = list->scrollOffset() - released;
    const double full = 1.25 / -std::log(TableView::DECELERATION);
    // In numbers, a full travel of about 624.4, less about 10 for the early stop and 1 of
    // tolerance: the list must come to rest between 613.4 and 624.4 further on.
    EXPECT_GT(travel, full - 0.02 / -std::log(TableView::DECELERATION) - 1);
    EXPECT_LE(travel, full);
}

TEST_F(TableViewTest, AReleaseAfterTheFingerRestedLeavesNoMomentum) {
    make(1000);
    list->scrollToOffset(1000);
    touch(TouchPhase::Began, X, 400);
    loop.advance(16);
    touch(TouchPhase::Moved, X, 300);
    // fling releases at the moment of its last move; here the 150 ms in between make that move too
    // old to give any speed.
    loop.advance(150);
    touch(TouchPhase::Ended, X, 300);
    EXPECT_FALSE(list->isMoving());
    EXPECT_DOUBLE_EQ(list->scrollOffset(), 1100);
}

struct PullCase {
    const char* name;
    double startOffset;
    double dy;     // the finger's travel
    double pulled; // the offset while held
    double rest;   // where it comes to rest
    friend void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name; }
};

class TableViewPull : public TableViewTest, public testing::WithParamInterface<PullCase> {};

TEST_P(TableViewPull, PastAnEndFollowsAtHalfSpeedAndBouncesBackIn400ms) {
    make(100); // 3,600 units: the end is at 3,298
    list->scrollToOffset(GetParam().startOffset);
    touch(TouchPhase::Began, X, 300);
    // One move takes the finger the whole way. From 20, the first 20 units of 120 bring the list
    // to 0 and the other 100 count half, giving -50; from 3200, 98 of 158 reach the end at 3298
    // and the other 60 add 30, giving 3328.
    touch(TouchPhase::Moved, X, 300 + GetParam().dy);
    EXPECT_DOUBLE_EQ(list->scrollOffset(), GetParam().pulled);
    loop.advance(200); // the finger rests: no momentum, only the bounce
    touch(TouchPhase::Ended, X, 300 + GetParam().dy);
    loop.advance(200);
    const double halfway = list->scrollOffset();
    EXPECT_TRUE(halfway > std::min(GetParam().pulled, GetParam().rest) &&
                halfway < std::max(GetParam().pulled, GetParam().rest))
        << halfway;
    // The remaining 200 ms of the bounce and one frame of 17, after which the list must be on the
    // exact value.
    loop.advance(217);
    EXPECT_FALSE(list->isMoving());
    EXPECT_EQ(list->scrollOffset(), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Table, TableViewPull,
                         testing::Values(PullCase{"downPastTheTop", 0, 100, -50, 0},
                                         PullCase{"fromInsideDownPastTheTop", 20, 120, -50, 0},
                                         PullCase{"upPastTheEnd", 3298, -60, 3328, 3298},
                                         PullCase{"fromInsideUpPastTheEnd", 3200, -158, 3328,
                                                  3298}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableViewTest, AFlingIntoTheEndOvershootsByAtMostAQuarterViewAndComesBack) {
    make(100);
    list->scrollToOffset(2700);
    // Fifteen moves in 15 ms take the offset to 3000, still 298 short of the end, so the end is
    // reached by momentum and not by the finger.
    fling(440, -300, 1); // 20 units per ms: taken as 6, the fastest
    double furthest = 0;
    for (int t = 0; t < 3000 && list->isMoving(); t += 16) {
        loop.advance(16);
        furthest = std::max(furthest, list->scrollOffset());
    }
    EXPECT_FALSE(list->isMoving());
    // The overshoot has to reach this bound, not merely stay below it: 3298 + 75.5 = 3373.5 for a
    // quarter of the view.
    EXPECT_DOUBLE_EQ(furthest, list->maxOffset() + HEIGHT * TableView::MAX_OVERSCROLL);
    EXPECT_EQ(list->scrollOffset(), list->maxOffset());
    EXPECT_EQ(list->renderedRows().back(), 100);
}

TEST_F(TableViewTest, AListShorterThanItsMaskHasNoMomentumButBounces) {
    make(5);
    EXPECT_EQ(list->renderedRows(), range(1, 5));
    fling(400, -100);
    EXPECT_DOUBLE_EQ(list->scrollOffset(), 50) << "all of it is past the end: half speed";
    loop.advance(417);
    EXPECT_FALSE(list->isMoving());
    EXPECT_EQ(list->scrollOffset(), 0);
    EXPECT_FALSE(list->scrollIndicator()->isVisible());
    touch(TouchPhase::Began, X, TOP + 36 * 5 + 10);
    touch(TouchPhase::Ended, X, TOP + 36 * 5 + 10);
    EXPECT_TRUE(events.empty());
}

TEST_F(TableViewTest, TheScrollIndicatorShowsOnlyWhileTheListMoves) {
    make(100);
    const auto* bar = list->scrollIndicator();
    EXPECT_FALSE(bar->isVisible());
    touch(TouchPhase::Began, X, 400);
    touch(TouchPhase::Moved, X, 300);
    EXPECT_TRUE(bar->isVisible());
    const auto b = bar->contentBounds();
    // The bar takes the share of the view that the view takes of the rows: 302 * 302 / 3600, about
    // 25.3 units.
    EXPECT_NEAR(b.yMax - b.yMin, HEIGHT * HEIGHT / 3600, 1e-9);
    EXPECT_LE(b.xMax, LEFT + WIDTH);
    touch(TouchPhase::Ended, X, 300);
    runUntilRest();
    EXPECT_FALSE(bar->isVisible());
}

// Changing the rows

TEST_F(TableViewTest, RenderRowDrawsARowInViewAgainAndLeavesOthersForLater) {
    make(100);
    EXPECT_TRUE(list->renderRow(3));
    EXPECT_EQ(renders[3], 2);
    // Row 50 lies outside the 13 rows that exist at the top, so there is nothing to draw now; its
    // first draw comes when the scroll to 1620 brings it into view, where it starts at 1764.
    EXPECT_FALSE(list->renderRow(50));
    EXPECT_EQ(renders.count(50), 0u);
    list->scrollToOffset(36 * 45);
    EXPECT_EQ(renders[50], 1);
}

TEST_F(TableViewTest, InsertedAndDeletedRowsShiftTheRowsAfterThemAndDrawThemAgain) {
    make(30);
    ASSERT_TRUE(list->insertRow(1, {.height = 60}));
    EXPECT_EQ(list->rowCount(), 31);
    EXPECT_EQ(renders[1], 2);
    EXPECT_EQ(list->rowGroup(2)->y(), 60);
    ASSERT_TRUE(list->insertRow({.height = 10}));
    EXPECT_EQ(list->row(32)->height, 10);
    EXPECT_EQ(list->contentHeight(), 60 + 30 * 36 + 10);
    ASSERT_TRUE(list->deleteRow(1));
    EXPECT_EQ(list->rowGroup(2)->y(), 36);
    EXPECT_FALSE(list->insertRow(0, {}));
    EXPECT_FALSE(list->deleteRow(32));
    EXPECT_TRUE(logged("no row 32"));
}

TEST_F(TableViewTest, SetRowChangesOneRowAndMovesTheRowsBelowIt) {
    make(30);
    const int before = renders[4];
    ASSERT_TRUE(list->setRow(3, {.height = 100, .color = {1, 2, 3}}));
    EXPECT_EQ(renders[3], 2);
    EXPECT_EQ(renders[4], before) << "the rows below only move";
    EXPECT_EQ(list->rowGroup(4)->y(), 72 + 100);
    EXPECT_EQ(list->contentHeight(), 29 * 36 + 100);
}

TEST_F(TableViewTest, FewerRowsKeepTheListWithinThem) {
    make(100);
    list->scrollToOffset(3000);
    list->setRows(std::vector<platform::TableRow>(20));
    // 20 rows make 720 units, so the old offset of 3000 is pulled back to 418; the margin then
    // starts at 267, inside row 8.
    EXPECT_EQ(list->scrollOffset(), 20 * 36 - HEIGHT);
    EXPECT_EQ(list->renderedRows(), range(8, 20));
    list->setRows({});
    EXPECT_EQ(list->scrollOffset(), 0);
    EXPECT_TRUE(list->renderedRows().empty());
}

TEST_F(TableViewTest, ChangesFromInsideARenderWaitUntilTheRowIsDrawn) {
    auto o = options({});
    o.rowCount = 20;
    bool armed = false;
    o.onRowRender = [&](int index, platform::Group& row) {
        ++renders[index];
        row.newRect(0, 0, 10, 10);
        if (index == 2 && armed) {
            // Cleared before the changes, because drawing row 2 again afterwards would otherwise
            // insert another row.
            armed = false;
            // Both calls report success although the work is put off until the outer renderRow is
            // done with the row.
            EXPECT_TRUE(list->insertRow(1, {}));
            EXPECT_TRUE(list->renderRow(1));
            EXPECT_EQ(list->rowCount(), 20) << "not yet";
        }
    };
    list = platform::newTableView(stage->root(), std::move(o));
    // Armed only now: newTableView draws its rows before it returns, when list is not yet set for
    // the callback to use.
    armed = true;
    EXPECT_TRUE(list->renderRow(2));
    EXPECT_EQ(list->rowCount(), 21);
    EXPECT_EQ(list->renderedRows(), range(1, 13));
    EXPECT_EQ(list->rowGroup(13)->y(), 12 * 36);
}

TEST_F(TableViewTest, AnEventThatRemovesTheListIsSafe) {
    for (RowPhase phase : {RowPhase::Press, RowPhase::SwipeRight, RowPhase::Release}) {
        auto o = options({});
        o.rowCount = 20;
        o.onRowEvent = [&](const platform::RowEvent& e) {
            if (e.phase != phase) return;
            list->removeSelf();
            // With removeSelf before it, this lets go of the fixture's own reference, so the list
            // can lose its last outside owner while it is still sending the event.
            list.reset();
        };
        list = platform::newTableView(stage->root(), std::move(o));
        touch(TouchPhase::Began, X, TOP + 10);
        // A press needs the finger held, so it fires inside this advance; the other two come from
        // the touch that follows.
        loop.advance(phase == RowPhase::Press ? 150 : 16);
        if (phase == RowPhase::SwipeRight)
            touch(TouchPhase::Moved, X + 50, TOP + 10);
        else
            touch(TouchPhase::Ended, X, TOP + 10);
        EXPECT_FALSE(list) << platform::rowPhaseName(phase);
        touch(TouchPhase::Ended, X + 50, TOP + 10);
        // Runs on so that a timer or frame the list had left behind would fire after it is gone.
        loop.advance(500);
        EXPECT_EQ(stage->root().numChildren(), 0);
    }
}

TEST_F(TableViewTest, BadMeasuresAreReportedAndShowNothing) {
    auto o = options({{.height = -5}, {.height = 36}});
    o.width = 0;
    list = platform::newTableView(stage->root(), std::move(o));
    EXPECT_TRUE(logged("width and height must be more than 0"));
    EXPECT_TRUE(logged("row height must be a number of 0 or more"));
    // A bad height is reported and counts as 0, so the row keeps its number but takes no room, and
    // the content is the 36 of row 2.
    EXPECT_EQ(list->row(1)->height, 0);
    EXPECT_EQ(list->contentHeight(), 36);
}

} // namespace
