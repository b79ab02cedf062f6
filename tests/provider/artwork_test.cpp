// The generated dashboard artwork: every frame of the three sheets at the rectangles the
// pictures are named by, a frame looks the same at 1x, 2x and 4x at its size in content units,
// and the two list masks show exactly the lists' rectangles.
#include "provider/theme_loader.h"

#include "platform/base/storage/atomic_file.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string ASSETS = VELMORA_BINARY_DIR "/cloud_assets/";

// The frames as the theme requires them: x, y, width, height at 1x, 2x and 4x, and at 4x the
// rectangle's place inside the untrimmed picture (sourceX, sourceY, sourceWidth, sourceHeight).
struct Row {
    // The bare 1x name; the 2x and 4x sheets use the same name with "@2x" or "@4x" appended.
    const char* name;
    int one[4], two[4], four[8];
};
// Row order is part of the check: row i must be frame i + 1 of each sheet, and the picture
// comparison pairs rows with frames by position alone. A new row also needs the count of 21
// changed in both tests. As an example, button_close is trimmed at 4x from 120 x 120 to 102 x 102:
// 10 pixels at the left, 8 at the top, 8 at the right and 10 at the bottom.
const Row ROWS[] = {
    {"button_close", {224, 34, 30, 30}, {64, 448, 60, 60}, {916, 146, 102, 102, 10, 8, 120, 120}},
    {"button_close_over",
     {224, 2, 30, 30},
     {2, 448, 60, 60},
     {812, 146, 102, 102, 10, 8, 120, 120}},
    {"button_delete", {22, 228, 18, 18}, {280, 448, 36, 36}, {960, 64, 60, 60, 6, 6, 72, 72}},
    {"button_delete_over", {2, 228, 18, 18}, {242, 448, 36, 36}, {960, 2, 60, 60, 6, 6, 72, 72}},
    {"halvane_logo", {2, 2, 150, 150}, {2, 2, 300, 300}, {2, 2, 590, 590, 4, 4, 600, 600}},
    {"dash_achievements",
     {187, 113, 35, 35},
     {434, 74, 70, 70},
     {878, 350, 90, 98, 28, 22, 140, 140}},
    {"dash_achievements_over",
     {187, 76, 35, 35},
     {362, 74, 70, 70},
     {786, 350, 90, 98, 28, 22, 140, 140}},
    {"dash_friends", {187, 39, 35, 35}, {434, 2, 70, 70}, {720, 2, 124, 92, 8, 22, 140, 140}},
    {"dash_friends_over", {187, 2, 35, 35}, {362, 2, 70, 70}, {594, 2, 124, 92, 8, 22, 140, 140}},
    {"dash_leaderboards",
     {150, 191, 35, 35},
     {290, 376, 70, 70},
     {690, 306, 94, 94, 22, 22, 140, 140}},
    {"dash_leaderboards_over",
     {150, 154, 35, 35},
     {290, 304, 70, 70},
     {594, 306, 94, 94, 22, 22, 140, 140}},
    {"dash_messages", {113, 191, 35, 35}, {218, 376, 70, 70}, {846, 74, 112, 70, 14, 34, 140, 140}},
    {"dash_messages_over",
     {113, 154, 35, 35},
     {218, 304, 70, 70},
     {846, 2, 112, 70, 14, 34, 140, 140}},
    {"dash_news", {76, 191, 35, 35}, {146, 376, 70, 70}, {888, 250, 96, 98, 22, 22, 140, 140}},
    {"dash_news_over", {76, 154, 35, 35}, {146, 304, 70, 70}, {790, 250, 96, 98, 22, 22, 140, 140}},
    {"dash_notifications",
     {39, 191, 35, 35},
     {74, 376, 70, 70},
     {660, 402, 64, 96, 38, 24, 140, 140}},
    {"dash_notifications_over",
     {39, 154, 35, 35},
     {74, 304, 70, 70},
     {594, 402, 64, 96, 38, 24, 140, 140}},
    {"dash_social", {2, 191, 35, 35}, {2, 376, 70, 70}, {692, 206, 96, 98, 22, 20, 140, 140}},
    {"dash_social_over", {2, 154, 35, 35}, {2, 304, 70, 70}, {594, 206, 96, 98, 22, 20, 140, 140}},
    {"popup_cancel", {224, 96, 28, 28}, {184, 448, 56, 56}, {704, 96, 106, 108, 2, 2, 112, 112}},
    {"popup_confirm", {224, 66, 28, 28}, {126, 448, 56, 56}, {594, 96, 108, 108, 2, 2, 112, 112}},
};

