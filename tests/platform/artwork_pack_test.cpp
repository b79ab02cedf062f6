/*
 * Checks a file of already decoded pictures from both ends: what the writer puts in or refuses,
 * and what the reader hands out or rejects. Before each test the fixture writes three small
 * pictures and packs them, so a test may overwrite the pack or its sources freely. Surfaces and
 * files are turned into strings of bytes, which lets one comparison cover every pixel. The last
 * test gives the pack to a stage and tells packed pictures from decoded ones by how far the decode
 * counter moves.
 */
#include "display_fixture.h"
#include "platform/display/artwork_pack.h"
#include "platform/display/display_detail.h"
#include "platform/display/stage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using platform::detail::ArtworkPack;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// opened by the next call.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A picture with partial alpha and a gradient, so that premultiplication and row order show.
platform::Picture gradient(int w, int h) {
    platform::Picture p{w, h, {}};
    // Alpha climbs from 40 at the left edge and stays below 240, so no pixel is fully clear or
    // opaque: at width 31 the last column has 40 + 200 * 30 / 31 = 233. Red changes with the row
    // and blue with the column, so swapped rows or columns change the bytes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.argb.push_back(std::uint32_t(40 + 200 * x / w) << 24 |
                             std::uint32_t(y * 7 % 256) << 16 | 0x00A000u |
                             std::uint32_t(x * 13 % 256));
    return p;
}

// The pixel bytes of a surface without the padding at the end of each row, so two surfaces of
// different stride compare equal when their pixels do. At 4 bytes a pixel, a width of 31 gives 124
// bytes a row.
std::string rowsOf(cairo_surface_t* s) {
    // Cairo asks for a flush before its pixel memory is read directly, so that pending drawing is
    // in it.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::string out;
    for (int y = 0; y < h; ++y)
        out.append(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)) + y * stride,
                   std::size_t(w) * 4);
    return out;
}

class ArtworkPackTest : public velmora_test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        fs::create_directories(dir + "/assets");
        write("assets/a.png", gradient(31, 17));
        write("assets/b.gif", velmora_test::solid(9, 5, 0xFF20C040));
        write("c.jpg", velmora_test::solid(16, 8, 0xFF808080));
        // Tests pick these by index: the first two lie under assets, the third directly under the
        // root.
        files = {dir + "/assets/a.png", dir + "/assets/b.gif", dir + "/c.jpg"};
        pack = dir + "/artwork.pixels";
        // A failure here is fatal, so the test body does not run without a pack.
        ASSERT_TRUE(platform::detail::writeArtworkPack(pack, dir, files));
    }
    std::vector<std::string> files;
    std::string pack;
};

TEST_F(ArtworkPackTest, HoldsEachPictureAsItsFileDecodesByNameSizeAndLength) {
    auto opened = ArtworkPack::open(pack);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->pictures().size(), 3u);
    for (const std::string& file : files) {
        // Cuts the root and its slash, leaving a name such as "assets/a.png", the form the pack is
        // searched by.
        const std::string name = file.substr(dir.size() + 1);
        auto decoded = platform::detail::decodeImageFile(file);
        ASSERT_TRUE(decoded) << decoded.error();
        const int w = cairo_image_surface_get_width(*decoded);
        const int h = cairo_image_surface_get_height(*decoded);
        const auto bytes = fs::file_size(file);
        const platform::detail::PackedPicture* p = opened->find(name, w, h, bytes);
        ASSERT_NE(p, nullptr) << name;
        cairo_surface_t* s = opened->surface(*p);
        EXPECT_EQ(rowsOf(s), rowsOf(*decoded)) << name;
        cairo_surface_destroy(*decoded);
        // A file that changed since the pack was written is not taken from it.
        EXPECT_EQ(opened->find(name, w + 1, h, bytes), nullptr);
        EXPECT_EQ(opened->find(name, w, h + 1, bytes), nullptr);
        EXPECT_EQ(opened->find(name, w, h, bytes + 1), nullptr);
        // The surface keeps the mapping: it outlives the last handle on the pack.
        if (&file == &files.back()) {
            // Copied while the pack is still open, to compare with after the reset. Only the last
            // turn may reset, because the earlier ones still need the pack for their lookups.
            const std::string rows = rowsOf(s);
            opened.reset();
            EXPECT_EQ(rowsOf(s), rows);
        }
        cairo_surface_destroy(s);
    }
}

TEST_F(ArtworkPackTest, SameFilesInAnyOrderGiveTheSameBytes) {
    const std::string again = dir + "/again.pixels";
    // Both the order of the files and the slash ending the root differ from the fixture's call,
    // and neither may show in the bytes.
    ASSERT_TRUE(
        platform::detail::writeArtworkPack(again, dir + "/", {files[2], files[0], files[1]}));
    EXPECT_EQ(bytesOf(again), bytesOf(pack));
    EXPECT_FALSE(fs::exists(again + ".part"));
}

