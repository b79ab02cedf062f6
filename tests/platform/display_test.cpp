/*
 * Checks the display engine from placement and drawing order through touches, orientation, text,
 * pictures and masks to the redrawing of frames. Tests build objects under the stage root, change
 * them by setters, dispatched touches or the virtual clock, and read back bounds, pixels, captured
 * log lines or the counts of layouts and decodes. Those counts are compared with a value taken
 * just before the step under test. The fixtures start with a 320 by 568 stage at scale 1, except
 * the picture variants, which write their files first and then make a stage at the scale of the
 * case.
 */
#include "display_fixture.h"

#include "platform/display/animation.h"
#include "platform/display/display_detail.h"
#include "support/param_name.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include <gmock/gmock.h>

#include <ostream>

using platform::TouchPhase;

namespace {

using platform::Bounds;
using platform::ReferencePoint;
using velmora_test::StageTest;

class Display : public StageTest {
protected:
    // The base SetUp must run first, because makeStage passes the scratch directory it creates to
    // the stage. A test that needs another scale may call makeStage again, which replaces this
    // stage.
    void SetUp() override {
        StageTest::SetUp();
        makeStage();
    }
};

// Takes the edges in the order left, top, right, bottom, in content units. The comparison allows
// for rounding in the last few bits and nothing more.
void expectBounds(const Bounds& b, double x0, double y0, double x1, double y1) {
    EXPECT_DOUBLE_EQ(b.xMin, x0);
    EXPECT_DOUBLE_EQ(b.yMin, y0);
    EXPECT_DOUBLE_EQ(b.xMax, x1);
    EXPECT_DOUBLE_EQ(b.yMax, y1);
}

struct RefCase {
    ReferencePoint point;
    double xMin, yMin; // of a 100 x 50 rect placed at (200, 300) by that point
};

std::ostream& operator<<(std::ostream& os, const RefCase& c) {
    // Indexed by the enumerator's value, so the names must stay in the order in which
    // ReferencePoint declares its points.
    static const char* names[] = {"TopLeft",    "TopCenter",    "TopRight",
                                  "CenterLeft", "Center",       "CenterRight",
                                  "BottomLeft", "BottomCenter", "BottomRight"};
    return os << names[static_cast<int>(c.point)];
}

class ReferencePoints : public Display, public ::testing::WithParamInterface<RefCase> {};

TEST_P(ReferencePoints, PlaceTheObjectByTheChosenPoint) {
    const RefCase c = GetParam();
    auto r = stage->root().newRect(0, 0, 100, 50);
    // The point is chosen before the position is set. Changing it later would rewrite x and y and
    // leave the object where it was, so the rectangle would still be placed by its centre.
    r->setReferencePoint(c.point);
    r->setPosition(200, 300);
    expectBounds(r->contentBounds(), c.xMin, c.yMin, c.xMin + 100, c.yMin + 50);
}

// The rectangle is 100 by 50 and placed at (200, 300). By its centre it starts at 200 - 50 = 150
// and 300 - 25 = 275; by its bottom right at 200 - 100 = 100 and 300 - 50 = 250.
INSTANTIATE_TEST_SUITE_P(All, ReferencePoints,
                         ::testing::Values(RefCase{ReferencePoint::TopLeft, 200, 300},
                                           RefCase{ReferencePoint::TopCenter, 150, 300},
                                           RefCase{ReferencePoint::TopRight, 100, 300},
                                           RefCase{ReferencePoint::CenterLeft, 200, 275},
                                           RefCase{ReferencePoint::Center, 150, 275},
                                           RefCase{ReferencePoint::CenterRight, 100, 275},
                                           RefCase{ReferencePoint::BottomLeft, 200, 250},
                                           RefCase{ReferencePoint::BottomCenter, 150, 250},
                                           RefCase{ReferencePoint::BottomRight, 100, 250}),
                         velmora_test::PrintedName());

TEST_F(Display, FactoriesPlaceByTopLeftAndChangingTheReferencePointMovesNothing) {
    auto r = stage->root().newRect(10, 20, 100, 50);
    EXPECT_DOUBLE_EQ(r->x(), 60); // x/y name the centre
    EXPECT_DOUBLE_EQ(r->y(), 45);
    // The object stays put and its coordinates are rewritten to name the new point: 10 + 100 = 110
    // and 20 + 50 = 70.
    r->setReferencePoint(ReferencePoint::BottomRight);
    expectBounds(r->contentBounds(), 10, 20, 110, 70);
    EXPECT_DOUBLE_EQ(r->x(), 110);
    EXPECT_DOUBLE_EQ(r->y(), 70);
}

TEST_F(Display, BoundsFollowGroupPositionAndScale) {
    auto g = stage->root().newGroup();
    g->setPosition(100, 100);
    g->setScale(2, 0.5);
    auto r = g->newRect(0, 0, 10, 10);
    r->setReferencePoint(ReferencePoint::TopLeft);
    r->setPosition(5, 20);
    // Local coordinates are scaled and then shifted by the group's position. Across, 100 + 5 * 2 =
    // 110 to 100 + 15 * 2 = 130; down, 100 + 20 * 0.5 = 110 to 100 + 30 * 0.5 = 115.
    expectBounds(r->contentBounds(), 110, 110, 130, 115);
    expectBounds(g->contentBounds(), 110, 110, 130, 115);
    // A group's width is in its own units, before its scale: 10, although it covers 20 on the
    // stage.
    EXPECT_DOUBLE_EQ(g->width(), 10);
}

// With the bottom right corner as reference point, a longer text has to grow to the left and
// upwards. The corner set for "0.00" must therefore still hold after the change to "1234.50".
TEST_F(Display, TextKeepsItsReferencePointWhenItsWidthChanges) {
    auto t = stage->root().newText("0.00", 0, 0, platform::systemFontBold, 45);
    t->setReferencePoint(ReferencePoint::BottomRight);
    t->setPosition(258, 260);
    t->setText("1234.50");
    const Bounds b = t->contentBounds();
    EXPECT_DOUBLE_EQ(b.xMax, 258);
    EXPECT_DOUBLE_EQ(b.yMax, 260);
    EXPECT_GT(b.xMax - b.xMin, 100);
}

TEST_F(Display, DrawingOrderInsertAtIndexFrontAndBack) {
    auto& root = stage->root();
    auto a = root.newRect(0, 0, 1, 1), b = root.newRect(0, 0, 1, 1), c = root.newRect(0, 0, 1, 1);
    a->name = "a";
    b->name = "b";
    c->name = "c";
    // Joins the names in child order, which is drawing order: the last letter is the object on
    // top.
    auto names = [&] {
        std::string s;
        for (auto& o : root.children())
            s += o->name;
        return s;
    };
    EXPECT_EQ(names(), "abc");
    a->toFront();
    EXPECT_EQ(names(), "bca");
    a->toBack();
    EXPECT_EQ(names(), "abc");
    // Indexes count from 1, and inserting a child its parent already has moves it: abc becomes
    // cab, with no second c.
    root.insert(1, c);
    EXPECT_EQ(names(), "cab");
    root.insert(3, c); // the object ends up at the index given
    EXPECT_EQ(names(), "abc");
    b->removeSelf();
    // Removing an object that is already off the stage changes nothing, so callers need not check
    // first.
    b->removeSelf();
    EXPECT_EQ(names(), "ac");
    EXPECT_FALSE(b->isOnStage());
    auto g = root.newGroup();
    // Inserting into another group takes the object out of its old parent. It stays on the stage
    // because the new group hangs from the root.
    g->insert(a);
    EXPECT_EQ(names(), "c");
    EXPECT_EQ(a->parent(), g.get());
    EXPECT_TRUE(a->isOnStage());
}

TEST_F(Display, AGroupCannotGoIntoItsOwnChild) {
    auto outer = stage->root().newGroup();
    auto inner = outer->newGroup();
    // Accepting this would make the two groups each other's parent and cut both off from the root.
    // The insert is refused with a log line, and the outer group keeps its parent.
    inner->insert(outer);
    EXPECT_EQ(outer->parent(), &stage->root());
    EXPECT_TRUE(logged("cannot be inserted into itself"));
}

// Touches

class Touches : public Display {
protected:
    // Adds a 100 by 100 rectangle whose listener records "name:phase" in seen. Returning false for
    // handles lets the touch go on to the object beneath. The name and the flag are captured by
    // value, because the listener runs after this call has returned.
    std::shared_ptr<platform::Rect> target(const std::string& name, double left, double top,
                                           bool handles = true) {
        auto r = stage->root().newRect(left, top, 100, 100);
        r->name = name;
        r->setTouchListener([this, name, handles](const platform::TouchEvent& e) {
            seen.push_back(name + ":" + platform::touchPhaseName(e.phase));
            return handles;
        });
        return r;
    }
    // In order of delivery, so comparing the whole list also checks who was asked first.
    std::vector<std::string> seen;
};

TEST(TouchPhases, NamesReadBackAndOnlyTheFourNamesRead) {
    for (auto phase :
         {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled})
        EXPECT_EQ(platform::touchPhaseNamed(platform::touchPhaseName(phase)), phase);
    // Reading is exact: an empty name, a capital letter, another word and a trailing space are all
    // refused.
    for (const char* bad : {"", "Began", "pressed", "ended "})
        EXPECT_FALSE(platform::touchPhaseNamed(bad)) << bad;
}

TEST_F(Touches, TopMostFirstThenDownUntilHandled) {
    target("below", 0, 0);
    target("above", 50, 50, false);
    // The point lies in both rectangles, 0 to 100 and 50 to 150. The later one is on top and is
    // asked first; as it declines, the touch reaches the lower one.
    stage->dispatchTouch(TouchPhase::Began, 75, 75);
    EXPECT_EQ(seen, (std::vector<std::string>{"above:began", "below:began"}));
}

TEST_F(Touches, HiddenAndTransparentObjectsTakeNoTouches) {
    // All three cover the same square, and the two later ones lie on top. Either of them would
    // take the touch first if being hidden or transparent did not rule it out.
    target("below", 0, 0);
    auto hidden = target("hidden", 0, 0);
    hidden->setIsVisible(false);
    auto clear = target("clear", 0, 0);
    clear->setAlpha(0);
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    EXPECT_EQ(seen, (std::vector<std::string>{"below:began"}));
    seen.clear();
    // This flag lets an object with alpha 0 take touches after all. It is the topmost one and
    // handles the touch, so the one below hears nothing.
    clear->isHitTestable = true;
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    EXPECT_EQ(seen, (std::vector<std::string>{"clear:began"}));
}

TEST_F(Touches, ChildrenOfAHiddenGroupTakeNoTouches) {
    auto g = stage->root().newGroup();
    auto r = g->newRect(0, 0, 50, 50);
    // The comma expression records the call and then yields true, which dispatchTouch passes on as
    // "handled".
    r->setTouchListener([&](const platform::TouchEvent&) { return seen.push_back("r"), true; });
    g->setIsVisible(false);
    EXPECT_FALSE(stage->dispatchTouch(TouchPhase::Began, 10, 10));
    g->setIsVisible(true);
    EXPECT_TRUE(stage->dispatchTouch(TouchPhase::Began, 10, 10));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Touches, EdgesCountAsInside) {
    target("r", 0, 0);
    // The rectangle spans 0 to 100 both ways. A touch at exactly 100 hits it, one at 100.01 does
    // not, so the count stays at 1.
    stage->dispatchTouch(TouchPhase::Began, 100, 100);
    EXPECT_EQ(seen.size(), 1u);
    stage->dispatchTouch(TouchPhase::Began, 100.01, 100);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Touches, CaptureKeepsMovedAndEndedOnTheCapturingObjectEvenOutside) {
    auto a = stage->root().newRect(0, 0, 50, 50);
    auto b = target("b", 200, 200);
    std::vector<platform::TouchEvent> got;
    a->setTouchListener([&](const platform::TouchEvent& e) {
        got.push_back(e);
        // From here on the touch goes to this object wherever it moves. The later points, 250 and
        // 260, lie inside b, which must not hear of them.
        if (e.phase == TouchPhase::Began) stage->setFocus(a.get());
        return true;
    });
    loop.advance(100);
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    stage->dispatchTouch(TouchPhase::Moved, 250, 250);
    stage->dispatchTouch(TouchPhase::Ended, 260, 260);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(got[2].phase, TouchPhase::Ended);
    // The start stays where the touch began while x follows the finger.
    EXPECT_DOUBLE_EQ(got[2].xStart, 10);
    EXPECT_DOUBLE_EQ(got[2].x, 260);
    EXPECT_EQ(got[2].target, a.get());
    EXPECT_EQ(got[0].time, 100);
    // The capture ended with the touch.
    EXPECT_EQ(stage->focus(), nullptr);
    // With the capture released, a new touch at the same place is delivered by position again and
    // reaches b.
    stage->dispatchTouch(TouchPhase::Began, 250, 250);
    EXPECT_EQ(seen, (std::vector<std::string>{"b:began"}));
}

TEST_F(Touches, EachFingerIsCapturedOnItsOwn) {
    auto a = stage->root().newRect(0, 0, 50, 50);
    std::vector<std::string> got;
    a->setTouchListener([&](const platform::TouchEvent& e) {
        got.push_back(std::to_string(e.id) + platform::touchPhaseName(e.phase));
        if (e.phase == TouchPhase::Began) stage->setFocus(a.get()); // the finger being dispatched
        return true;
    });
    target("b", 200, 200);
    stage->dispatchTouch(TouchPhase::Began, 10, 10, 2);
    stage->dispatchTouch(TouchPhase::Began, 250, 250, 3);
    // Both fingers are now over b. Finger 2 was captured by a and still goes there; finger 3 was
    // never captured, so its position decides.
    stage->dispatchTouch(TouchPhase::Moved, 250, 250, 2);
    stage->dispatchTouch(TouchPhase::Moved, 251, 251, 3);
    EXPECT_EQ(got, (std::vector<std::string>{"2began", "2moved"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"b:began", "b:moved"}));
    EXPECT_EQ(stage->focus(2), a.get());
    EXPECT_EQ(stage->focus(3), nullptr);
}

TEST_F(Touches, ACapturingObjectRemovedMidTouchIsSafe) {
    auto a = target("a", 0, 0);
    a->setTouchListener([&](const platform::TouchEvent& e) {
        // Focus is taken before the removal below, so the object leaves the tree while it holds
        // the capture and while its own event is being delivered.
        stage->setFocus(a.get());
        if (e.phase == TouchPhase::Moved) a->removeSelf();
        return true;
    });
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    stage->dispatchTouch(TouchPhase::Moved, 10, 10);
    // Gives up the test's reference as well, so the capture must not lead back to the removed
    // object. The test passes by getting through the last dispatch.
    a.reset();
    stage->dispatchTouch(TouchPhase::Ended, 10, 10); // the object is gone: nothing to deliver to
    SUCCEED();
}

TEST_F(Touches, MaskedGroupTakesNoTouchesOutsideItsMask) {
    // The sides are multiples of 4, which a mask needs in order to be accepted; the test of a
    // wrong-size mask below shows the refusal.
    write("mask.png", velmora_test::solid(40, 40, 0xFFFFFFFF));
    auto g = stage->root().newGroup();
    auto r = g->newRect(0, 0, 200, 200);
    r->setTouchListener([&](const platform::TouchEvent&) { return seen.push_back("r"), true; });
    g->setMask("mask.png"); // centred on the group's origin: -20..20
    // The point is inside the 200 by 200 rectangle but outside the mask, so it is the mask that
    // stops this touch. The next one, at 10, lies inside both.
    EXPECT_FALSE(stage->dispatchTouch(TouchPhase::Began, 30, 30));
    EXPECT_TRUE(stage->dispatchTouch(TouchPhase::Began, 10, 10));
}

TEST_F(Touches, TapAfterShortTouch) {
    auto r = target("r", 0, 0);
    int taps = 0;
    r->setTapListener([&](const platform::TapEvent&) { return ++taps, true; });
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    stage->dispatchTouch(TouchPhase::Ended, 12, 12);
    stage->dispatchTouch(TouchPhase::Began, 10, 10);
    // The finger has travelled 30 units each way but is still on the object, so the distance alone
    // rules out a tap. The first touch moved by 2 and counts.
    stage->dispatchTouch(TouchPhase::Ended, 40, 40);
    EXPECT_EQ(taps, 1);
}

// Orientation

TEST_F(Display, LandscapeSwapsTheContentSizeAndNotifies) {
    std::vector<std::string> got;
    stage->addOrientationListener(
        [&](const platform::OrientationEvent& e) { got.push_back(e.type); });
    stage->setOrientation("landscapeLeft");
    EXPECT_EQ(stage->contentWidth(), 568);
    EXPECT_EQ(stage->contentHeight(), 320);
    stage->setOrientation("faceUp"); // keeps the layout
    EXPECT_EQ(stage->contentWidth(), 568);
    stage->setOrientation("portrait");
    EXPECT_EQ(stage->contentWidth(), 320);
    // "faceUp" is reported to listeners too, although it leaves the content size alone.
    EXPECT_EQ(got, (std::vector<std::string>{"landscapeLeft", "faceUp", "portrait"}));
    stage->render();
    EXPECT_EQ(stage->pixelWidth(), 320);
}

// Text

TEST_F(Display, TextIsLaidOutAgainOnlyWhenItsTextFontOrSizeChanges) {
    // The changes are applied one after another to the same text, so each row starts from the
    // state the row before it left, and their order matters.
    auto t = stage->root().newText("12.34", 0, 0, platform::systemFont, 14);
    struct Change {
        const char* what;
        std::function<void()> apply;
        std::uint64_t layouts;
    };
    // The last column is the number of new layouts expected. A limit of 300 costs none because the
    // text fits; one of 20 costs one because it must be shortened, and lifting that limit costs
    // another to bring the full text back.
    const Change changes[] = {
        {"colour",
         [&] {
             t->setTextColor({255, 0, 0});
         },
         0},
        {"position", [&] { t->setPosition(40, 40); }, 0},
        {"same text", [&] { t->setText("12.34"); }, 0},
        {"same font", [&] { t->setFont(platform::systemFont, 14); }, 0},
        {"alignment", [&] { t->setAlignment(platform::TextAlign::Right); }, 0},
        {"same widest width", [&] { t->setMaxWidth(0); }, 0},
        {"a widest width it fits", [&] { t->setMaxWidth(300); }, 0},
        {"widest width", [&] { t->setMaxWidth(20); }, 1},
        {"no widest width", [&] { t->setMaxWidth(0); }, 1},
        {"text", [&] { t->setText("56.78"); }, 1},
        {"size", [&] { t->setFont(platform::systemFont, 20); }, 1},
        {"font", [&] { t->setFont(platform::systemFontBold, 20); }, 1},
    };
    (void)pixelAt(0, 0);
    for (const auto& c : changes) {
        // After each change the text is measured once and drawn twice before the counts are
        // compared. A layout put off until it is needed is therefore counted, and one repeated for
        // every draw would show as too many.
        const auto before = platform::detail::layoutsMade();
        c.apply();
        (void)t->width();
        (void)pixelAt(0, 0);
        (void)pixelAt(0, 0);
        EXPECT_EQ(platform::detail::layoutsMade() - before, c.layouts) << c.what;
    }
}

struct ShortenCase {
    const char* name;
    const char* text;
    // In content units; 0 means no limit.
    double maxWidth;
    ReferencePoint ref;
    bool shortened;
};

void PrintTo(const ShortenCase& c, std::ostream* os) {
    *os << c.name;
}

class Shortening : public Display, public ::testing::WithParamInterface<ShortenCase> {};

// A text placed at x 100 with its reference point: what is drawn keeps that point, stays
// within the widest width, and the dump gives the drawn bounds beside the whole text.
TEST_P(Shortening, DrawsWithinTheWidestWidthAndKeepsTheWholeText) {
    const auto& c = GetParam();
    // Measures the text without a limit, to compare with the cases that fit. It is removed again
    // so that its ink cannot spoil the pixel check and the tested text is the first child in the
    // dump.
    auto whole = stage->root().newText(c.text, 0, 0, "HelveticaNeue-Bold", 16);
    const double wholeWidth = whole->width();
    whole->removeSelf();
    auto t = stage->root().newText(c.text, 0, 0, "HelveticaNeue-Bold", 16);
    t->setReferencePoint(c.ref);
    t->setPosition(100, 40);
    t->setMaxWidth(c.maxWidth);
    EXPECT_EQ(t->isShortened(), c.shortened);
    EXPECT_EQ(t->text(), c.text);
    const Bounds b = t->contentBounds();
    if (c.shortened) {
        // With a limit of 90 the drawn width must lie above 74 and not exceed 90; the margin of 16
        // is the font size.
        EXPECT_LE(b.xMax - b.xMin, c.maxWidth);
        // Shortened by what does not fit, not to nothing.
        EXPECT_GT(b.xMax - b.xMin, c.maxWidth - 16);
    } else {
        EXPECT_DOUBLE_EQ(b.xMax - b.xMin, wholeWidth);
    }
    // The table uses the left and right centre points only, so the edge that must stay at 100 is
    // the left one or the right one.
    const bool left = c.ref == ReferencePoint::CenterLeft;
    EXPECT_DOUBLE_EQ(left ? b.xMin : b.xMax, 100) << "the reference point stays";
    const platform::Json d = stage->dumpDisplay()["children"][0];
    EXPECT_EQ(d["text"], c.text);
    // The default of false accepts a dump that leaves the key out for a text drawn in full.
    EXPECT_EQ(d.value("shortened", false), c.shortened);
    EXPECT_NEAR(d["bounds"][0].get<double>(), b.xMin, 0.001);
    EXPECT_NEAR(d["bounds"][2].get<double>(), b.xMax, 0.001);
    // No ink beyond the drawn bounds: there the stage shows its background.
    const std::uint32_t background = pixelAt(5, 5);
    // Starts at least one unit past the right edge, clear of any smoothing there. It stops at 320
    // because pixelAt does not check its coordinates and the stage is no wider.
    for (double x = std::ceil(b.xMax) + 1; x < b.xMax + 60 && x < 320; x += 1)
        for (double y = b.yMin; y < b.yMax; y += 1)
            ASSERT_EQ(pixelAt(x, y), background) << "ink at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    All, Shortening,
    ::testing::Values(ShortenCase{"fits", "Km/h", 80, ReferencePoint::CenterLeft, false},
                      ShortenCase{"noLimit", "Velmora Track Days Leaderboard", 0,
                                  ReferencePoint::CenterLeft, false},
                      ShortenCase{"tooLong", "Velmora Track Days Leaderboard", 90,
                                  ReferencePoint::CenterLeft, true},
                      ShortenCase{"tooLongFromTheRight", "Velmora Track Days Leaderboard", 90,
                                  ReferencePoint::CenterRight, true},
                      ShortenCase{"oneWordTooLong", "Supercalifragilisticexpialidocious", 50,
                                  ReferencePoint::CenterLeft, true}),
    velmora_test::PrintedName());

TEST_F(Display, ALongerTextIsShortenedAgainAndWrappedTextsIgnoreTheWidestWidth) {
    auto t = stage->root().newText("Short", 0, 0, "HelveticaNeue-Bold", 16);
    t->setMaxWidth(60);
    EXPECT_FALSE(t->isShortened());
    // The limit belongs to the object and not to the text it had when it was set, so a new text is
    // measured against the same 60 units.
    t->setText("A name much longer than sixty units");
    EXPECT_TRUE(t->isShortened());
    EXPECT_LE(t->width(), 60);
    t->setMaxWidth(0);
    EXPECT_FALSE(t->isShortened());
    EXPECT_GT(t->width(), 60);

    auto wrapped = stage->root().newText("A name much longer than sixty units", 0, 0, 60, 0,
                                         "HelveticaNeue-Bold", 16);
    const double height = wrapped->height();
    // The limit is half the width the text is wrapped at. It must change neither the flag nor the
    // height, as a wrapped text makes room by adding lines.
    wrapped->setMaxWidth(30);
    EXPECT_FALSE(wrapped->isShortened());
    EXPECT_DOUBLE_EQ(wrapped->height(), height);
}

TEST_F(Display, WrappedTextMeasuresTallerWhenNarrower) {
    const std::string words = "This app shall not be used on public roads! It has been developed "
                              "for race track performance measurement only.";
    // The last two numbers before the font are the width to wrap at and a height of 0, which
    // leaves the height to be measured from the lines.
    auto wide = stage->root().newText(words, 0, 0, 260, 0, "HelveticaNeue", 14);
    auto narrow = stage->root().newText(words, 0, 0, 120, 0, "HelveticaNeue", 14);
    auto line = stage->root().newText("One line", 0, 0, "HelveticaNeue", 14);
    EXPECT_GT(narrow->height(), wide->height());
    EXPECT_GT(wide->height(), line->height());
    // A wrapped text reports the width it was given, not that of its longest line.
    EXPECT_DOUBLE_EQ(narrow->width(), 120);
    EXPECT_GT(line->height(), 10);
    EXPECT_LT(line->height(), 25);
}

TEST_F(Display, NamedFontsResolveAndTheMonospacedOneIsMonospaced) {
    for (const char* font :
         {"HelveticaNeue-Bold", "HelveticaNeue-CondensedBold", "Verdana-Bold", "AverageMono-Bold",
          "AverageMonoBold", platform::systemFont, platform::systemFontBold}) {
        // Made for its side effect: a name that cannot be resolved leaves a log line, which is
        // looked for after the loop.
        stage->root().newText("x", 0, 0, font, 12);
    }
    EXPECT_FALSE(logged("Font not found")) << ::testing::PrintToString(logLines);
    // In a proportional font ten letters i are far narrower than ten letters W, so equal widths
    // show that the face is monospaced.
    auto narrow = stage->root().newText("iiiiiiiiii", 0, 0, "AverageMono-Bold", 14);
    auto wide = stage->root().newText("WWWWWWWWWW", 0, 0, "AverageMono-Bold", 14);
    EXPECT_DOUBLE_EQ(narrow->width(), wide->width());
    // A narrower result than Verdana's shows that the two names did not end up at the same
    // fallback face.
    auto cond = stage->root().newText("Condensed", 0, 0, "HelveticaNeue-CondensedBold", 14);
    auto verdana = stage->root().newText("Condensed", 0, 0, "Verdana-Bold", 14);
    EXPECT_LT(cond->width(), verdana->width());
}

TEST_F(Display, UnknownFontLogsOnceAndFallsBack) {
    auto t = stage->root().newText("Hello", 0, 0, "NoSuchFont-Heavy", 14);
    // The same unknown name a second time must not log again; the count below expects one line for
    // both texts.
    stage->root().newText("Again", 0, 0, "NoSuchFont-Heavy", 14);
    EXPECT_GT(t->width(), 10);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) {
                                return l.find("Font not found: \"NoSuchFont-Heavy\"") !=
                                       std::string::npos;
                            }),
              1);
}

