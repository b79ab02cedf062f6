/*
 * Drives native alerts and text fields laid over a stage, then the button control that lives in
 * the stage's own display tree. Alerts and fields are reached through the ui object, either
 * directly with press and type or with raw touches and keys; the bool from handleTouch tells
 * whether the ui took the touch. Buttons get theirs from the stage's dispatch instead. Listeners
 * in several tests append to a shared events vector, so the comparisons check order and count as
 * well as content.
 */
#include "display_fixture.h"

#include "platform/display/controls.h"
#include "platform/display/display_detail.h"
#include "platform/display/native_ui.h"

using platform::TouchPhase;

namespace {

using velmora_test::StageTest;

class NativeUiTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makeStage();
        ui = std::make_unique<platform::NativeUi>(*stage);
    }
    void TearDown() override {
        // The ui was built on *stage, so it is destroyed before the base fixture's own teardown
        // runs.
        ui.reset();
        StageTest::TearDown();
    }
    std::unique_ptr<platform::NativeUi> ui;
    std::vector<std::string> events;
};

TEST_F(NativeUiTest, PressGoesToTheNewestAlertWithItsOneBasedIndex) {
    ui->showAlert("GPS Location Error", "first", {"OK"}, [&](const platform::AlertEvent& e) {
        events.push_back("1:" + e.action + std::to_string(e.index));
    });
    ui->showAlert("GPS Location Error", "second", {"A", "B", "C"},
                  [&](const platform::AlertEvent& e) {
                      events.push_back("2:" + e.action + std::to_string(e.index));
                  });
    ASSERT_EQ(ui->alerts().size(), 2u);
    EXPECT_EQ(ui->dumpAlerts()[0]["message"], "first");
    // The second alert has three buttons, so 4 is refused and closes nothing. Pressing 3 dismisses
    // it, the next press reaches the first alert, and the last one finds no alert left.
    EXPECT_FALSE(ui->press(4));
    EXPECT_TRUE(ui->press(3));
    EXPECT_TRUE(ui->press(1));
    EXPECT_FALSE(ui->press(1));
    EXPECT_EQ(events, (std::vector<std::string>{"2:clicked3", "1:clicked1"}));
}

TEST_F(NativeUiTest, ListenerMayOpenTheNextAlertAndExtraButtonsAreDropped) {
    // The listener adds to the list of alerts while its own alert is being dismissed. Afterwards
    // the new one must be the one that remains, so dismissal may not simply drop whichever alert
    // is last once the listener has run.
    ui->showAlert("t", "m", {"1", "2", "3", "4"},
                  [&](const platform::AlertEvent&) { ui->showAlert("next", "m", {"OK"}, {}); });
    EXPECT_EQ(ui->alerts().back().buttons.size(), 3u);
    EXPECT_TRUE(logged("only three buttons"));
    EXPECT_TRUE(ui->press(2));
    ASSERT_EQ(ui->alerts().size(), 1u);
    EXPECT_EQ(ui->alerts()[0].title, "next");
}

TEST_F(NativeUiTest, AlertIsModalForTouchesAndItsButtonsTakeTaps) {
    bool below = false;
    auto r = stage->root().newRect(0, 0, 320, 568);
    r->setTouchListener([&](const platform::TouchEvent&) { return below = true; });
    int pressed = 0;
    ui->showAlert("Facebook Login", "You need to login", {"Login", "Cancel"},
                  [&](const platform::AlertEvent& e) { pressed = e.index; });
    // The point lies off the buttons: the alert takes both halves of the tap, yet no button is
    // pressed and the rectangle beneath hears nothing.
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Began, 5, 5));
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Ended, 5, 5));
    EXPECT_EQ(pressed, 0);
    // The two buttons share the bottom row of the panel: find the right one by scanning.
    for (double y = 200; y < 400 && !pressed; y += 2) {
        // x = 230 is right of the middle of the 320-wide area, where the second button sits.
        // Indices start at 1, so a pressed value of 0 still means no button was hit and the scan
        // goes on.
        ui->handleTouch(TouchPhase::Began, 230, y);
        ui->handleTouch(TouchPhase::Ended, 230, y);
    }
    EXPECT_EQ(pressed, 2);
    EXPECT_FALSE(below);
    // The press closed the alert, so the same point that was taken before is now left for the
    // stage.
    EXPECT_FALSE(ui->handleTouch(TouchPhase::Began, 5, 5));
}

