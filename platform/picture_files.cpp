/*
 * Turns a Cairo drawing into a Picture and saves a Picture as PNG, JPEG or GIF. drawPicture
 * renders on an image surface and divides the alpha back out of Cairo's premultiplied pixels;
 * writePng multiplies it in again, while the other two writers use the colour values as they
 * stand. writePicture is the way in to the writers: it checks the dimensions against the pixel
 * count once, and each writer then indexes argb by y * width + x without checking further.
 */
#include "platform/picture_files.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Only the path is lowered, so the suffix must be passed in lower case: "A.PNG" matches ".png".
bool endsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

bool writePng(const std::string& path, const Picture& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.argb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
            const unsigned a = v >> 24;
            // Premultiplies one channel, rounding to nearest: c = 200 at a = 128 gives (25600 +
            // 127) / 255 = 100.
            auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) |
                     pm(v & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// The alpha byte is dropped, not blended against a background: 0x00FF0000, fully transparent,
// comes out as solid red.
bool writeJpeg(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.argb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
            row[std::size_t(x) * 3] = (v >> 16) & 0xFF;
            row[std::size_t(x) * 3 + 1] = (v >> 8) & 0xFF;
            row[std::size_t(x) * 3 + 2] = v & 0xFF;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffered bytes may reach the disk only at the close, so its result decides whether the file
    // counts as written.
    return std::fclose(f) == 0;
}

bool writeGif(const std::string& path, const Picture& p) {
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    if (!gif) return false;
    // 216 colours of a 6x6x6 cube, plus index 216 for transparent pixels.
    GifColorType colors[256] = {};
    for (int i = 0; i < 216; ++i) {
        colors[i].Red = GifByteType((i / 36) * 51);
        colors[i].Green = GifByteType((i / 6 % 6) * 51);
        colors[i].Blue = GifByteType((i % 6) * 51);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 216;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(p.width));
    for (int y = 0; ok && y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.argb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
            // GIF has no partial transparency: alpha 127 and below becomes the transparent index,
            // 128 and above a solid colour.
            if ((v >> 24) < 128) {
                line[std::size_t(x)] = 216;
                continue;
            }
            // Picks the nearest of the six levels 0, 51 ... 255. For 0xFF8000 the levels are 5, 3
            // and 0, giving index 5 * 36 + 3 * 6 + 0 = 198, which the table above holds as (255,
            // 153, 0).
            auto q = [](unsigned c) { return (c + 25) / 51; };
            line[std::size_t(x)] =
                GifPixelType(q((v >> 16) & 0xFF) * 36 + q((v >> 8) & 0xFF) * 6 + q(v & 0xFF));
        }
        ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close comes first in the condition so that it also runs, and releases the handle, when
    // an earlier step failed.
    return EGifCloseFile(gif, &code) == GIF_OK && ok;
}

} // namespace

Picture drawPicture(int width, int height, const std::function<void(void* cairo)>& draw) {
    Picture p{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height))};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = row[x];
            const unsigned a = v >> 24;
            // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (16320 + 64) /
            // 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so it yields
            // 0; the cap keeps a channel larger than its alpha from spilling into the next byte.
            auto un = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
            p.argb[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) |
                un(v & 0xFF);
        }
    }
    cairo_surface_destroy(s);
    return p;
}

bool writePicture(const std::string& path, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.argb.size() != std::size_t(picture.width) * std::size_t(picture.height))
        return false;
    if (endsWith(path, ".png")) return writePng(path, picture);
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg")) return writeJpeg(path, picture);
    if (endsWith(path, ".gif")) return writeGif(path, picture);
    return false;
}

} // namespace platform
