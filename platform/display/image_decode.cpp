// Picture decoding: PNG through Cairo's libpng reader, JPEG through libjpeg, GIF through
// giflib (first frame), all into premultiplied ARGB32 surfaces. Opening a picture reads only
// its header; the pixels are decoded when first drawn.
#include "platform/base/log.h"
#include "platform/display/artwork_pack.h"
#include "platform/display/display_detail.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform::detail {

// Holds only the path and the size from the header; no pixels are read here.
Bitmap::Bitmap(std::string p, int w, int h) : path(std::move(p)), width(w), height(h) {}

// Both surfaces belong to the bitmap. What pixels() and luminanceMask return is borrowed and must
// not outlive it without a reference of its own.
Bitmap::~Bitmap() {
    if (_surface) cairo_surface_destroy(_surface);
    if (luma) cairo_surface_destroy(luma);
}

cairo_surface_t* Bitmap::pixels() {
    if (_surface || _failed) return _surface;
    if (packed && (_surface = pack->surface(*packed))) return _surface;
    common::Result<cairo_surface_t*> decoded = decodeImageFile(path);
    if (!decoded) {
        _failed = true;
        log("Image could not be read: \"" + path + "\" " + decoded.error());
        return nullptr;
    }
    _surface = *decoded;
    // The header's size is what the objects were sized by; a picture that decodes to another
    // size (a damaged file) is drawn scaled into it.
    return _surface;
}

namespace {

// Within the pixel budget: the size is checked before anything the size of the picture is made.
bool withinBudget(std::int64_t w, std::int64_t h) {
    // Dividing avoids the product, which could overflow: two PNG sides near 4294967295 multiply to
    // more than 64 signed bits hold. The tests for zero come first, so the division is always
    // defined.
    return w > 0 && h > 0 && w <= MAX_PICTURE_PIXELS / h;
}

std::string overBudget(std::int64_t w, std::int64_t h) {
    return "declares " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, more than a picture may have";
}

// Adding 127 rounds to the nearest value: channel 100 at alpha 129 gives 51, where plain division
// gives 50. At alpha 255 the channels come out unchanged.
std::uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Cairo reports failure through a surface in an error state, not through null. This turns it into
// null, the one case the callers test for.
cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// The work a picture may ask of the decoder, beside its pixels: a real progressive JPEG has a
// dozen scans, each a pass over the whole picture, and a whole one no warning; a file that
// repeats a scan thousands of times would hold the event thread for minutes.
constexpr int MAX_JPEG_SCANS = 100;
constexpr long MAX_JPEG_WARNINGS = 100;
// A GIF's blocks (frames and extensions) and a PNG's chunks: a real picture has a few dozen.
// Only the first frame is shown, but each block is read and kept.
constexpr std::size_t MAX_GIF_BLOCKS = 4096;
constexpr std::size_t MAX_PNG_CHUNKS = 65536;
// The chunks libpng inflates (texts, colour profiles), each up to megabytes from a few bytes.
constexpr std::size_t MAX_PNG_INFLATED_CHUNKS = 64;

// The manager must stay the first member: jpegFail gets a pointer to it and casts that back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while the failed state is still there.
void jpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void jpegStop(j_common_ptr info, const char* why) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(err->message, sizeof err->message, "%s", why);
    std::longjmp(err->jump, 1);
}

// Warnings (a cut file, for one) would go to standard error; the picture still shows, unless
// there are more than a damaged real file has.
void jpegMessage(j_common_ptr info, int level) {
    if (level == -1 && info->err->num_warnings++ >= MAX_JPEG_WARNINGS)
        jpegStop(info, "has more damage than a picture may have");
}

void jpegProgress(j_common_ptr info) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MAX_JPEG_SCANS)
        jpegStop(info, "has more scans than a picture may have");
}