TEST_F(ArtworkPackTest, WriterRefusesFilesOutsideTheRootOrNotPictures) {
    // The name ends like a picture's, so only the contents can give it away.
    writeBytes(dir + "/assets/notes.png", "not a picture");
    const std::string out = dir + "/refused.pixels";
    struct Case {
        const char* what;
        std::string root, file;
    } cases[] = {{"outside the root", dir + "/assets", dir + "/c.jpg"},
                 {"the root itself", dir, dir + "/"},
                 {"missing", dir, dir + "/assets/none.png"},
                 {"not a picture", dir, dir + "/assets/notes.png"}};
    for (const auto& c : cases) {
        // Each case pairs a good picture with a bad path: one bad file refuses the whole pack, and
        // nothing is left at the output path.
        EXPECT_FALSE(platform::detail::writeArtworkPack(out, c.root, {files[0], c.file})) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(ArtworkPackTest, DamagedPackIsRefusedAndSaysSoAMissingOneSilently) {
    EXPECT_FALSE(ArtworkPack::open(dir + "/none.pixels"));
    EXPECT_TRUE(logLines.empty());
    const std::string whole = bytesOf(pack);
    // A copy of the good pack with width bytes at an offset replaced by the first bytes of value.
    // Offsets add up from the layout below: the first entry starts at 16 and its rows' offset is
    // 24 bytes into it, so that field is at 40. Rows said to start 8 bytes before the end cannot
    // fit, as even the smallest picture, 9 by 5, takes 180 bytes.
    const auto patched = [&](std::size_t at, std::uint64_t value, std::size_t width) {
        std::string b = whole;
        std::memcpy(b.data() + at, &value, width);
        return b;
    };
    // The header is 16 bytes, each entry 32: name offset, length, width, height, the source's
    // byte count, the rows' offset.
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty", "", "cut short"},
        {"header only in part", whole.substr(0, 12), "cut short"},
        {"another format", "PNGPNGPN" + whole.substr(8), "not an artwork pack"},
        {"the other byte order", patched(8, 0x04030201, 4), "other byte order"},
        {"more entries than fit", patched(12, 0x7FFFFFFF, 4), "cut short"},
        {"a name past the end", patched(16 + 4, 1u << 30, 4), "damaged"},
        {"rows past the end", patched(16 + 24, whole.size() - 8, 8), "damaged"},
        {"rows off their alignment", patched(16 + 24, 4097 + 64, 8), "damaged"},
        {"no width", patched(16 + 8, 0, 4), "damaged"},
        {"over the pixel budget", patched(16 + 12, 0x7FFFFFFF, 4), "damaged"},
        {"cut in the last rows", whole.substr(0, whole.size() - 1), "damaged"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a message left by the case before cannot satisfy this
        // one.
        logLines.clear();
        writeBytes(pack, c.bytes);
        EXPECT_FALSE(ArtworkPack::open(pack)) << c.what;
        EXPECT_TRUE(logged(c.says)) << c.what << ": " << ::testing::PrintToString(logLines);
    }
}

// The stage takes the pack's rows for the pictures under its folder, and decodes the others,
// and those that changed since the pack was made.
TEST_F(ArtworkPackTest, StageDrawsPackedPicturesWithoutDecodingThem) {
    const std::string other = velmora_test::scratchDir("other");
    ASSERT_TRUE(platform::writePicture(other + "/d.png", velmora_test::solid(4, 4, 0xFF0000FF)));
    // The folders cover all the pictures used: a.png and b.gif are under assets, c.jpg is in the
    // root, and d.png is in a folder the pack knows nothing of.
    stage = std::make_unique<platform::Stage>(
        loop, platform::StageConfig{320, 568, 1, {dir + "/assets", dir, other}, pack});
    auto a = stage->root().newImage("a.png", 0, 0);
    auto b = stage->root().newImage("b.gif", 100, 0);
    auto c = stage->root().newImage("c.jpg", 200, 0);
    const auto before = platform::detail::picturesDecoded();
    // The pixel is read before the counter is checked, so a decode made while drawing would be
    // counted.
    const std::uint32_t gifPixel = pixelAt(101, 1);
    EXPECT_EQ(platform::detail::picturesDecoded(), before);
    EXPECT_EQ(gifPixel, 0xFF20C040u);
    EXPECT_EQ(pixelAt(201, 1), 0xFF808080u);

    auto d = stage->root().newImage("d.png", 0, 100);
    EXPECT_EQ(pixelAt(1, 101), 0xFF0000FFu);
    // One more than before also covers c.jpg, whose pixel was read after the first check: had it
    // been decoded, the count would be two higher.
    EXPECT_EQ(platform::detail::picturesDecoded(), before + 1) << "a picture outside the pack";

    // Replaced by one of another size: drawn from the file.
    write("assets/b.gif", velmora_test::solid(12, 5, 0xFFFF0000));
    auto replaced = stage->root().newImage("b.gif", 100, 100);
    // Column 111 is 11 pixels into the picture, inside the new width of 12 but beyond the packed
    // width of 9, so red here means the new file was drawn.
    EXPECT_EQ(pixelAt(111, 101), 0xFFFF0000u);
    EXPECT_EQ(platform::detail::picturesDecoded(), before + 2);
    EXPECT_TRUE(logLines.empty()) << ::testing::PrintToString(logLines);
}

} // namespace
