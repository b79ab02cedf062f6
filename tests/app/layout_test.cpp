/*
 * Compares the main screen's objects with fixed positions, texts, fonts and colours on a 320 by
 * 568 stage. Objects are reached by their drawing index, so a new or reordered object breaks the
 * enum as well as the tests. The helpers read `main`, so startApp() has to run before any of them.
 * Placement of the readouts is checked again after their text gets longer and after the unit
 * changes, because both alter the text widths.
 */
#include "app_fixture.h"

#include "platform/display/controls.h"

namespace {

using app_test::AppTest;
using platform::Bounds;

// The screen's objects in drawing order.
enum Child {
    // child() counts from 1. A group of three or six is addressed as its first index plus an
    // offset, so UNIT + 2 is the unit beside the all-time record.
    BACKGROUND = 1,
    READOUT = 2, // 2..4
    UNIT = 5,    // 5..7
    ROW = 8,     // 8..13
    GRID = 14,
    RESET = 15,
    RECORDS = 16,
    KMH_IMAGE = 17,
    MPH_IMAGE = 18,
    UNIT_BUTTON = 19,
};

class Layout : public AppTest {
protected:
    platform::DisplayObject& at(int i) { return *main->mainScreen().group().child(i); }
    // Casting to a reference throws when the object is of another type, so a wrong drawing order
    // fails the test at once.
    platform::Text& textAt(int i) { return dynamic_cast<platform::Text&>(at(i)); }
    Bounds b(int i) { return at(i).contentBounds(); }
    // Takes the expected centre and size. The index is added to each message to tell which object
    // is off.
    void expectCentre(int i, double x, double y, double w, double h) {
        const Bounds r = b(i);
        EXPECT_DOUBLE_EQ((r.xMin + r.xMax) / 2, x) << i;
        EXPECT_DOUBLE_EQ((r.yMin + r.yMax) / 2, y) << i;
        EXPECT_NEAR(r.xMax - r.xMin, w, 1e-9) << i;
        EXPECT_NEAR(r.yMax - r.yMin, h, 1e-9) << i;
    }
    // Readouts end at x 258 and units begin at 259, so the gap stays one unit however wide the
    // number is. Rows are 96 apart, and a unit's bottom edge is 7 above that of its readout.
    void expectReadoutsPlaced() {
        const double bottoms[3] = {260, 356, 452};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b(READOUT + i).xMax, 258, 1e-9) << textAt(READOUT + i).text();
            EXPECT_NEAR(b(READOUT + i).yMax, bottoms[i], 1e-9);
            EXPECT_NEAR(b(UNIT + i).xMin, 259, 1e-9);
            EXPECT_NEAR(b(UNIT + i).yMax, bottoms[i] - 7, 1e-9);
        }
    }
};

