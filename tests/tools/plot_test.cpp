/*
 * Draws outings into a temporary directory and checks the files: PNGs are loaded through cairo for
 * their size and a colour, SVGs are read as text, and unusable options must come back as errors. A
 * PNG that can't be loaded becomes a picture of size 0, so the size checks also show that a
 * readable file was written.
 */
#include "tools/velmora-track/plot.h"

#include "outings.h"
#include "support/temp_dir.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    // Colours are 0 to 1 per channel and alpha is ignored. The tolerance spans about 7 steps of
    // 255: 0.05 matches channel values 6 to 20, so pure black (0) does not count.
    bool hasPixel(double r, double g, double b) const {
        for (std::uint32_t p : pixels) {
            const double pr = ((p >> 16) & 0xff) / 255.0, pg = ((p >> 8) & 0xff) / 255.0,
                         pb = (p & 0xff) / 255.0;
            if (std::abs(pr - r) < 0.03 && std::abs(pg - g) < 0.03 && std::abs(pb - b) < 0.03)
                return true;
        }
        return false;
    }
};

Picture readPng(const std::string& path) {
    Picture p;
    // Cairo returns a surface even on failure, with the error in its status, so the destroy below
    // is right on both paths.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // The stride is in bytes and may exceed width * 4, so each row's start is found in bytes
        // before the cast to 32-bit pixels.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return p;
}

TEST(Plot, APictureOfTheDefaultSizeOrTheOneAskedFor) {
    testsupport::TempDir dir;
    const auto outing = tools_test::timedStadium({40, 45, 42});
    ASSERT_TRUE(velmora_track::plotOuting(outing, {.path = dir / "laps.png"}));
    const Picture p = readPng(dir / "laps.png");
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 800);
    // The best lap in black over the charts.
    EXPECT_TRUE(p.hasPixel(0.05, 0.05, 0.05));

    // The upper-case extension must select PNG as well.
    ASSERT_TRUE(velmora_track::plotOuting(
        outing, {.path = dir / "big.PNG", .width = 1920, .height = 1200}));
    const Picture big = readPng(dir / "big.PNG");
    EXPECT_EQ(big.width, 1920);
    EXPECT_EQ(big.height, 1200);
}

TEST(Plot, SvgIsAWholeDocument) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        velmora_track::plotOuting(tools_test::timedStadium({40, 45}), {.path = dir / "laps.svg"}));
    std::ifstream in(dir / "laps.svg");
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// Outings with little in them still give a picture: no laps, no positions, a single fix.
TEST(Plot, SparseOutingsStillDraw) {
    testsupport::TempDir dir;
    timing_test::Stadium st;
    std::vector<timing::Fix> unplaced = tools_test::stadiumLaps(st, {30});
    // Times and speeds stay, so only what needs a position is lost.
    for (auto& f : unplaced)
        f.latitude = f.longitude = timing::ABSENT;
    timing::Fix one;
    one.timeS = 1;
    one.speed = 3;
    for (const auto& fixes : {tools_test::stadiumLaps(st, {30}), unplaced, std::vector{one}}) {
        // Without a circuit none of the three outings has laps; the first still has its positions.
        const auto outing = velmora_track::timeOuting("x.nmea", fixes, std::nullopt, {});
        ASSERT_TRUE(velmora_track::plotOuting(outing, {.path = dir / "x.png"}));
        EXPECT_EQ(readPng(dir / "x.png").width, 1280);
    }
}

TEST(Plot, ErrorsNameThePicture) {
    testsupport::TempDir dir;
    const auto outing = tools_test::timedStadium({40});
    struct Case {
        velmora_track::PlotOptions options;
        std::string named;
    };
    // One case each for an unknown extension, a missing directory (both formats) and a size that
    // is refused; the last must name the width instead of the file.
    for (const Case& c : {Case{{.path = dir / "x.jpg"}, "x.jpg"},
                          Case{{.path = dir / "missing/x.png"}, "missing/x.png"},
                          Case{{.path = dir / "missing/x.svg"}, "missing/x.svg"},
                          Case{{.path = dir / "small.png", .width = 320, .height = 200}, "320"}}) {
        const auto status = velmora_track::plotOuting(outing, c.options);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.kind(), common::ErrorKind::Invalid);
        EXPECT_NE(status.error().find(c.named), std::string::npos) << status.error();
    }
}

} // namespace