TEST_F(Display, TextInIso88591IsShown) {
    // The byte D6 is the letter Ö in ISO 8859-1, but followed by S it is not valid UTF-8. The text
    // has to be recognised and converted, and then measures the same as the second one, where Ö is
    // the UTF-8 pair C3 96.
    auto latin = stage->root().newText("L\xd6SCHEN", 0, 0, platform::systemFont, 14);
    auto utf8 = stage->root().newText("L\xc3\x96SCHEN", 0, 0, platform::systemFont, 14);
    EXPECT_DOUBLE_EQ(latin->width(), utf8->width());
}

// Images

struct VariantCase {
    double scale;
    std::vector<std::string> files; // present in the resource directory
    // The file that a request for "pic.png" must resolve to.
    std::string picked;
};

// Gives the scale and the chosen file, because several rows share one or the other.
std::ostream& operator<<(std::ostream& os, const VariantCase& c) {
    return os << "scale" << c.scale << "_" << c.picked;
}

class Variants : public StageTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(Variants, ArePickedByPixelScale) {
    const VariantCase c = GetParam();
    for (const auto& f : c.files) {
        // A label for the variant and not its scale: 2 for @2x, 3 for @1_5x and 1 for the plain
        // file. The sizes written are 40 by 20, 30 by 15 and 20 by 10, each of which makes 20 by
        // 10 content units once divided by its own scale.
        const int k = f.find("@2x") != std::string::npos     ? 2
                      : f.find("@1_5x") != std::string::npos ? 3
                                                             : 1;
        // @1_5x pictures are 1.5 times as large: 30 of 20
        write(f, velmora_test::solid(k == 2   ? 40
                                     : k == 3 ? 30
                                              : 20,
                                     k == 2   ? 20
                                     : k == 3 ? 15
                                              : 10,
                                     0xFF00FF00));
    }
    makeStage(c.scale);
    // The plain name is asked for in every case; choosing the variant is left to the stage.
    auto img = stage->root().newImage("pic.png");
    EXPECT_EQ(img->resolvedPath(), dir + "/" + c.picked);
    // Whatever the variant, the picture keeps its size in content units.
    EXPECT_DOUBLE_EQ(img->width(), 20);
    EXPECT_DOUBLE_EQ(img->height(), 10);
}