// Runs on empty stores, hence the zero readouts and km/h as the selected unit.
TEST_F(Layout, EveryObjectAtItsPlaceInDrawingOrder) {
    startApp();
    ASSERT_EQ(main->mainScreen().group().numChildren(), 19);
    expectCentre(BACKGROUND, 160, 284, 320, 568);
    EXPECT_EQ(dynamic_cast<platform::Image&>(at(BACKGROUND)).imageName(), "gps_background.png");
    EXPECT_TRUE(dynamic_cast<platform::Image&>(at(BACKGROUND)).loaded());

    // Pale yellow sets the current-speed row apart from the two record rows.
    const platform::Color paleYellow{255, 255, 204, 255}, white{255, 255, 255, 255};
    auto sameColour = [](platform::Color a, platform::Color c) {
        return a.r == c.r && a.g == c.g && a.b == c.b && a.a == c.a;
    };
    expectReadoutsPlaced();
    for (int i = 0; i < 3; ++i) {
        auto& r = textAt(READOUT + i);
        EXPECT_EQ(r.text(), "0.00");
        EXPECT_EQ(r.font(), platform::systemFontBold);
        EXPECT_EQ(r.size(), 45);
        EXPECT_TRUE(sameColour(r.textColor(), i == 0 ? paleYellow : white)) << i;
        auto& u = textAt(UNIT + i);
        EXPECT_EQ(u.text(), "km/h");
        EXPECT_EQ(u.size(), 10);
        EXPECT_TRUE(sameColour(u.textColor(), i == 0 ? paleYellow : white)) << i;
    }
    const char* rows[6] = {"CURRENT", "SPEED", "TODAY'S", "RECORD", "ALL-TIME", "RECORD"};
    const double centres[6] = {230, 246, 326, 342, 422, 438};
    for (int i = 0; i < 6; ++i) {
        auto& t = textAt(ROW + i);
        EXPECT_EQ(t.text(), rows[i]);
        EXPECT_EQ(t.size(), 10);
        EXPECT_EQ(t.font(), platform::systemFontBold);
        EXPECT_TRUE(sameColour(t.textColor(), i < 2 ? paleYellow : white)) << i;
        EXPECT_NEAR(b(ROW + i).xMin, 40, 1e-9);
        EXPECT_NEAR((b(ROW + i).yMin + b(ROW + i).yMax) / 2, centres[i], 1e-9) << rows[i];
    }
    // The grid is drawn after the texts and covers the whole screen, so its low alpha is what
    // keeps them readable.
    expectCentre(GRID, 160, 284, 320, 568);
    EXPECT_DOUBLE_EQ(at(GRID).alpha(), 0.2);

    for (int i : {RESET, RECORDS}) {
        auto& button = dynamic_cast<platform::Button&>(at(i));
        EXPECT_EQ(button.defaultImage().imageName(), "button1.gif");
        EXPECT_EQ(button.overImage().imageName(), "button2.gif");
        EXPECT_TRUE(button.defaultImage().loaded());
        EXPECT_EQ(button.labelText()->size(), 12);
    }
    EXPECT_EQ(dynamic_cast<platform::Button&>(at(RESET)).labelText()->text(), "RESET");
    EXPECT_EQ(dynamic_cast<platform::Button&>(at(RECORDS)).labelText()->text(), "RECORDS");
    expectCentre(RESET, 270, 65, 85, 42);
    expectCentre(RECORDS, 50, 65, 85, 42);
    // The two unit images and the button share one place. Just one image is visible at a time, and
    // the nearly transparent button on top takes the tap.
    expectCentre(KMH_IMAGE, 160, 65, 97, 43);
    expectCentre(MPH_IMAGE, 160, 65, 97, 43);
    expectCentre(UNIT_BUTTON, 160, 65, 97, 43);
    EXPECT_DOUBLE_EQ(at(UNIT_BUTTON).alpha(), 0.01);
    EXPECT_TRUE(at(KMH_IMAGE).isVisible());
    EXPECT_FALSE(at(MPH_IMAGE).isVisible());
}

// Starts from a seven-character record, since a text anchored at its left or centre would move its
// right edge as it grows.
TEST_F(Layout, ReadoutsStayRightAlignedWhateverTheirLength) {
    // 342.91666... m/s reads 1234.50 km/h.
    (void)prefs.save(
        {{"maxSpeedTodayPreference", 1234.5 / 3.6}, {"maxSpeedEverPreference", 1234.5 / 3.6}});
    startApp();
    EXPECT_EQ(textAt(READOUT + 1).text(), "1234.50");
    expectReadoutsPlaced();
    // The longer text must really be wider than "0.00", or the placement check would prove
    // nothing.
    const double wide = b(READOUT + 1).xMax - b(READOUT + 1).xMin;
    EXPECT_GT(wide, b(READOUT).xMax - b(READOUT).xMin);
    acceptDisclaimer();
    // 342.91666 m/s times 2.25 is 771.5625, shown as 771.56. The tap lands on the unit button.
    tapScreen(160, 65); // to mph: 771.56
    EXPECT_EQ(textAt(READOUT + 1).text(), "771.56");
    EXPECT_EQ(textAt(UNIT + 1).text(), "mph");
    expectReadoutsPlaced();
    EXPECT_FALSE(at(KMH_IMAGE).isVisible());
    EXPECT_TRUE(at(MPH_IMAGE).isVisible());
}

// On the simulator two text lines follow the usual 19 objects, as children 20 and 21, with their
// top edges at 500 and 520.
TEST_F(Layout, SimulatorLinesAreCentredUnderTheReadouts) {
    platform::device().environment = "simulator";
    startApp(false);
    auto& g = main->mainScreen().group();
    ASSERT_EQ(g.numChildren(), 21);
    const char* texts[2] = {"Location events not", "supported on Simulator!"};
    for (int i = 0; i < 2; ++i) {
        auto& t = dynamic_cast<platform::Text&>(*g.child(20 + i));
        EXPECT_EQ(t.text(), texts[i]);
        EXPECT_EQ(t.font(), "Verdana-Bold");
        EXPECT_EQ(t.size(), 13);
        const auto r = t.contentBounds();
        EXPECT_NEAR((r.xMin + r.xMax) / 2, 160, 1e-9);
        EXPECT_NEAR(r.yMin, 500 + 20 * i, 1e-9);
    }
}

} // namespace
