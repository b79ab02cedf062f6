/*
 * Each writer encodes into the target path plus ".tmp" and hands the finished file to commit,
 * which renames it over the target. PNG goes through Cairo's own encoder, while JPEG and GIF first
 * turn the surface into straight RGBA through pixelsOf. JPEG then drops the alpha, and GIF turns
 * it into a blend with the matte plus one reserved palette index. The rename comes last and only
 * after the encoder's file has been closed.
 */
#include "app/artwork/image_writers.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace artwork {
namespace detail {

// Colour channels here are not multiplied by alpha, unlike those in a Cairo surface.
struct Pixel {
    unsigned char r, g, b, a;
};

// Un-premultiplied pixels of an ARGB32 surface.
std::vector<Pixel> pixelsOf(cairo_surface_t* s, int& w, int& h) {
    // Cairo may hold drawing back, so it has to be flushed before the memory is read.
    cairo_surface_flush(s);
    w = cairo_image_surface_get_width(s);
    h = cairo_image_surface_get_height(s);
    // The stride is in bytes and may include padding, so a row's address comes from it and not
    // from w * 4.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<Pixel> out(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (64 * 255 + 64)
            // / 128 = 128. Alpha 0 carries no colour and gives 0, which also avoids a division by
            // zero.
            auto un = [a](unsigned c) { return (unsigned char)(a ? (c * 255 + a / 2) / a : 0); };
            out[std::size_t(y) * w + x] = {un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255),
                                           (unsigned char)a};
        }
    }
    return out;
}

// Expects tmp to be closed and on the same file system as path, since rename cannot cross file
// systems. If the rename fails, the temporary file is deleted and an older target stays as it was.
bool commit(const std::string& tmp, const std::string& path) {
    ::chmod(tmp.c_str(), 0644);
    if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    return false;
}

} // namespace detail

bool writePng(cairo_surface_t* surface, const std::string& path) {
    const std::string tmp = path + ".tmp";
    if (cairo_surface_write_to_png(surface, tmp.c_str()) != CAIRO_STATUS_SUCCESS) return false;
    return detail::commit(tmp, path);
}

bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality) {
    int w = 0, h = 0;
    const auto px = detail::pixelsOf(surface, w, h);
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error manager has to be set before jpeg_create_compress, which can already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after,
    // because the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha is ignored here, so a fully transparent pixel, which pixelsOf returns as
            // zeros, comes out black.
            const auto& p = px[std::size_t(y) * w + x];
            row[std::size_t(x) * 3] = p.r;
            row[std::size_t(x) * 3 + 1] = p.g;
            row[std::size_t(x) * 3 + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // fclose writes out the last buffered bytes, so a full disk may show up only here.
    const bool ok = std::fclose(f) == 0;
    return ok ? detail::commit(tmp, path) : (std::remove(tmp.c_str()), false);
}

bool writeGif(cairo_surface_t* surface, const std::string& path, Rgb matte) {
    int w = 0, h = 0;
    const auto px = detail::pixelsOf(surface, w, h);
    const std::size_t n = px.size();
    std::vector<GifByteType> r(n), g(n), b(n), index(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = px[i];
        // Weights picture and matte by alpha: c = 200, m = 20, a = 128 gives (25600 + 2540) / 255
        // = 110. The weights add up to 255, so the result fits a byte.
        auto blend = [&](unsigned c, unsigned m) {
            return GifByteType((c * p.a + m * (255 - p.a)) / 255);
        };
        r[i] = blend(p.r, matte.r);
        g[i] = blend(p.g, matte.g);
        b[i] = blend(p.b, matte.b);
    }
    // 255 colours for the picture, the last index for transparency.
    int colours = 255;
    GifColorType map[256] = {};
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(),
                          index.data(), map) != GIF_OK)
        return false;
    constexpr int TRANSPARENT = 255;
    // Runs after quantizing, which used at most indexes 0 to 254. Alpha 127 becomes transparent,
    // while 128 keeps its blended colour.
    for (std::size_t i = 0; i < n; ++i)
        if (px[i].a < 128) index[i] = TRANSPARENT;

    const std::string tmp = path + ".tmp";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(tmp.c_str(), false, &error);
    if (!gif) return false;
    // The transparency extension needs the 89a format.
    EGifSetGifVersion(gif, true);
    ColorMapObject* cmap = GifMakeMapObject(256, map);
    bool ok = cmap && EGifPutScreenDesc(gif, w, h, 8, 0, cmap) == GIF_OK;
    if (ok) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = TRANSPARENT;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        // The graphics control block applies to the image that follows it, so it is written before
        // the image descriptor.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, index.data() + std::size_t(y) * w, w) == GIF_OK;
    }
    // The screen descriptor took its own copy of the map, so this one is freed here on either
    // outcome.
    GifFreeMapObject(cmap);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? detail::commit(tmp, path) : (std::remove(tmp.c_str()), false);
}

} // namespace artwork
