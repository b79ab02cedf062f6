#include "display_fixture.h"

#include "platform/display/display_detail.h"
#include "platform/display/native_ui.h"

#include <cstdlib>
#include <functional>

namespace {

using platform::ReferencePoint;
using velmora_test::StageTest;

class Render : public StageTest {};

TEST_F(Render, DrawsAtThePixelScale) {
    makeStage(2, 100, 100);
    auto r = stage->root().newRect(10, 10, 20, 20);
    r->setFillColor({255, 0, 0});
    stage->render();
    EXPECT_EQ(stage->pixelWidth(), 200);
    EXPECT_EQ(pixelAt(15, 15), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(9.6, 15), 0xFF000000u);
}

TEST_F(Render, AlphaMultipliesDownTheTree) {
    makeStage(1, 50, 50);
    auto g = stage->root().newGroup();
    g->setAlpha(0.5);
    auto r = g->newRect(0, 0, 50, 50);
    r->setFillColor({255, 255, 255});
    r->setAlpha(0.5);
    const std::uint32_t p = pixelAt(25, 25);
    EXPECT_NEAR(double((p >> 16) & 0xFF), 255 * 0.25, 2);
}

TEST_F(Render, StrokeAndRoundedCorners) {
    makeStage(1, 100, 100);
    auto r = stage->root().newRoundedRect(10, 10, 80, 80, 20);
    r->setFillColor({0, 255, 0});
    r->setStrokeWidth(4);
    r->setStrokeColor({0, 0, 255});
    EXPECT_EQ(pixelAt(50, 50), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(50, 10), 0xFF0000FFu); // the stroke on the top edge
    EXPECT_EQ(pixelAt(12, 12), 0xFF000000u); // the rounded corner leaves this out
}

TEST_F(Render, MaskClipsTheGroup) {
    // White left half, black right half: only the left half of the group shows.
    platform::Picture m = velmora_test::solid(40, 40, 0xFF000000);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            m.argb[std::size_t(y * 40 + x)] = 0xFFFFFFFF;
    write("m.png", m);
    makeStage(1, 100, 100);
    auto g = stage->root().newGroup();
    g->setPosition(50, 50);
    auto r = g->newRect(-50, -50, 100, 100);
    r->setFillColor({255, 0, 0});
    g->setMask("m.png");
    EXPECT_EQ(pixelAt(40, 50), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(60, 50), 0xFF000000u);
    EXPECT_EQ(pixelAt(5, 5), 0xFF000000u); // outside the mask
    g->setMaskPosition(30, 0);
    EXPECT_EQ(pixelAt(70, 50), 0xFFFF0000u);
}

TEST_F(Render, TrimmedSheetFrameSitsInsideItsUntrimmedBox) {
    // A 4 x 4 red block at (8, 8) of the sheet, trimmed out of a 20 x 20 picture at (6, 2).
    platform::Picture sheet = velmora_test::solid(32, 32, 0x00000000);
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x)
            sheet.argb[std::size_t(y * 32 + x)] = 0xFFFF0000;
    write("sheet.png", sheet);
    makeStage(1, 100, 100);
    platform::SheetFrame f{8, 8, 4, 4, 6, 2, 20, 20};
    auto s = stage->newImageSheet(
        "sheet.png", {.frames = {f}, .sheetContentWidth = 32, .sheetContentHeight = 32});
    auto img = stage->root().newImage(s, 1);
    img->setReferencePoint(platform::ReferencePoint::TopLeft);
    img->setPosition(10, 10);
    EXPECT_DOUBLE_EQ(img->width(), 20);
    EXPECT_EQ(pixelAt(10 + 6 + 1, 10 + 2 + 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(10 + 5, 10 + 1), 0xFF000000u);
    EXPECT_EQ(pixelAt(10 + 10 + 1, 10 + 2 + 1), 0xFF000000u);
}

TEST_F(Render, SheetFramesScaleWhenThePictureHoldsMorePixels) {
    // The sheet says 16 x 16 units, the picture has 32 x 32 pixels: frames read twice as far.
    platform::Picture sheet = velmora_test::solid(32, 32, 0xFF000000);
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            sheet.argb[std::size_t(y * 32 + x)] = 0xFF00FF00;
    write("sheet.png", sheet);
    makeStage(1, 100, 100);
    auto s = stage->newImageSheet(
        "sheet.png", {.frames = {{8, 8, 8, 8}}, .sheetContentWidth = 16, .sheetContentHeight = 16});
    auto img = stage->root().newImageRect(s, 1, 40, 40);
    img->setPosition(50, 50);
    EXPECT_EQ(pixelAt(50, 50), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(31, 31), 0xFF00FF00u);
}

TEST_F(Render, JpegAndGifPixelsArrive) {
    write("b.jpg", velmora_test::solid(10, 10, 0xFF0000FF));
    platform::Picture g = velmora_test::solid(10, 10, 0xFFFF0000);
    g.argb[0] = 0x00000000; // transparent corner
    write("g.gif", g);
    makeStage(1, 40, 20);
    auto j = stage->root().newImage("b.jpg", 0, 0);
    auto gi = stage->root().newImage("g.gif", 20, 0);
    const std::uint32_t jp = pixelAt(5, 5);
    EXPECT_LT((jp >> 16) & 0xFF, 8u);
    EXPECT_GT(jp & 0xFF, 245u);
    EXPECT_EQ(pixelAt(25, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(20, 0), 0xFF000000u);
}

TEST_F(Render, ScreenshotIsAPng) {
    makeStage(1, 30, 20);
    stage->root().newRect(0, 0, 30, 20)->setFillColor({10, 20, 30});
    const std::string path = dir + "/shot.png";
    ASSERT_TRUE(stage->writePng(path));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(s), 30);
    cairo_surface_destroy(s);
    EXPECT_FALSE(stage->writePng(dir + "/no/such/dir/x.png"));
    EXPECT_TRUE(logged("Screenshot could not be written"));
}

// Culling and damage. The stage leaves out what lies wholly off screen or outside a mask,
// and draws again only where something changed; the frame must be byte for byte the one
// drawn whole without leaving anything out, after every change.
class Culling : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        platform::Picture m = velmora_test::solid(80, 60, 0xFF000000);
        for (int y = 4; y < 56; ++y)
            for (int x = 4; x < 76; ++x)
                m.argb[std::size_t(y * 80 + x)] = 0xFFFFFFFF;
        write("m.png", m);
        makeStage(1.5, 120, 160);
        build();
    }

    void build() {
        auto& root = stage->root();
        // Ink that reaches in from outside: a stroke, and a rounded rect across the corner.
        edge = root.newRect(-31, 10, 30, 20); // its box ends a unit left of the screen
        edge->setFillColor({200, 0, 0});
        edge->setStrokeWidth(4);
        edge->setStrokeColor({0, 200, 0});
        root.newRoundedRect(100, -10, 40, 30, 8)->setFillColor({0, 0, 200});
        root.newRect(-60, 60, 40, 10)->setFillColor({255, 255, 0}); // wholly outside
        // A flipped group, half off the right edge.
        flipped = root.newGroup();
        flipped->setPosition(110, 90);
        flipped->setXScale(-1);
        flipped->newRect(-20, 0, 40, 12)->setFillColor({0, 255, 255});
        flipped->newText("Flip", -25, 12, platform::systemFont, 11);
        // A masked group whose content reaches past its mask.
        masked = root.newGroup();
        masked->setPosition(60, 130);
        for (int i = 0; i < 6; ++i)
            masked->newRect(-60 + i * 20, -40 + i * 12, 30, 14)->setFillColor({80, 160, 240});
        masked->setMask("m.png");
        masked->setMaskScale(0.6, 0.6);
        // A list long enough to be indexed, scrolled part way.
        list = root.newGroup();
        for (int i = 0; i < 120; ++i) {
            auto row = list->newGroup();
            auto bg = row->newRect(0, 0, 110, 22);
            bg->setFillColor({double(i % 7) * 30, 40, 60});
            bg->setStrokeWidth(1);
            row->newText("row " + std::to_string(i + 1), 4, 3, "AverageMono-Bold", 13);
            row->toBack();
            row->setPosition(5, i * 22);
            rows.push_back(row);
        }
        list->setY(-700.25);
    }

    // The whole tree drawn with nothing left out.
    std::vector<std::uint8_t> unculled() {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stage->pixelWidth(),
                                                        stage->pixelHeight());
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, stage->pixelScale(), stage->pixelScale());
        stage->root()._drawSelf(cr, 1.0);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const auto* p = cairo_image_surface_get_data(s);
        std::vector<std::uint8_t> out(p, p + std::size_t(cairo_image_surface_get_stride(s)) *
                                                 std::size_t(stage->pixelHeight()));
        cairo_surface_destroy(s);
        return out;
    }
    std::vector<std::uint8_t> drawn() {
        stage->render();
        return {stage->pixels(),
                stage->pixels() + std::size_t(stage->stride()) * std::size_t(stage->pixelHeight())};
    }

    platform::Group& root() { return stage->root(); }
    // Every channel of every pixel within this many levels.
    static bool within(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                       int levels) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(int(a[i]) - int(b[i])) > levels) return false;
        return true;
    }

    std::shared_ptr<platform::Rect> edge;
    std::shared_ptr<platform::Group> flipped, masked, list;
    std::vector<std::shared_ptr<platform::Group>> rows;
};