// The rows amount to one rule: the largest variant present that does not exceed the pixel scale.
// Scale 3 takes @2x, scale 2 without @2x takes @1_5x, and scale 1.5 without its own file takes the
// plain one rather than shrinking @2x.
INSTANTIATE_TEST_SUITE_P(
    All, Variants,
    ::testing::Values(VariantCase{1, {"pic.png", "pic@2x.png", "pic@1_5x.png"}, "pic.png"},
                      VariantCase{1.5, {"pic.png", "pic@2x.png", "pic@1_5x.png"}, "pic@1_5x.png"},
                      VariantCase{2, {"pic.png", "pic@2x.png", "pic@1_5x.png"}, "pic@2x.png"},
                      VariantCase{3, {"pic.png", "pic@2x.png"}, "pic@2x.png"},
                      VariantCase{2, {"pic.png", "pic@1_5x.png"}, "pic@1_5x.png"},
                      VariantCase{2, {"pic.png"}, "pic.png"},
                      VariantCase{1.5, {"pic.png", "pic@2x.png"}, "pic.png"}),
    velmora_test::PrintedName());

TEST_F(Display, APictureReplacedOnDiskIsReadAnewWhileTheOldOneIsStillShown) {
    write("logo.png", velmora_test::solid(8, 4, 0xFFFF0000));
    auto old = stage->root().newImage("logo.png");
    ASSERT_TRUE(old->loaded());
    // A download replaces the file (written beside it and renamed) while the old one shows.
    write("logo.png", velmora_test::solid(16, 12, 0xFF0000FF));
    // The same name now stands for other contents. The new object must get the new size, so a
    // picture kept from the first read may not be reused on the strength of its name.
    auto fresh = stage->root().newImage("logo.png");
    EXPECT_DOUBLE_EQ(fresh->width(), 16);
    EXPECT_DOUBLE_EQ(fresh->height(), 12);
    EXPECT_DOUBLE_EQ(old->width(), 8) << "what is on screen keeps its picture";
    // An unchanged file is shared.
    auto again = stage->root().newImage("logo.png");
    EXPECT_DOUBLE_EQ(again->width(), 16);
}