// Frames redrawn under an open alert (a replay moving the readouts) lay nothing out again.
TEST_F(NativeUiTest, AlertAndFieldTextsAreLaidOutOnlyWhenTheyChange) {
    auto field = ui->newTextField(20, 20, 200, 30);
    field->setText("Anna");
    ui->showAlert("Disclaimer", "For closed race tracks only.", {"OK", "Cancel"}, {});
    auto readout = stage->root().newText("0.00", 10, 500, platform::systemFontBold, 45);
    stage->render();
    // The count is read after a first render, so the initial layouts of the field, alert and
    // readout are already in it.
    const auto made = platform::detail::layoutsMade();
    for (int i = 0; i < 5; ++i) {
        // Moving the readout changes the picture but no text, so the five frames must leave the
        // count alone.
        readout->setX(readout->x() + 1);
        EXPECT_TRUE(ui->handleTouch(TouchPhase::Moved, 5, 5));
        stage->render();
    }
    EXPECT_EQ(platform::detail::layoutsMade(), made);
    field->setText("Anna B");
    stage->render();
    // One changed field costs one layout; the alert that is still open adds none.
    EXPECT_EQ(platform::detail::layoutsMade(), made + 1);
    ui->showAlert("Second", "m", {"OK"}, {});
    stage->render();
    EXPECT_EQ(platform::detail::layoutsMade(), made + 1 + 3); // its title, message and label
}

TEST_F(NativeUiTest, TypeRunsTheEditingPhasesAndEndsEditing) {
    auto f = ui->newTextField(10, 10, 180, 30, [&](const platform::UserInputEvent& e) {
        events.push_back(e.phase + ":" + e.text);
    });
    auto pw = ui->newTextField(10, 50, 180, 30);
    pw->setIsSecure(true);
    // Fields are numbered from 1 in order of creation, so 3 below names no field and is refused.
    // The whole string arrives as a single editing event, between a began with the empty text and
    // an ended.
    EXPECT_TRUE(ui->type(1, "me@example.org"));
    EXPECT_EQ(events, (std::vector<std::string>{"began:", "editing:me@example.org",
                                                "ended:me@example.org"}));
    EXPECT_EQ(ui->keyboardFocus(), nullptr);
    // The literal is split because a hex escape takes every hex digit that follows: the c of
    // "cret" would otherwise become part of \xa9.
    EXPECT_TRUE(ui->type(2, "s\xc3\xa9"
                            "cret"));
    EXPECT_FALSE(ui->type(3, "x"));
    EXPECT_EQ(pw->text(), "s\xc3\xa9"
                          "cret");
    // A masked field's text never reaches a dump: one bullet per character.
    const auto fields = ui->dumpTextFields();
    EXPECT_EQ(fields[0]["text"], "me@example.org");
    // The é takes two bytes but counts once, so s, é, c, r, e, t give six bullets.
    EXPECT_EQ(fields[1]["text"], "\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(fields[1]["isSecure"], true);
}

// A tap on a field is the field's, its end too: a dialog under the field that puts the
// keyboard away when a touch ends on it never sees it. The next touch elsewhere is not ours.
TEST_F(NativeUiTest, ATapOnAFieldKeepsTheKeyboardThere) {
    auto f = ui->newTextField(10, 10, 180, 30);
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Began, 20, 20));
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Moved, 25, 20));
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Ended, 25, 20));
    // Lifting the finger does not end editing; the focus gained by the tap is still there.
    EXPECT_EQ(ui->keyboardFocus(), f.get());
    EXPECT_FALSE(ui->handleTouch(TouchPhase::Began, 20, 200));
    EXPECT_FALSE(ui->handleTouch(TouchPhase::Ended, 20, 200));
}

TEST_F(NativeUiTest, KeyboardEditsAndSubmitsAndRemovalIsExplicit) {
    auto f = ui->newTextField(10, 10, 180, 30, [&](const platform::UserInputEvent& e) {
        events.push_back(e.phase + ":" + e.text);
    });
    EXPECT_TRUE(ui->handleTouch(TouchPhase::Began, 20, 20));
    ui->handleTextInput("ab");
    ui->handleTextInput("\xc3\xa4");
    // Backspace removes the whole two-byte ä, not its last byte, which takes the text back to
    // "ab".
    ui->handleBackspace();
    ui->handleReturn();
    // Return and the loss of focus together must yield one submitted and one ended, in that order.
    ui->setKeyboardFocus(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"began:", "editing:ab", "editing:ab\xc3\xa4",
                                                "editing:ab", "submitted:ab", "ended:ab"}));
    f->removeSelf();
    // A second removal must be harmless. The handle f outlives the field's place in the list, so
    // removed() can still be asked.
    f->removeSelf();
    EXPECT_TRUE(ui->textFields().empty());
    EXPECT_TRUE(f->removed());
}