TEST_F(Culling, EveryFrameIsTheOneDrawnWithNothingLeftOut) {
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as built", [] {}},
        {"list scrolled", [&] { list->setY(-1234.5); }},
        {"list at its top", [&] { list->setY(0); }},
        {"row grows past the screen's top",
         [&] { static_cast<platform::Rect&>(*rows[1]->child(1)).setSize(110, 400); }},
        {"row just above the screen gains lines",
         [&] {
             list->setY(-25);
             static_cast<platform::Text&>(*rows[0]->child(2)).setText("row 1\nline 2\nline 3");
         }},
        {"rows reordered", [&] { rows[2]->toFront(); }},
        {"row removed", [&] { rows[3]->removeSelf(); }},
        {"row moved in from far away", [&] { rows[100]->setY(10); }},
        {"row inserted",
         [&] {
             auto r = std::make_shared<platform::Group>(stage->_stageLink());
             list->insert(5, r);
             r->newRect(0, 0, 50, 50)->setFillColor({255, 0, 255});
             r->setPosition(30, 30);
         }},
        {"reference point of a row", [&] { rows[4]->setReferencePoint(ReferencePoint::Center); }},
        {"stroke widened", [&] { edge->setStrokeWidth(20); }},
        {"stroke pulled out", [&] { edge->setX(-30); }},
        {"flip undone", [&] { flipped->setXScale(0.5); }},
        {"content under the mask moved", [&] { masked->child(1)->setY(-10); }},
        {"content moved from far outside the mask into it",
         [&] { masked->child(6)->setPosition(-10, -5); }},
        {"content moved out of the mask", [&] { masked->child(3)->setX(200); }},
        {"mask moved", [&] { masked->setMaskPosition(-20, 15); }},
        {"mask grown", [&] { masked->setMaskScale(2, 2); }},
        {"list scaled", [&] { list->setScale(0.5, -0.5); }},
        {"list hidden", [&] { list->setIsVisible(false); }},
        {"list shown again", [&] { list->setIsVisible(true); }},
        {"stroke recoloured",
         [&] {
             edge->setStrokeColor({255, 255, 255});
         }},
        {"text of a flipped group",
         [&] { static_cast<platform::Text&>(*flipped->child(2)).setText("Flipped further"); }},
        {"text recoloured and refonted",
         [&] {
             auto& t = static_cast<platform::Text&>(*flipped->child(2));
             t.setTextColor({255, 128, 0});
             t.setFont(platform::systemFontBold, 17);
         }},
        {"text shortened",
         [&] { static_cast<platform::Text&>(*flipped->child(2)).setMaxWidth(30); }},
        {"faded", [&] { masked->setAlpha(0.35); }},
        {"faded out", [&] { masked->setAlpha(0); }},
        {"faded in", [&] { masked->setAlpha(1); }},
        {"moved to another group", [&] { flipped->insert(rows[6]); }},
        {"moved by a fraction of a pixel", [&] { flipped->setX(80.3); }},
        {"group emptied", [&] { masked->removeAll(); }},
        {"two changes far apart",
         [&] {
             flipped->setY(20);
             root().newRect(100, 150, 8, 8)->setFillColor({10, 200, 10});
         }},
        {"overlapping siblings, the lower one changed",
         [&] {
             auto low = root().newRect(40, 40, 30, 30);
             low->setFillColor({200, 200, 200, 128});
             root().newRect(50, 50, 30, 30)->setFillColor({0, 0, 255, 200});
             drawn();
             low->setFillColor({255, 0, 0, 255});
         }},
        {"the whole list gone", [&] { list->removeSelf(); }},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_TRUE(drawn() == unculled()) << step.what;
    }
}