TEST_F(Display, PngJpegAndGifLoad) {
    write("a.png", velmora_test::solid(8, 4, 0xFFFF0000));
    write("b.jpg", velmora_test::solid(8, 4, 0xFF0000FF));
    write("c.gif", velmora_test::solid(8, 4, 0xFF00FF00));
    for (const char* f : {"a.png", "b.jpg", "c.gif"}) {
        auto img = stage->root().newImage(f);
        EXPECT_TRUE(img->loaded()) << f;
        EXPECT_DOUBLE_EQ(img->width(), 8) << f;
    }
    // Loading is expected to be silent, so any line at all counts as a failure, and the lines are
    // printed with it.
    EXPECT_TRUE(logLines.empty()) << ::testing::PrintToString(logLines);
}

// A picture is sized from its header when it is made and decoded when first drawn: the
// hidden records screen's pictures cost nothing at start.
TEST_F(Display, PicturesAreSizedFromTheHeaderAndDecodedOnFirstDraw) {
    struct Case {
        const char* file;
        int width, height;
    };
    // No two numbers are the same, so a width taken for a height, or one file's header taken for
    // another's, would show.
    const Case cases[] = {{"p.png", 33, 17}, {"j.jpg", 21, 40}, {"g.gif", 7, 300}};
    auto hidden = stage->root().newGroup();
    // With alpha 0 the group is not drawn, which keeps its pictures from being needed by the first
    // render.
    hidden->setAlpha(0);
    std::vector<std::shared_ptr<platform::Image>> images;
    for (const auto& c : cases) {
        write(c.file, velmora_test::solid(c.width, c.height, 0xFF0000FF));
        images.push_back(hidden->newImage(c.file));
    }
    const auto before = platform::detail::picturesDecoded();
    stage->render();
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_DOUBLE_EQ(images[i]->width(), cases[i].width) << cases[i].file;
        EXPECT_DOUBLE_EQ(images[i]->height(), cases[i].height) << cases[i].file;
    }
    // The sizes above were already right at this point, so they came without decoding any pixels.
    EXPECT_EQ(platform::detail::picturesDecoded(), before) << "a hidden picture was decoded";
    hidden->setAlpha(1);
    stage->render();
    // Showing the group draws its three pictures for the first time, at one decode per file.
    EXPECT_EQ(platform::detail::picturesDecoded(), before + 3);
    // Another object of the same file shares the decoded pixels.
    auto again = stage->root().newImage("p.png");
    stage->render();
    EXPECT_TRUE(again->loaded());
    EXPECT_EQ(platform::detail::picturesDecoded(), before + 3);
    EXPECT_TRUE(logLines.empty()) << ::testing::PrintToString(logLines);
}