common::Result<cairo_surface_t*> decodeJpeg(const std::vector<unsigned char>& data) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    err.mgr.output_message = [](j_common_ptr) {};
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return common::fail(err.message);
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (!withinBudget(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return common::fail(overBudget(info.image_width, info.image_height),
                            common::ErrorKind::TooLarge);
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    surface = newSurface(int(info.output_width), int(info.output_height));
    if (!surface) {
        jpeg_destroy_decompress(&info);
        return common::fail("out of memory");
    }
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(info.output_width * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        const unsigned y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        auto* out = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(y) * stride);
        for (unsigned x = 0; x < info.output_width; ++x)
            out[x] = premultiply(row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return static_cast<cairo_surface_t*>(surface);
}

struct GifSource {
    const std::vector<unsigned char>* data;
    std::size_t at = 0;
};

// Gives what is left when giflib asks for more; the short count tells it that the data ended. The
// position never passes the size, so the subtraction cannot wrap.
int gifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(len), src->data->size() - src->at);
    std::memcpy(buf, src->data->data() + src->at, n);
    src->at += n;
    return int(n);
}

// Whether the screen and the frames together are within the budget (giflib keeps every
// frame), found by walking the blocks before giflib allocates any of them.
common::Status gifFramesWithinBudget(const std::vector<unsigned char>& d) {
    const auto le16 = [&](std::size_t at) { return int(d[at] | d[at + 1] << 8); };
    const auto colourTable = [](unsigned char packed) {
        return packed & 0x80 ? std::size_t(3) << ((packed & 7) + 1) : 0;
    };
    if (d.size() < 13) return {}; // giflib says what is wrong
    if (!withinBudget(le16(6), le16(8))) return common::fail(overBudget(le16(6), le16(8)));
    std::size_t at = 13 + colourTable(d[10]);
    std::int64_t framePixels = 0;
    for (std::size_t blocks = 0; at < d.size(); ++blocks) {
        if (blocks >= MAX_GIF_BLOCKS)
            return common::fail("has more frames and extensions than a picture may have");
        const unsigned char kind = d[at];
        if (kind == 0x2C) {
            if (at + 10 > d.size()) return {};
            const int w = le16(at + 5), h = le16(at + 7);
            framePixels += std::int64_t(w) * h;
            if (framePixels > MAX_PICTURE_PIXELS)
                return common::fail("its frames declare more pixels than a picture may have");
            at += 10 + colourTable(d[at + 9]) + 1; // and the LZW code size
        } else if (kind == 0x21) {
            at += 2;
        } else {
            return {}; // the trailer, or what giflib will refuse
        }
        // Data sub-blocks up to the empty one.
        while (at < d.size() && d[at] != 0)
            at += std::size_t(d[at]) + 1;
        ++at;
    }
    return {};
}

common::Result<cairo_surface_t*> decodeGif(const std::vector<unsigned char>& data) {
    if (common::Status within = gifFramesWithinBudget(data); !within) return within.failure();
    GifSource src{&data};
    int code = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &code);
    if (!gif) return common::fail(GifErrorString(code));
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0) {
        common::Error failed = common::fail(GifErrorString(gif->Error));
        DGifCloseFile(gif, &code);
        return failed;
    }
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    int transparent = -1;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    cairo_surface_t* surface = map ? newSurface(gif->SWidth, gif->SHeight) : nullptr;
    if (!surface) {
        DGifCloseFile(gif, &code);
        return common::fail(map ? "out of memory" : "no colour map");
    }
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::memset(base, 0, std::size_t(stride) * std::size_t(gif->SHeight));
    const GifImageDesc& d = frame.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
        const int sy = d.Top + y;
        if (sy < 0 || sy >= gif->SHeight) continue;
        auto* out = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(sy) * stride);
        for (int x = 0; x < d.Width; ++x) {
            const int sx = d.Left + x;
            if (sx < 0 || sx >= gif->SWidth) continue;
            const int idx = frame.RasterBits[std::ptrdiff_t(y) * d.Width + x];
            if (idx == transparent || idx >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[idx];
            out[sx] = premultiply(c.Red, c.Green, c.Blue, 255);
        }
    }
    DGifCloseFile(gif, &code);
    cairo_surface_mark_dirty(surface);
    return surface;
}