TEST_F(Culling, AChangeDrawsOnlyWhereItWasAndIs) {
    drawn();
    (void)stage->takeDrawnRegion();
    auto& t = static_cast<platform::Text&>(*flipped->child(2));
    t.setText("F");
    const platform::Bounds before = t.contentBounds();
    stage->render();
    const platform::DamageRegion region = stage->takeDrawnRegion();
    ASSERT_FALSE(region.whole());
    long long area = 0;
    for (const auto& r : region.rects())
        area += r.area();
    // The word's box at pixel scale 1.5, a pixel around it: far below the screen's 180 x 240.
    EXPECT_LT(area, 2000);
    const platform::PixelRect e = region.extent();
    EXPECT_LE(e.x, before.xMin * 1.5);
    EXPECT_GE(e.y + e.height, before.yMax * 1.5);
    // Nothing changed: the next frame draws nothing; invalidate draws it all.
    stage->render();
    EXPECT_TRUE(stage->takeDrawnRegion().empty());
    stage->invalidate();
    stage->render();
    EXPECT_TRUE(stage->takeDrawnRegion().whole());
}

TEST_F(Culling, AChangeUnderAMaskDrawsOnlyWithinTheMask) {
    // Content that reaches far past the mask above and below, as a list's rows built
    // beyond its window do.
    auto tall = masked->newRect(-10, -130, 20, 400);
    tall->setFillColor({250, 250, 250});
    drawn();
    (void)stage->takeDrawnRegion();
    tall->setX(-4);
    EXPECT_TRUE(drawn() == unculled());
    const platform::DamageRegion region = stage->takeDrawnRegion();
    ASSERT_FALSE(region.whole());
    ASSERT_FALSE(region.empty());
    // The mask: 80 x 60 pixels at 0.6, centred on the group at (60, 130); at pixel scale 1.5,
    // a pixel around it.
    const platform::PixelRect e = region.extent();
    EXPECT_GE(e.y, (130 - 18) * 1.5 - 2);
    EXPECT_LE(e.y + e.height, (130 + 18) * 1.5 + 2);
    EXPECT_GE(e.x, (60 - 24) * 1.5 - 2);
    EXPECT_LE(e.x + e.width, (60 + 24) * 1.5 + 2);
}