TEST_F(Display, PictureDamagedAfterItsHeaderShowsAPlaceholderWhenFirstDrawn) {
    write("cut.png", velmora_test::solid(40, 20, 0xFF0000FF));
    const auto path = std::filesystem::path(dir) / "cut.png";
    // Half of the file still holds the header, which a PNG keeps at its start, but not all of the
    // pixel data. The size is therefore known and the damage is found when the picture is decoded.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    auto img = stage->root().newImage("cut.png");
    EXPECT_DOUBLE_EQ(img->width(), 40);
    EXPECT_FALSE(logged("could not be read")) << "read before it was needed";
    // pixelAt renders the stage, and this first draw is what triggers the decoding. The value is
    // opaque magenta.
    EXPECT_EQ(pixelAt(0, 10), 0xFFFF00FFu) << "no magenta placeholder"; // its left edge
    EXPECT_FALSE(img->loaded());
    // Forces a second draw. The failure is remembered, so the count below still finds a single log
    // line.
    stage->invalidate();
    stage->render();
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) {
                                return l.find("could not be read") != std::string::npos;
                            }),
              1);
}

TEST_F(Display, MissingOrBrokenPictureLogsAndShowsAPlaceholder) {
    {
        // Writes a correct PNG signature followed by plain text, so the file looks like a PNG and
        // fails only when its header is read. Binary mode keeps the line endings in the signature
        // as they are.
        std::FILE* f = std::fopen((dir + "/broken.png").c_str(), "wb");
        std::fputs("\x89PNG\r\n\x1a\nnot really", f);
        std::fclose(f);
    }
    auto missing = stage->root().newImageRect("nothere.png", 50, 40);
    auto broken = stage->root().newImage("broken.png");
    EXPECT_FALSE(missing->loaded());
    EXPECT_FALSE(broken->loaded());
    EXPECT_TRUE(logged("Image not found: \"nothere.png\""));
    EXPECT_TRUE(logged("Image could not be read"));
    // The size asked for holds even without a file, so a missing picture does not upset the layout
    // around it.
    EXPECT_DOUBLE_EQ(missing->width(), 50);
    // The placeholder is magenta, so it shows.
    missing->setPosition(25, 20);
    // Centred at (25, 20), the 50 by 40 placeholder has its top left corner at the origin, so this
    // point lies just inside it.
    const std::uint32_t p = pixelAt(1, 1);
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
    EXPECT_EQ(p & 0xFF, 0xFFu);
}

