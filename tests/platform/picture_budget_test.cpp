// Pictures that declare more pixels than any real one, in a file of a few bytes: each is a
// damaged picture, told before a surface of the declared size is made, in every format and
// for a GIF's screen as for its frames.
#include "display_fixture.h"

#include "platform/display/display_detail.h"

#include <cairo.h>
#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A real picture of ours with its header changed to declare w x h.
Bytes pngDeclaring(Bytes png, std::uint32_t w, std::uint32_t h) {
    putBe32(png, 16, w);
    putBe32(png, 20, h);
    putBe32(png, 29, crc32(png.data() + 12, 17)); // the chunk's type and data
    return png;
}

Bytes jpegDeclaring(Bytes jpeg, unsigned w, unsigned h) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(h >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(h);
            jpeg[i + 7] = static_cast<unsigned char>(w >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(w);
            break;
        }
    }
    return jpeg;
}

// 35 bytes: a screen around one 1 x 1 frame, each of the size given.
Bytes gif(unsigned screenW, unsigned screenH, unsigned frameW, unsigned frameH) {
    const auto lo = [](unsigned v) { return static_cast<unsigned char>(v & 0xFF); };
    const auto hi = [](unsigned v) { return static_cast<unsigned char>(v >> 8); };
    return Bytes{'G',         'I',  'F', '8', '9',  'a',  lo(screenW), hi(screenW), lo(screenH),
                 hi(screenH), 0x80, 0,   0,   0,    0,    0,           0xFF,        0xFF,
                 0xFF,        0x2C, 0,   0,   0,    0,    lo(frameW),  hi(frameW),  lo(frameH),
                 hi(frameH),  0,    2,   2,   0x44, 0x01, 0,           0x3B};
}

class PictureBudget : public velmora_test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makeStage();
        write("real.png", velmora_test::solid(8, 4, 0xFF00FF00));
        write("real.jpg", velmora_test::solid(8, 4, 0xFF00FF00));
    }
};

TEST_F(PictureBudget, APictureDeclaringTooManyPixelsIsDamagedWithoutBeingMade) {
    struct Case {
        const char* file;
        Bytes bytes;
        bool refusedWhenOpened; // a GIF's frames are only seen when it is decoded
    };
    const Bytes png = readBytes(dir + "/real.png"), jpeg = readBytes(dir + "/real.jpg");
    const Case cases[] = {
        {"wide.png", pngDeclaring(png, 16000, 16000), true},
        {"wide.jpg", jpegDeclaring(jpeg, 16000, 16000), true},
        {"screen.gif", gif(32000, 32000, 1, 1), true},
        {"frame.gif", gif(1, 1, 32000, 32000), false},
        {"long.png", pngDeclaring(png, 32767, 600), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(dir + "/" + c.file, c.bytes);
        logLines.clear();
        auto img = stage->root().newImage(c.file);
        EXPECT_EQ(logged("Image could not be read"), c.refusedWhenOpened);
        stage->render();
        EXPECT_FALSE(img->loaded());
        EXPECT_TRUE(logged("than a picture may have")) << testing::PrintToString(logLines);
        img->removeSelf();
        // The decoder refuses it too, should the file change after it was opened.
        std::string error;
        cairo_surface_t* s = platform::detail::decodeImageFile(dir + "/" + c.file, error);
        EXPECT_EQ(s, nullptr);
        if (s) cairo_surface_destroy(s);
        EXPECT_THAT(error, testing::HasSubstr("than a picture may have"));
    }
}

TEST_F(PictureBudget, PicturesWithinTheBudgetStillShow) {
    writeBytes(dir + "/dot.gif", gif(1, 1, 1, 1));
    for (const char* f : {"real.png", "real.jpg", "dot.gif"}) {
        auto img = stage->root().newImage(f);
        stage->render();
        EXPECT_TRUE(img->loaded()) << f << testing::PrintToString(logLines);
    }
}

} // namespace