// Layers under what moves (a screen, a translucent overlay, a window's panel) are drawn once
// and kept; what slides over them is drawn on a copy of them, byte for byte a whole redraw.
TEST_F(Culling, LayersUnderWhatMovesAreKeptAndStayExact) {
    makeStage(1.5, 120, 160);
    auto& root = stage->root();
    for (int i = 0; i < 40; ++i)
        root.newText("under " + std::to_string(i), (i % 4) * 30, (i / 4) * 16, platform::systemFont,
                     9);
    auto overlay = root.newRect(0, 0, 120, 160);
    overlay->setFillColor({0, 0, 0, 128});
    auto panel = root.newRoundedRect(6, 20, 108, 120, 6);
    panel->setFillColor({40, 60, 90, 200});
    auto content = root.newGroup();
    content->newRect(10, 30, 100, 100)->setFillColor({230, 230, 230, 180});
    content->newText("Leaderboards", 12, 60, platform::systemFontBold, 12);
    drawn();
    std::uint64_t lastFrame = 0;
    for (int frame = 0; frame < 10; ++frame) {
        content->setX(120 - frame * 13.37);
        const auto before = platform::detail::objectsConsidered();
        const auto pixels = drawn();
        lastFrame = platform::detail::objectsConsidered() - before;
        EXPECT_TRUE(pixels == unculled()) << "slide frame " << frame;
    }
    // The 43 objects under the slide are copied, not drawn: the root and the content are.
    EXPECT_LT(lastFrame, 10u);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"overlay faded", [&] { overlay->setAlpha(0.5); }},
        {"text under it changed",
         [&] { static_cast<platform::Text&>(*root.child(3)).setText("changed"); }},
        {"panel moved above the content", [&] { panel->toFront(); }},
        {"panel hidden", [&] { panel->setIsVisible(false); }},
        {"bottom layer removed", [&] { root.child(1)->removeSelf(); }},
    };
    for (const auto& step : steps) {
        step.change();
        for (int frame = 0; frame < 4; ++frame) {
            content->setX(120 - frame * 21.1);
            EXPECT_TRUE(drawn() == unculled()) << step.what << ", frame " << frame;
        }
    }
}