// Records a failure and hands back an empty SheetInfo when the description is missing or does not
// parse, because a Googletest ASSERT cannot be used in a function that returns a value. Callers
// therefore assert the frame count before they index into the frames.
dashboard::SheetInfo description(int scale) {
    const std::string name = "cloud_imagesheet_" + std::to_string(scale) + "x.json";
    const auto text = platform::readWholeFile(ASSETS + name);
    if (!text) {
        ADD_FAILURE() << name << ": missing";
        return {};
    }
    auto info = provider::parseSheetInfo(*text);
    EXPECT_TRUE(info) << name << ": " << info.error();
    return info ? *info : dashboard::SheetInfo{};
}

TEST(CloudArtwork, DescriptionsHoldEveryFrameAtItsRectangle) {
    for (int scale : {1, 2, 4}) {
        const dashboard::SheetInfo info = description(scale);
        ASSERT_EQ(info.sheet.frames.size(), 21u) << scale;
        EXPECT_EQ(info.sheet.sheetContentWidth, 256 * scale);
        EXPECT_EQ(info.sheet.sheetContentHeight, 256 * scale);
        for (int i = 0; i < 21; ++i) {
            const Row& row = ROWS[i];
            std::string name = row.name;
            if (scale > 1) {
                name += '@';
                name += std::to_string(scale);
                name += 'x';
            }
            // Indexes by name start at 1 while the frames vector starts at 0. A mismatch stops the
            // test, as the rectangles would then be compared with those of another frame.
            ASSERT_EQ(info.getFrameIndex(name), i + 1) << name;
            const platform::SheetFrame& f = info.sheet.frames[std::size_t(i)];
            const int* r = scale == 1 ? row.one : scale == 2 ? row.two : row.four;
            EXPECT_EQ(f.x, r[0]) << name;
            EXPECT_EQ(f.y, r[1]) << name;
            EXPECT_EQ(f.width, r[2]) << name;
            EXPECT_EQ(f.height, r[3]) << name;
            if (scale == 4) {
                EXPECT_EQ(f.sourceX, r[4]) << name;
                EXPECT_EQ(f.sourceY, r[5]) << name;
                EXPECT_EQ(f.sourceWidth, r[6]) << name;
                EXPECT_EQ(f.sourceHeight, r[7]) << name;
                EXPECT_EQ(*f.sourceWidth, 4 * row.one[2]) << "untrimmed is four times 1x";
            } else {
                EXPECT_FALSE(f.sourceX) << name;
            }
        }
    }
}

// A picture file as rows of premultiplied 0xAARRGGBB.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    // No range check here: callers must stay inside the picture, and a file that could not be read
    // gives a 0 x 0 picture, so the tests assert the size first.
    std::uint32_t at(int x, int y) const { return argb[std::size_t(y * width + x)]; }
};

Pixels readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    Pixels p;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
        // The stride is the length of a row in bytes and may exceed width * 4, so a row is found
        // by byte offset and then read as 32-bit pixels. The copy in argb has no such padding.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.argb.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    // Needed on both paths, since cairo returns a surface object even when reading fails.
    cairo_surface_destroy(s);
    return p;
}

// The frame's untrimmed picture scaled down to 1x by averaging each factor x factor block,
// as four channels per pixel.
std::vector<double> atOneX(const Pixels& sheet, const platform::SheetFrame& f, int factor,
                           int width, int height) {
    // Top left corner of the untrimmed picture in sheet coordinates. For button_close at 4x it is
    // 916 - 10 = 906 and 146 - 8 = 138. It can fall off the sheet: dash_friends_over at 4x gives
    // oy = 2 - 22 = -20.
    const int ox = int(f.x) - int(f.sourceX.value_or(0)),
              oy = int(f.y) - int(f.sourceY.value_or(0));
    // The trimmed margin can lie over a neighbouring frame or off the sheet, so pixels outside the
    // frame's own rectangle count as transparent. Without this test, at() would be asked for a
    // neighbour's pixel or a negative index.
    auto inside = [&](int x, int y) {
        return x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
    };
    std::vector<double> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                // A plain average is enough because the values are premultiplied: a transparent
                // pixel adds nothing to a channel, yet still counts in the divisor, which is 16 at
                // factor 4.
                double sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx) {
                        const int sx = ox + x * factor + dx, sy = oy + y * factor + dy;
                        if (inside(sx, sy)) sum += (sheet.at(sx, sy) >> (channel * 8)) & 255;
                    }
                out.push_back(sum / (factor * factor));
            }
    return out;
}