// Controls kit

class Buttons : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        // Both pictures are written before the button that names them is created.
        write("button1.gif", velmora_test::solid(85, 42, 0xFF336699));
        write("button2.gif", velmora_test::solid(85, 42, 0xFF996633));
        makeStage();
        // In each listener the comma operator discards the result of push_back and makes true the
        // return value.
        button = platform::newButton(
            stage->root(),
            {.defaultFile = "button1.gif",
             .overFile = "button2.gif",
             .width = 85,
             .height = 42,
             .label = "RESET",
             .fontSize = 12,
             .emboss = true,
             .onPress =
                 [&](const platform::TouchEvent&) { return events.push_back("press"), true; },
             .onRelease =
                 [&](const platform::TouchEvent&) { return events.push_back("release"), true; }});
        button->setPosition(270, 65);
    }
    std::shared_ptr<platform::Button> button;
    std::vector<std::string> events;
};

TEST_F(Buttons, AreCentredAndSized) {
    const auto b = button->contentBounds();
    // The position is the button's centre: half of 85 x 42 is 42.5 x 21, so the bounds run from x
    // = 227.5 and down to y = 86.
    EXPECT_DOUBLE_EQ(b.xMin, 270 - 42.5);
    EXPECT_DOUBLE_EQ(b.yMax, 65 + 21);
    EXPECT_EQ(button->labelText()->text(), "RESET");
}

TEST_F(Buttons, ReleaseInsideCallsBackAndThePressedLookFollowsTheFinger) {
    stage->dispatchTouch(TouchPhase::Began, 270, 65);
    EXPECT_TRUE(button->isPressed());
    EXPECT_TRUE(button->overImage().isVisible());
    // The finger leaves the button without lifting. The button must go on receiving this touch, or
    // it could not turn pressed again when the finger returns to its corner at 270 + 42.5, 65 +
    // 21.
    stage->dispatchTouch(TouchPhase::Moved, 100, 300);
    EXPECT_FALSE(button->isPressed());
    stage->dispatchTouch(TouchPhase::Moved, 312.5, 86); // the corner counts as inside
    EXPECT_TRUE(button->isPressed());
    stage->dispatchTouch(TouchPhase::Ended, 312.5, 86);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(events, (std::vector<std::string>{"press", "release"}));
}

TEST_F(Buttons, ReleaseOutsideDoesNothing) {
    stage->dispatchTouch(TouchPhase::Began, 270, 65);
    stage->dispatchTouch(TouchPhase::Ended, 100, 300);
    // The press was reported when the touch began; lifting outside adds no release event.
    EXPECT_EQ(events, (std::vector<std::string>{"press"}));
    EXPECT_FALSE(button->isPressed());
}

TEST_F(Buttons, PictureButtonTakesBothLooksFromASheet) {
    write("sheet.png", velmora_test::solid(64, 32, 0xFFFFFFFF));
    platform::SheetFrame over{32, 0, 30, 30};
    over.name = "dash_news_over";
    auto sheet = stage->newImageSheet("sheet.png", {.frames = {{0, 0, 30, 30}, over}});
    // Frames are numbered from 1. No width or height is given, so the size comes from the 30 x 30
    // frame, which puts the left edge at 100 - 15 = 85.
    auto pic =
        platform::newButton(stage->root(), {.sheet = sheet, .defaultFrame = 1, .overFrame = 2});
    pic->setPosition(100, 300);
    EXPECT_EQ(pic->defaultImage().frame(), 1);
    EXPECT_EQ(pic->overImage().frame(), 2);
    // A frame without a name is reported as the sheet's file name, # and the frame number; a named
    // one gives its own name.
    EXPECT_EQ(pic->defaultImage().imageName(), "sheet.png#1");
    EXPECT_EQ(pic->overImage().imageName(), "dash_news_over");
    EXPECT_DOUBLE_EQ(pic->contentBounds().xMin, 85);
}

} // namespace