// A native alert is composited over every frame from its kept picture: where a frame draws
// only part of the screen, the alert there is byte for byte the whole redraw's; beside the
// alert drawn straight over the tree, the picture's antialiased edges round differently, by
// at most one level per channel.
TEST_F(Culling, AnAlertOverAPartialFrameIsTheWholeRedraws) {
    platform::NativeUi ui(*stage);
    // The tree's frame, and the alert drawn straight over it.
    const auto straight = [&] {
        const auto under = unculled();
        const int stride = stage->stride();
        std::vector<std::uint8_t> out = under;
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            out.data(), CAIRO_FORMAT_ARGB32, stage->pixelWidth(), stage->pixelHeight(), stride);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, stage->pixelScale(), stage->pixelScale());
        ui.drawOverlay(cr, *stage);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        return out;
    };
    ui.showAlert("Warning!", "A message long enough to wrap over three or four lines of the panel.",
                 {"I understand"}, {});
    auto& row = static_cast<platform::Text&>(*flipped->child(2));
    for (const char* text : {"under the alert", "6", "the message's lines"}) {
        flipped->setPosition(60, 70);
        row.setText(text);
        const auto partial = drawn();
        EXPECT_TRUE(within(partial, straight(), 1)) << text;
        stage->invalidate();
        EXPECT_TRUE(partial == drawn()) << text;
    }
    // A second alert over the first, a pressed button, then the first alone again: each
    // change of the alerts is drawn anew.
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"second alert",
         [&] {
             ui.showAlert("Second", "Over the first.", {"OK", "Cancel"}, {});
         }},
        {"button pressed", [&] { (void)ui.handleTouch(platform::TouchPhase::Began, 60, 99); }},
        {"second pressed away", [&] { (void)ui.press(1); }},
        {"a text field too", [&] { ui.newTextField(10, 10, 80, 20)->setText("typed"); }},
    };
    for (const auto& step : steps) {
        step.change();
        row.setText(step.what);
        const auto partial = drawn();
        EXPECT_TRUE(within(partial, straight(), 1)) << step.what;
        stage->invalidate();
        EXPECT_TRUE(partial == drawn()) << step.what;
    }
}