TEST_F(Display, TruncatedPicturesNeverCrash) {
    for (const char* f : {"t.png", "t.jpg", "t.gif"}) {
        write(f, velmora_test::solid(40, 40, 0xFF808080));
        const auto path = std::filesystem::path(dir) / f;
        for (auto keep : {std::uintmax_t(3), std::filesystem::file_size(path) / 2}) {
            std::filesystem::resize_file(path, keep);
            // Forgets the messages of the previous round, so that the one looked for below belongs
            // to this file.
            logLines.clear();
            auto img = stage->root().newImage(f);
            // A cut JPEG may still decode (with grey at the end); anything else says why.
            if (!img->loaded()) {
                EXPECT_TRUE(logged("Image could not be read")) << f << " " << keep;
            }
            img->removeSelf();
        }
    }
}

TEST_F(Display, WrongSizeMaskLogsAndShowsAnOutline) {
    // 30 is not a multiple of 4, so the mask is refused and the group goes on without one.
    write("mask.png", velmora_test::solid(30, 30, 0xFFFFFFFF));
    auto g = stage->root().newGroup();
    g->newRect(0, 0, 100, 100)->setFillColor({0, 0, 255});
    g->setMask("mask.png");
    EXPECT_FALSE(g->hasMask());
    EXPECT_TRUE(logged("multiples of 4"));
    EXPECT_EQ(pixelAt(50, 50), 0xFF0000FFu);         // drawn unmasked
    // The rectangle is pure blue, so full red at its left edge can only come from the outline.
    EXPECT_EQ((pixelAt(0, 50) >> 16) & 0xFF, 0xFFu); // inside a magenta outline
}

