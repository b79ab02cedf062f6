#include "display_fixture.h"

namespace {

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

} // namespace