// A group that slides as one is drawn once into its picture, which each frame composites at
// the group's place rounded to whole device pixels: the frame is the whole redraw's byte for
// byte, and within one level per channel of the group drawn straight at that rounded place.
TEST_F(Culling, AGroupSlidingAsOnePictureIsCopiedWhereItMoves) {
    const double scale = 1.5;
    const auto build = [](platform::Group& root) {
        for (int i = 0; i < 12; ++i)
            root.newText("under " + std::to_string(i), 0, i * 13, platform::systemFont, 9);
        auto screen = root.newGroup();
        screen->newRoundedRect(4, 10, 100, 120, 6)->setFillColor({230, 230, 230, 180});
        screen->newRect(10, 20, 40, 30)->setFillColor({20, 90, 200});
        screen->newText("Leaderboards", 12, 60, platform::systemFontBold, 12);
        return screen;
    };
    makeStage(scale, 120, 160);
    auto screen = build(root());
    platform::Stage straightStage(loop, {120, 160, scale, {dir}});
    auto straightScreen = build(straightStage.root());
    const auto straight = [&] {
        straightScreen->setX(std::round(screen->x() * scale) / scale);
        straightStage.render();
        return std::vector<std::uint8_t>(
            straightStage.pixels(), straightStage.pixels() + std::size_t(stage->stride()) *
                                                                 std::size_t(stage->pixelHeight()));
    };
    screen->setCachedPicture(true);
    drawn();
    struct Step {
        const char* what;
        std::function<void(platform::Group&)> change; // made on both screens
    };
    const Step steps[] = {
        {"sliding", [](platform::Group&) {}},
        {"a rectangle inside recoloured",
         [](platform::Group& g) {
             static_cast<platform::Rect&>(*g.child(2)).setFillColor({200, 30, 30});
         }},
        {"a text inside changed",
         [](platform::Group& g) { static_cast<platform::Text&>(*g.child(3)).setText("Friends"); }},
        {"a child added", [](platform::Group& g) { g.newRect(60, 90, 20, 20); }},
        {"faded", [](platform::Group& g) { g.setAlpha(0.6); }},
        {"scaled", [](platform::Group& g) { g.setScale(0.8, 0.8); }},
    };
    for (const auto& step : steps) {
        step.change(*screen);
        step.change(*straightScreen);
        for (int frame = 0; frame < 4; ++frame) {
            screen->setX(90 - frame * 23.37);
            const auto before = platform::detail::objectsConsidered();
            const auto pixels = drawn();
            const auto looked = platform::detail::objectsConsidered() - before;
            EXPECT_TRUE(within(pixels, straight(), 1)) << step.what << ", frame " << frame;
            // Kept: the group's picture is copied, nothing inside it is looked at.
            if (frame > 0) {
                EXPECT_LE(looked, 2u) << step.what << ", frame " << frame;
            }
            stage->invalidate();
            EXPECT_TRUE(pixels == drawn()) << step.what << ", frame " << frame;
        }
    }
    // Drawn straight again, where it is.
    screen->setX(30.4);
    screen->setCachedPicture(false);
    EXPECT_TRUE(drawn() == unculled());
}

// Where a picture does not serve, the group is drawn straight where it is: a masked group,
// and one too large to keep (a long list's content).
TEST_F(Culling, AGroupNoPictureServesIsDrawnStraight) {
    struct Case {
        const char* what;
        std::function<void(platform::Group&)> make;
    };
    const Case cases[] = {
        {"masked",
         [](platform::Group& g) {
             g.newRect(0, 0, 60, 40)->setFillColor({200, 100, 0, 160});
             g.setMask("m.png");
         }},
        {"too large",
         [](platform::Group& g) {
             for (int i = 0; i < 200; ++i)
                 g.newRect(0, i * 900, 60, 600)->setFillColor({0, 100, 200, 160});
         }},
    };
    for (const auto& c : cases) {
        makeStage(1.5, 120, 160);
        auto g = root().newGroup();
        c.make(*g);
        g->setCachedPicture(true);
        drawn();
        g->setPosition(20.37, -50.2);
        const auto pixels = drawn();
        EXPECT_EQ(platform::detail::GroupPicture::kept(), 0u) << c.what;
        g->setCachedPicture(false);
        EXPECT_TRUE(pixels == drawn()) << c.what;
    }
}

TEST_F(Culling, ALongListIsNotWalked) {
    auto big = stage->root().newGroup();
    for (int i = 0; i < 10000; ++i) {
        auto row = big->newGroup();
        row->newRect(0, 0, 100, 20)->setFillColor({40, 40, 40});
        row->newText("row", 4, 2, platform::systemFont, 12);
        row->setPosition(0, i * 20);
    }
    stage->render();
    for (double y : {0.0, -100000.0, -199900.0}) {
        big->setY(y);
        const auto before = platform::detail::objectsConsidered();
        stage->render();
        // The screen shows eight rows of three objects; the scene around them is ~300 more.
        EXPECT_LT(platform::detail::objectsConsidered() - before, 600u) << y;
    }
    EXPECT_DOUBLE_EQ(big->height(), 200000);
}

} // namespace