TEST_F(Display, SheetFrameThatDoesNotExistOrAMissingSheetShowsAPlaceholder) {
    write("sheet.png", velmora_test::solid(16, 16, 0xFFFFFFFF));
    auto sheet = stage->newImageSheet("sheet.png", {.frames = {{0, 0, 8, 8}}});
    // Frames count from 1, so a sheet with a single frame has no frame 2.
    auto bad = stage->root().newImage(sheet, 2);
    EXPECT_FALSE(bad->loaded());
    EXPECT_TRUE(logged("frame 2 does not exist"));
    auto gone = stage->newImageSheet("gone.png", {.frames = {{0, 0, 8, 8}}});
    EXPECT_FALSE(gone->loaded());
    EXPECT_TRUE(logged("Image sheet not found: \"gone.png\""));
    // The frame list was given by the caller and survives the missing file, so the placeholder
    // still gets the frame's width of 8.
    auto img = stage->root().newImage(gone, 1);
    EXPECT_FALSE(img->loaded());
    EXPECT_DOUBLE_EQ(img->width(), 8);
}

TEST_F(Display, ContentScaleIsTheInverseOfThePixelScale) {
    // Replaces the stage from SetUp. At scale 2 the pixel size doubles to 640 by 1136, while sizes
    // in content units stay as they were.
    makeStage(2);
    EXPECT_DOUBLE_EQ(stage->contentScaleX(), 0.5);
    EXPECT_EQ(stage->pixelWidth(), 640);
    EXPECT_EQ(stage->pixelHeight(), 1136);
    EXPECT_DOUBLE_EQ(stage->screenOriginY(), 0);
    EXPECT_DOUBLE_EQ(stage->viewableContentHeight(), 568);
}