struct PngSource {
    const std::vector<unsigned char>* data;
    std::size_t at = 0;
};

// All or nothing, unlike gifRead: Cairo's callback has no way to report a short count, so too few
// bytes are an error.
cairo_status_t pngRead(void* closure, unsigned char* buf, unsigned int len) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->data->size() - src->at < len) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buf, src->data->data() + src->at, len);
    src->at += len;
    return CAIRO_STATUS_SUCCESS;
}

// Whether the chunks are as many as a picture has, found by walking them before libpng reads
// any: each costs a read and a check, and the compressed texts and profiles an inflation.
common::Status pngChunksWithinBounds(const std::vector<unsigned char>& d) {
    std::size_t at = 8, chunks = 0, inflated = 0;
    while (at + 8 <= d.size()) {
        const std::uint64_t length =
            std::uint64_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
        const std::string_view type(reinterpret_cast<const char*>(d.data() + at + 4), 4);
        if (++chunks > MAX_PNG_CHUNKS)
            return common::fail("has more chunks than a picture may have");
        if ((type == "zTXt" || type == "iTXt" || type == "iCCP") &&
            ++inflated > MAX_PNG_INFLATED_CHUNKS)
            return common::fail("has more compressed texts than a picture may have");
        if (type == "IEND") break;
        at += 12 + length;
    }
    return {};
}

