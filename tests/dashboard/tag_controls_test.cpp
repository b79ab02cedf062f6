// The control touch rule on a small screen of its own: two controls (an icon and a label that
// share tag 7, a second label with tag 8), an inert element with tag 7, and something that
// takes touches below them.
#include "provider/windows_fixture.h"

#include "dashboard/tag_controls.h"

namespace {

using namespace provider_test;
using Kind = dashboard::TagControls::Kind;

// The checks below compare only the red channel, which works because 204, 244 and 1 differ from
// each other and from the 255 that a label has before its colour is set. A new colour must keep
// its red value distinct.
const platform::Color REST{204, 204, 204, 255}, PRESSED{244, 126, 32, 255}, END{1, 2, 3, 255};

class TagControlsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        auto& p = make();
        below = stage.root().newRect(0, 0, 320, 568);
        // Returning true consumes the touch, and the count shows whether an event got past the
        // controls drawn above this rectangle.
        below->setTouchListener([this](const platform::TouchEvent&) {
            ++belowTouches;
            return true;
        });
        screen = stage.root().newGroup();
        controls = dashboard::TagControls::make(p, screen, {REST, PRESSED, END});
        icon = screen->newRect(40, 80, 40, 40); // 40..80 x 80..120
        icon->tag = 7;
        label = screen->newText("Leaderboards", 100, 90, platform::systemFont, 18);
        label->tag = 7;
        label->setTextColor(REST);
        // Shares tag 7 but lies apart from the icon and the label, so the helpers below can check
        // that an inert element keeps its alpha while its tag is highlighted.
        mark = screen->newRect(40, 200, 10, 10);
        mark->tag = 7;
        other = screen->newText("News", 100, 300, platform::systemFont, 18);
        other->tag = 8;
        controls->add(icon, Kind::image, true);
        controls->add(label, Kind::label, true);
        controls->add(mark, Kind::inert, false);
        controls->add(other, Kind::label, true);
        // Image and label actions are registered separately for one tag, so a single tap on the
        // icon is expected to run both, image first.
        controls->onImage(7, [this] { ran.push_back("image7"); });
        controls->onLabel(7, [this] { ran.push_back("label7"); });
        controls->onLabel(8, [this] { ran.push_back("label8"); });
    }
    bool atRest() const {
        return icon->alpha() == 1 && label->textColor().r == REST.r && mark->alpha() == 1;
    }
    // A pressed image is dimmed to half alpha while a pressed label changes colour, so each kind
    // needs its own check.
    bool highlighted() const {
        return icon->alpha() == 0.5 && label->textColor().r == PRESSED.r && mark->alpha() == 1;
    }

    std::shared_ptr<platform::Rect> below;
    std::shared_ptr<platform::Group> screen;
    std::shared_ptr<dashboard::TagControls> controls;
    std::shared_ptr<platform::Rect> icon, mark;
    std::shared_ptr<platform::Text> label, other;
    std::vector<std::string> ran;
    int belowTouches = 0;
};

struct Gesture {
    // Becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char* what;
    std::vector<std::tuple<const char*, double, double>> touches;
    std::vector<std::string> ran; // the actions, in drawing order
};

class TouchRule : public TagControlsTest, public testing::WithParamInterface<Gesture> {};

TEST_P(TouchRule, RunsTheControlsActionsOnlyForAnEndInsideTheTouchedElement) {
    // Each gesture runs from began to ended or cancelled; without that last phase the checks for
    // no active element and no focus could not hold.
    for (const auto& [phase, x, y] : GetParam().touches)
        touch(phase, x, y);
    EXPECT_EQ(ran, GetParam().ran);
    EXPECT_EQ(belowTouches, 0) << "every event on a control is consumed";
    EXPECT_EQ(controls->active(), nullptr);
    EXPECT_EQ(stage.focus(), nullptr) << "the capture is released";
    if (ran.empty()) {
        EXPECT_TRUE(atRest());
    } else if (ran[0] == "label8") {
        EXPECT_EQ(other->textColor().r, END.r);
        EXPECT_TRUE(atRest()) << "the other control is left alone";
    } else {
        // The image rests; the label takes the screen's end colour.
        EXPECT_EQ(icon->alpha(), 1);
        EXPECT_EQ(label->textColor().r, END.r);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchRule,
    testing::Values(
        Gesture{"tapOnTheIcon", {{"began", 60, 100}, {"ended", 60, 100}}, {"image7", "label7"}},
        Gesture{"leaveAndComeBack",
                {{"began", 60, 100}, {"moved", 200, 400}, {"moved", 62, 102}, {"ended", 62, 102}},
                {"image7", "label7"}},
        Gesture{"endOnTheEdge", {{"began", 60, 100}, {"ended", 80, 120}}, {"image7", "label7"}},
        Gesture{"endJustOutside", {{"began", 60, 100}, {"ended", 80.5, 100}}, {}},
        Gesture{"endOnTheOtherElementOfTheTag", {{"began", 60, 100}, {"ended", 120, 100}}, {}},
        Gesture{"endOnAnotherControl", {{"began", 60, 100}, {"ended", 110, 310}}, {}},
        Gesture{"cancelled", {{"began", 60, 100}, {"cancelled", 60, 100}}, {}},
        Gesture{"labelTap", {{"began", 110, 300}, {"ended", 110, 300}}, {"label8"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TagControlsTest, HighlightsTheWholeControlUntilTheTouchLeavesForGood) {
    touch("began", 60, 100);
    EXPECT_TRUE(highlighted());
    // This label was never given a colour, so it still has red 255 rather than the pressed 244.
    EXPECT_EQ(other->textColor().r, 255) << "another control is left alone";
    EXPECT_EQ(stage.focus(), icon.get());
    touch("moved", 79, 119);
    EXPECT_TRUE(highlighted()) << "still inside";
    touch("moved", 200, 400);
    EXPECT_TRUE(atRest());
    touch("moved", 60, 100);
    EXPECT_TRUE(atRest()) << "coming back does not highlight it again";
    // The icon stays active after the touch has left, which is why a return followed by an end
    // inside still runs the actions, as in leaveAndComeBack.
    EXPECT_EQ(controls->active(), icon.get());
}

TEST_F(TagControlsTest, AnActionThatRemovesTheScreenEndsTheVisitSafely) {
    // Replaces the action set in SetUp, so image7 is expected once. It drops the screen and the
    // fixture's references to the icon and mark while the icon's own touch is being handled, and
    // the label action must still run afterwards.
    controls->onImage(7, [this] {
        ran.push_back("image7");
        screen->removeSelf();
        screen.reset();
        icon.reset();
        mark.reset();
    });
    touch("began", 60, 100);
    touch("ended", 60, 100);
    EXPECT_EQ(ran, (std::vector<std::string>{"image7", "label7"}));
}

} // namespace
