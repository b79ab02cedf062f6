// Pictures that declare more pixels than any real one, in a file of a few bytes: each is a
// damaged picture, told before a surface of the declared size is made, in every format and
// for a GIF's screen as for its frames.
#include "display_fixture.h"

#include "platform/display/display_detail.h"

#include <cairo.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <jpeglib.h>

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

// A progressive JPEG made by libjpeg, its pixels a gradient.
Bytes progressiveJpeg(unsigned w, unsigned h) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(w * 3);
    while (info.next_scanline < h) {
        for (unsigned x = 0; x < w; ++x)
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] =
                static_cast<unsigned char>((x + info.next_scanline) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The JPEG with its last scan (from its start-of-scan marker to the end of the picture)
// repeated: each repeat is a pass of the decoder over the whole picture.
Bytes withLastScanRepeated(const Bytes& jpeg, int times) {
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
    const Bytes scan(jpeg.begin() + std::ptrdiff_t(last), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 1; i < times; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The GIF with count graphic control extensions before its frame.
Bytes gifWithExtensions(int count) {
    Bytes g = gif(1, 1, 1, 1);
    const std::size_t frame = 19; // after the header, the screen and its colour table
    const Bytes extension{0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < count; ++i)
        g.insert(g.begin() + std::ptrdiff_t(frame), extension.begin(), extension.end());
    return g;
}

// The PNG with count compressed text chunks after its header chunk.
Bytes pngWithTexts(Bytes png, int count) {
    Bytes chunk{0, 0, 0, 4, 'z', 'T', 'X', 't', 'k', 0, 0, 0x78, 0, 0, 0, 0};
    putBe32(chunk, 12, crc32(chunk.data() + 4, 8));
    chunk.resize(16);
    for (int i = 0; i < count; ++i)
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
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
        const auto decoded = platform::detail::decodeImageFile(dir + "/" + c.file);
        EXPECT_FALSE(decoded);
        if (decoded)
            cairo_surface_destroy(*decoded);
        else
            EXPECT_THAT(decoded.error(), testing::HasSubstr("than a picture may have"));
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

namespace {

// Pictures within the pixel budget that ask the decoder for far more work than their pixels:
// a scan repeated a thousand times, thousands of GIF extensions, PNG chunks that each inflate.
// Each is refused as a damaged picture; the same picture without the repeats still shows.
TEST_F(PictureBudget, DecoderBombsAreRefusedInBoundedWork) {
    const Bytes jpeg = progressiveJpeg(64, 64);
    const Bytes png = readBytes(dir + "/real.png");
    struct Case {
        const char* file;
        Bytes bytes;
        bool refused;
    };
    const Case cases[] = {
        {"scans.jpg", withLastScanRepeated(jpeg, 1000), true},
        {"progressive.jpg", jpeg, false},
        {"extensions.gif", gifWithExtensions(5000), true},
        {"some-extensions.gif", gifWithExtensions(10), false},
        {"texts.png", pngWithTexts(png, 100), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(dir + "/" + c.file, c.bytes);
        const auto decoded = platform::detail::decodeImageFile(dir + "/" + c.file);
        EXPECT_EQ(!decoded, c.refused) << (decoded ? "" : decoded.error());
        if (decoded)
            cairo_surface_destroy(*decoded);
        else
            EXPECT_THAT(decoded.error(), testing::HasSubstr("than a picture may have"));
    }
}

} // namespace
