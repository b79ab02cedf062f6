/*
 * Checks that each generated picture exists in its stated format, at its content size and, as the
 * @2x file, at exactly twice that size. The test reads the raw bytes and takes format and
 * dimensions from the header without decoding the image. A file that is absent or of another kind
 * turns into "?", which matches no expected text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps line-end
// bytes untouched on every platform.
std::string bytesOf(const std::string& name) {
    std::ifstream in(std::string(VELMORA_BINARY_DIR "/assets/") + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The caller must make sure that at + 1 is inside the string. The casts stop bytes above 0x7f from
// being sign-extended where char is signed.
unsigned be16(const std::string& b, std::size_t at) {
    return (unsigned(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]);
}

// The picture's format (from its signature) and pixel size, or "?" when it is not one.
std::string describe(const std::string& b) {
    auto size = [](unsigned w, unsigned h) { return std::to_string(w) + "x" + std::to_string(h); };
    // PNG stores width and height as four big-endian bytes at 16 and 20. Reading the lower two of
    // each is enough up to 65535: 640 is 0x02 0x80.
    if (b.size() > 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "png " + size(be16(b, 18), be16(b, 22));
    // GIF sizes are little-endian, low byte first, unlike those of the other two formats.
    if (b.size() > 10 && b.compare(0, 6, "GIF89a") == 0)
        return "gif " +
               size(uint8_t(b[6]) | uint8_t(b[7]) << 8, uint8_t(b[8]) | uint8_t(b[9]) << 8);
    if (b.size() > 4 && b.compare(0, 3, "\xff\xd8\xff") == 0) {
        // Starts behind the two-byte start marker and hops from segment to segment. A segment's
        // length counts its own two bytes but not the marker, hence the extra 2. The loop bound
        // keeps the size bytes, up to i + 8, inside the string.
        for (std::size_t i = 2; i + 9 < b.size();) {
            if (uint8_t(b[i]) != 0xff) break;
            const unsigned marker = uint8_t(b[i + 1]);
            // These markers open a baseline or a progressive frame, where the height comes before
            // the width.
            if (marker == 0xc0 || marker == 0xc2)
                return "jpeg " + size(be16(b, i + 7), be16(b, i + 5));
            i += 2 + be16(b, i + 2);
        }
    }
    return "?";
}

struct Picture {
    const char* name;
    const char* format;
    int width, height; // content units
    friend void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }
};

class Artwork : public testing::TestWithParam<Picture> {};

TEST_P(Artwork, IsARealFileAtOneAndTwiceTheSize) {
    const Picture& p = GetParam();
    // The format is called "jpeg" but its files end in .jpg.
    const std::string name(p.name),
        ext = "." + std::string(p.format == std::string("jpeg") ? "jpg" : p.format);
    EXPECT_EQ(describe(bytesOf(name + ext)), std::string(p.format) + " " + std::to_string(p.width) +
                                                 "x" + std::to_string(p.height));
    EXPECT_EQ(describe(bytesOf(name + "@2x" + ext)), std::string(p.format) + " " +
                                                         std::to_string(2 * p.width) + "x" +
                                                         std::to_string(2 * p.height));
}

INSTANTIATE_TEST_SUITE_P(
    Assets, Artwork,
    testing::Values(Picture{"gps_background", "png", 320, 568},
                    Picture{"font_fx_gitter", "png", 320, 568}, Picture{"button1", "gif", 85, 42},
                    Picture{"button2", "gif", 85, 42},
                    Picture{"segmentedControl_kmhSelected", "png", 97, 43},
                    Picture{"segmentedControl_mphSelected", "png", 97, 43},
                    Picture{"bg", "jpeg", 320, 568}, Picture{"navBar", "png", 320, 44},
                    Picture{"backButton", "png", 64, 30}, Picture{"backButton_over", "png", 64, 30},
                    Picture{"share", "png", 66, 33}, Picture{"listItemBg_white", "png", 320, 40}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