// Dirty frames

TEST_F(Display, OnlyDirtyFramesAreDrawn) {
    stage->root().newRect(0, 0, 10, 10);
    // Lets the frame caused by the new rectangle be drawn, so that the count taken next is a
    // settled one.
    loop.advance(100);
    const auto drawn = stage->framesDrawn();
    EXPECT_GE(drawn, 1u);
    // A whole second with no change must add no frame.
    loop.advance(1000);
    EXPECT_EQ(stage->framesDrawn(), drawn);
    // Children count from 1, so this is the rectangle. One change followed by 17 ms, about the
    // length of a frame, must add exactly one drawing.
    stage->root().child(1)->setX(50);
    loop.advance(17);
    EXPECT_EQ(stage->framesDrawn(), drawn + 1);
}

TEST_F(Display, DumpListsTheTree) {
    auto g = stage->root().newGroup();
    g->newText("Hi", 0, 0, platform::systemFont, 10);
    auto img = g->newImageRect("none.png", 10, 10);
    img->setAlpha(0.5);
    const platform::Json d = stage->dumpDisplay();
    EXPECT_EQ(d["kind"], "group");
    // The group is the root's first child, and its own children are listed in drawing order: the
    // text, then the picture.
    const auto& kids = d["children"][0]["children"];
    EXPECT_EQ(kids[0]["kind"], "text");
    EXPECT_EQ(kids[0]["text"], "Hi");
    EXPECT_EQ(kids[1]["image"], "none.png");
    EXPECT_EQ(kids[1]["alpha"], 0.5);
    // A 10 by 10 picture that was given no position is centred on the group's origin, hence -5 to
    // 5 both ways.
    EXPECT_EQ(kids[1]["bounds"], platform::Json::parse("[-5,-5,5,5]"));
    EXPECT_EQ(kids[1]["isVisible"], true);
}

TEST_F(Display, ObjectsOutlivingTheirStageAreSafe) {
    auto r = stage->root().newRect(0, 0, 10, 10);
    // The test still holds the rectangle after its stage is destroyed. The setter must then work
    // without a stage to redraw, and stage() gives null instead of a stale pointer.
    stage.reset();
    r->setX(5);
    EXPECT_EQ(r->stage(), nullptr);
}

} // namespace