common::Result<cairo_surface_t*> decodePng(const std::vector<unsigned char>& data) {
    // The header chunk comes first; Cairo would make the surface of its size before reading on.
    if (data.size() >= 24 && std::memcmp(data.data() + 12, "IHDR", 4) == 0) {
        const auto be32 = [&](std::size_t at) {
            return std::int64_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
                   data[at + 3];
        };
        if (!withinBudget(be32(16), be32(20))) return common::fail(overBudget(be32(16), be32(20)));
    }
    if (common::Status chunks = pngChunksWithinBounds(data); !chunks) return chunks.failure();
    PngSource src{&data};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(pngRead, &src);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        common::Error failed = common::fail(cairo_status_to_string(cairo_surface_status(s)));
        cairo_surface_destroy(s);
        return failed;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    // Grey and opaque pictures come back in other formats; draw them into ARGB32.
    cairo_surface_t* out =
        newSurface(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    if (out) {
        cairo_t* cr = cairo_create(out);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
    if (!out) return common::fail("out of memory");
    return out;
}

} // namespace

namespace {

enum class Kind { Unknown, Png, Jpeg, Gif };

// Goes by the leading bytes, not by the file's extension. Each length test comes before its
// comparison, so empty data is never read.
Kind kindOf(const unsigned char* d, std::size_t n) {
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return Kind::Png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Kind::Jpeg;
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return Kind::Gif;
    return Kind::Unknown;
}

unsigned be16(const unsigned char* p) {
    return unsigned(p[0]) << 8 | p[1];
}

// The frame size of a JPEG: the first start-of-frame segment, found by skipping the others.
bool jpegSize(std::istream& in, int& w, int& h) {
    // Skips the two bytes of the start marker, which kindOf has checked.
    in.seekg(2);
    for (int segments = 0; segments < 1000; ++segments) {
        int c = in.get();
        if (c != 0xFF) return false;
        // Any number of FF fill bytes may stand before the marker code.
        while (c == 0xFF)
            c = in.get();
        if (c == EOF) return false;
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue; // no length
        unsigned char len[2];
        if (!in.read(reinterpret_cast<char*>(len), 2) || be16(len) < 2) return false;
        // C4, C8 and CC lie in the same range but do not start a frame.
        const bool sof = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (sof) {
            // One byte of precision, then height, then width: 08 01 E0 02 80 is 640 wide and 480
            // high.
            unsigned char f[5];
            if (!in.read(reinterpret_cast<char*>(f), 5)) return false;
            h = int(be16(f + 1));
            w = int(be16(f + 3));
            return true;
        }
        if (c == 0xD9 || c == 0xDA) return false; // image data before any frame header
        // The length counts its own two bytes, which are already read: a length of 16 leaves 14 to
        // skip.
        in.seekg(be16(len) - 2, std::ios::cur);
    }
    return false;
}

// The size in the header, without decoding: 0 when it cannot be read.
bool headerSize(std::istream& in, Kind kind, const unsigned char* head, std::size_t n, int& w,
                int& h) {
    switch (kind) {
    case Kind::Png:
        if (n < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
        // A side of 2^31 or more turns negative here, and openImage refuses it with the sides that
        // are zero.
        w = int(be16(head + 16) << 16 | be16(head + 18));
        h = int(be16(head + 20) << 16 | be16(head + 22));
        return true;
    case Kind::Gif:
        if (n < 10) return false;
        w = head[6] | head[7] << 8;
        h = head[8] | head[9] << 8;
        return true;
    case Kind::Jpeg:
        return jpegSize(in, w, h);
    case Kind::Unknown:
        break;
    }
    return false;
}

// Cairo's image surfaces stop at 32767 pixels a side.
constexpr int MAX_SIDE = 32767;

// The system's reason, when it gave one, for a file that did not open.
common::Error unopened() {
    if (errno == 0) return common::fail("cannot be opened");
    return common::failErrno("cannot be opened");
}

common::Error notAPicture(bool empty) {
    return common::fail(empty ? "is empty" : "is not a PNG, JPEG or GIF picture",
                        common::ErrorKind::Invalid);
}

} // namespace

common::Result<std::shared_ptr<Bitmap>> openImage(const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return detail::unopened();
    unsigned char head[24];
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto n = static_cast<std::size_t>(in.gcount());
    in.clear();
    const Kind kind = kindOf(head, n);
    if (kind == Kind::Unknown) return detail::notAPicture(n == 0);
    int w = 0, h = 0;
    if (!headerSize(in, kind, head, n, w, h) || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE)
        return common::fail("has no readable picture size", common::ErrorKind::Invalid);
    if (!withinBudget(w, h)) return common::fail(overBudget(w, h), common::ErrorKind::TooLarge);
    return std::make_shared<Bitmap>(path, w, h);
}

namespace {
// Counts attempts, including those that fail; pixels() adds at most one for each bitmap.
std::uint64_t decodeCount = 0;
} // namespace

std::uint64_t picturesDecoded() {
    return decodeCount;
}

common::Result<cairo_surface_t*> decodeImageFile(const std::string& path) {
    ++decodeCount;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return detail::unopened();
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    switch (kindOf(data.data(), data.size())) {
    case Kind::Png:
        return decodePng(data);
    case Kind::Jpeg:
        return decodeJpeg(data);
    case Kind::Gif:
        return decodeGif(data);
    case Kind::Unknown:
        break;
    }
    return detail::notAPicture(data.empty());
}

// Made once and kept in the bitmap, which owns it. Null means that the picture itself could not be
// decoded.
cairo_surface_t* luminanceMask(Bitmap& bitmap) {
    if (bitmap.luma) return bitmap.luma;
    cairo_surface_t* pixels = bitmap.pixels();
    if (!pixels) return nullptr;
    const int width = cairo_image_surface_get_width(pixels);
    const int height = cairo_image_surface_get_height(pixels);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_flush(mask);
    cairo_surface_flush(pixels);
    const unsigned char* src = cairo_image_surface_get_data(pixels);
    const int ss = cairo_image_surface_get_stride(pixels);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    const int ds = cairo_image_surface_get_stride(mask);
    // The two surfaces have different strides, four bytes per pixel against one, so each row start
    // is worked out separately.
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * ss);
        unsigned char* out = dst + std::ptrdiff_t(y) * ds;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            // Premultiplied: transparent pixels count as black.
            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 1000, so white stays 255 and the result fits a byte. The 500
            // rounds: pure green gives 150185 / 1000 = 150.
            out[x] = static_cast<unsigned char>((r * 299 + g * 587 + b * 114 + 500) / 1000);
        }
    }
    cairo_surface_mark_dirty(mask);
    bitmap.luma = mask;
    return mask;
}

} // namespace platform::detail