TEST(CloudArtwork, AFrameLooksTheSameAtEveryScale) {
    const Pixels sheets[] = {readPng(ASSETS + "cloud_imagesheet_1x.png"),
                             readPng(ASSETS + "cloud_imagesheet_2x.png"),
                             readPng(ASSETS + "cloud_imagesheet_4x.png")};
    const dashboard::SheetInfo infos[] = {description(1), description(2), description(4)};
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(sheets[s].width, 256 << s);
        ASSERT_EQ(sheets[s].height, 256 << s);
        ASSERT_EQ(infos[s].sheet.frames.size(), 21u);
    }
    for (int i = 0; i < 21; ++i) {
        const int w = ROWS[i].one[2], h = ROWS[i].one[3];
        const auto one = atOneX(sheets[0], infos[0].sheet.frames[std::size_t(i)], 1, w, h);
        double opaque = 0;
        // Channel 3 is alpha, so this sums the coverage in whole pixels. A 35 x 35 frame has 1225
        // of them and needs more than 122.5. Without this check, pictures that are blank at all
        // three scales would pass the comparison below.
        for (std::size_t k = 3; k < one.size(); k += 4)
            opaque += one[k] / 255;
        EXPECT_GT(opaque, 0.1 * w * h) << ROWS[i].name << " is (nearly) empty";
        for (int s : {1, 2}) {
            const auto other =
                atOneX(sheets[s], infos[s].sheet.frames[std::size_t(i)], 1 << s, w, h);
            double diff = 0;
            for (std::size_t k = 0; k < one.size(); ++k)
                diff += std::abs(one[k] - other[k]);
            // The mean difference per channel on the 0 to 255 scale, with some room for edges that
            // are smoothed differently. For 35 x 35 pixels there are 4900 values, so their
            // differences must add up to less than 14700.
            EXPECT_LT(diff / double(one.size()), 3.0)
                << ROWS[i].name << " at " << (1 << s) << "x differs from 1x";
        }
    }
}

struct MaskCase {
    const char* name;
    // The size of the list in 1x units, not of the picture.
    int listWidth, listHeight;
};

class CloudMask : public testing::TestWithParam<MaskCase> {};

TEST_P(CloudMask, ShowsExactlyTheListRectangle) {
    for (int scale : {1, 2}) {
        const Pixels m = readPng(ASSETS + GetParam().name + (scale == 2 ? "@2x" : "") + ".png");
        ASSERT_GT(m.width, 0) << GetParam().name;
        EXPECT_EQ(m.width % 4, 0);
        EXPECT_EQ(m.height % 4, 0);
        // The list is centred in the mask, so half of the leftover space lies on either side.
        const int left = (m.width - GetParam().listWidth * scale) / 2;
        const int top = (m.height - GetParam().listHeight * scale) / 2;
        int white = 0;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const bool in = x >= left && x < left + GetParam().listWidth * scale && y >= top &&
                                y < top + GetParam().listHeight * scale;
                // The top byte is dropped: it holds alpha, or is unused in a picture without
                // alpha.
                const std::uint32_t rgb = m.at(x, y) & 0xffffff;
                EXPECT_EQ(rgb, in ? 0xffffffu : 0u) << x << "," << y;
                white += in;
                // The first wrong pixel ends the test, which could otherwise report tens of
                // thousands.
                if (rgb != (in ? 0xffffffu : 0u)) return;
            }
        // Catches a picture smaller than the list, where all pixels are inside and white but too
        // few. The portrait mask needs 278 * 302 = 83956 at 1x and 335824 at 2x.
        EXPECT_EQ(white, GetParam().listWidth * GetParam().listHeight * scale * scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, CloudMask,
                         testing::Values(MaskCase{"mask-portrait", 278, 302},
                                         MaskCase{"mask-320x366", 438, 162}));

} // namespace
