// Golden screenshots of the demo scene. Fonts are pinned by the app-private font setup and
// the pictures are drawn by code, so the renderer must reproduce them within a small
// tolerance. VELMORA_UPDATE_GOLDEN=1 rewrites the files.
#include "sim_fixture.h"
#include "support/param_name.h"

#include <cstdlib>

namespace {

using velmora_test::DemoShell;

// The name serves twice, as the stem of the picture's file and as the text printed for the case,
// so renaming a case needs its file renamed too.
struct Golden {
    const char* name;
    double scale;
    const char* script;
};

std::ostream& operator<<(std::ostream& os, const Golden& g) {
    return os << g.name;
}

class GoldenScreens : public DemoShell, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenScreens, MatchWithinTolerance) {
    const Golden g = GetParam();
    start(g.scale);
    ASSERT_FALSE(script(g.script));
    const std::string golden =
        std::string(VELMORA_SOURCE_DIR) + "/tests/sim/golden/" + g.name + ".png";
    // The file is written from the state the script left, and the return skips the comparison, so
    // an updating run accepts whatever is drawn.
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(shell->stage().writePng(golden));
        return;
    }
    platform::Stage& stage = shell->stage();
    stage.render();
    cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << golden;
    // The loops below index the golden with the stage's width and height, so a picture of another
    // size must stop the test before its rows are read.
    ASSERT_EQ(cairo_image_surface_get_width(want), stage.pixelWidth());
    ASSERT_EQ(cairo_image_surface_get_height(want), stage.pixelHeight());
    const unsigned char* wp = cairo_image_surface_get_data(want);
    const int ws = cairo_image_surface_get_stride(want);
    long differing = 0;
    for (int y = 0; y < stage.pixelHeight(); ++y) {
        // Each surface advances by its own stride, counted in bytes, so the row offset is added
        // before the cast to 32-bit pixels.
        const auto* a = reinterpret_cast<const std::uint32_t*>(wp + std::ptrdiff_t(y) * ws);
        const auto* b = reinterpret_cast<const std::uint32_t*>(stage.pixels() +
                                                               std::ptrdiff_t(y) * stage.stride());
        for (int x = 0; x < stage.pixelWidth(); ++x) {
            // The four 8-bit channels are compared one by one. A channel at 0x80 against 0x98 is
            // 24 apart and passes, 0x99 does not; the break counts a pixel once however many
            // channels are off.
            for (int shift = 0; shift < 32; shift += 8) {
                const int da = int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF);
                if (std::abs(da) > 24) {
                    ++differing;
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(want);
    const long total = long(stage.pixelWidth()) * stage.pixelHeight();
    // One pixel in 500 may differ: of 320 by 568, which is 181760 pixels, up to 363.
    EXPECT_LE(differing, total / 500)
        << differing << " of " << total << " pixels differ from " << golden;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, GoldenScreens,
    ::testing::Values(
        Golden{"demo_1x", 1, "wait 1000"},
        Golden{"demo_2x_alert", 2,
               "wait 700\nlocation 27.5\ntap 250 80\ntype 1 Anna\ntap 70 80\nwait 100"},
        Golden{"demo_landscape", 1, "wait 300\norientation landscapeRight\nwait 100"}),
    velmora_test::PrintedName());

} // namespace
