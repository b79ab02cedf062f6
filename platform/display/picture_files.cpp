/*
 * Turns cairo drawings into pictures and writes pictures as PNG, JPEG or GIF. A Picture holds one
 * 0xAARRGGBB value per pixel in packed rows, with colours not multiplied by alpha; cairo's ARGB32
 * surfaces hold premultiplied colours in rows of stride bytes. drawPicture() converts from cairo's
 * form and writePng() back to it. writePicture() checks the pixel count the encoders rely on,
 * picks one by extension, and puts its output in place only after it succeeded.
 */
#include "platform/display/picture_files.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Only the path is lowered, so the suffix must be given in lower case: "A.PNG" ends with ".png".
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
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t v = p.argb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
            const unsigned a = v >> 24;
            // Cairo expects each colour multiplied by alpha and so never above it. For c = 200 and
            // a = 128: (25600 + 127) / 255 = 100.
            auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm((v >> 16) & 0xFF) << 16) | (pm((v >> 8) & 0xFF) << 8) |
                     pm(v & 0xFF);
        }
    }
    // The pixels were written past cairo, which has to be told before it reads them.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// JPEG has no alpha, and it is dropped without blending: a transparent pixel comes out in whatever
// colour it carries.
bool writeJpeg(const std::string& path, const Picture& p, int quality) {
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
    // The defaults depend on the input colour space, so that is set first; they also set a
    // quality, so ours follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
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
    // Buffered bytes may reach the disk only here, so a failed close is a failed write.
    return std::fclose(f) == 0;
}

// A GIF pixel is either opaque or transparent, so partial alpha is blended over the matte, and
// pixels below half alpha become transparent.
bool writeGif(const std::string& path, const Picture& p, std::uint32_t matte) {
    const std::size_t n = p.argb.size();
    std::vector<GifByteType> r(n), g(n), b(n), index(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = p.argb[i];
        const unsigned a = v >> 24;
        auto blend = [a](unsigned c, unsigned m) {
            // For c = 200, a = 128 over a matte channel of 255: (25600 + 32385) / 255 = 227.
            return GifByteType((c * a + m * (255 - a)) / 255);
        };
        r[i] = blend((v >> 16) & 0xFF, (matte >> 16) & 0xFF);
        g[i] = blend((v >> 8) & 0xFF, (matte >> 8) & 0xFF);
        b[i] = blend(v & 0xFF, matte & 0xFF);
    }
    // 255 colours for the picture, the last index for transparency.
    constexpr int TRANSPARENT = 255;
    int colours = 255;
    GifColorType map[256] = {};
    if (GifQuantizeBuffer(unsigned(p.width), unsigned(p.height), &colours, r.data(), g.data(),
                          b.data(), index.data(), map) != GIF_OK)
        return false;
    // The quantiser works on 5 bits a channel; each entry becomes the mean of the pixels that
    // took it, so flat colours come out exact.
    std::vector<std::array<unsigned long, 4>> sums(256, {0, 0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        auto& s = sums[index[i]];
        s[0] += r[i];
        s[1] += g[i];
        s[2] += b[i];
        ++s[3];
    }
    for (int i = 0; i < 256; ++i) {
        // An entry no pixel took has no mean, and would divide by zero.
        if (!sums[i][3]) continue;
        const unsigned long c = sums[i][3];
        // Adding c / 2 rounds to nearest: a sum of 301 over 2 pixels gives 151.
        map[i] = {GifByteType((sums[i][0] + c / 2) / c), GifByteType((sums[i][1] + c / 2) / c),
                  GifByteType((sums[i][2] + c / 2) / c)};
    }
    // Done after the means, which are counted by the quantiser's own indexes. Alpha 127 becomes
    // transparent, while 128 keeps its blended colour.
    for (std::size_t i = 0; i < n; ++i)
        if ((p.argb[i] >> 24) < 128) index[i] = TRANSPARENT;

    // Opened here rather than by giflib, which would make the file owner-only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int code = 0;
    // Once this succeeds the handle owns fd, and EGifCloseFile() closes it; on failure it is
    // closed by hand.
    GifFileType* gif = EGifOpenFileHandle(fd, &code);
    if (!gif) {
        ::close(fd);
        return false;
    }
    // The transparency extension needs the 89a format.
    EGifSetGifVersion(gif, true);
    ColorMapObject* cmap = GifMakeMapObject(256, map);
    bool ok = cmap && EGifPutScreenDesc(gif, p.width, p.height, 8, 0, cmap) == GIF_OK;
    if (ok) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = TRANSPARENT;
        GifByteType ext[4];
        const std::size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < p.height; ++y)
            ok = EGifPutLine(gif, index.data() + std::size_t(y) * std::size_t(p.width), p.width) ==
                 GIF_OK;
    }
    GifFreeMapObject(cmap);
    // The close stands first in the condition so that it runs even after a failed step.
    return EGifCloseFile(gif, &code) == GIF_OK && ok;
}

} // namespace

// 0xFF8000 gives 1, about 0.502 and 0.
InkColour hexColour(unsigned rgb, double alpha) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha};
}

void setSourceColour(void* cairo, InkColour c) {
    cairo_set_source_rgba(static_cast<cairo_t*>(cairo), c.r, c.g, c.b, c.a);
}

// Adds the outline to the current path and leaves painting to the caller. Cairo joins the end of
// one arc to the start of the next with a line, which makes the sides. The radius should be at
// most half the shorter side, or the corners overlap.
void addRoundedRect(void* cairo, double x, double y, double width, double height, double r) {
    auto* cr = static_cast<cairo_t*>(cairo);
    // Without a new sub-path, a line would run from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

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
            // Undoes the premultiplying: c = 100 at a = 128 gives (25500 + 64) / 128 = 199.
            // Rounding can push a value past 255, hence the cap, and zero alpha gives black rather
            // than a division by zero.
            auto un = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
            p.argb[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) |
                un(v & 0xFF);
        }
    }
    cairo_surface_destroy(s);
    return p;
}

bool writePicture(const std::string& path, const Picture& picture,
                  const PictureFileOptions& options) {
    // The encoders index argb by width and height, so the count must match exactly.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.argb.size() != std::size_t(picture.width) * std::size_t(picture.height))
        return false;
    // The temporary file lies in the target's directory, so the rename replaces the target in one
    // step and a failed write leaves the old file as it was.
    const std::string tmp = path + ".tmp";
    bool ok = false;
    if (endsWith(path, ".png"))
        ok = writePng(tmp, picture);
    else if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        ok = writeJpeg(tmp, picture, options.jpegQuality);
    else if (endsWith(path, ".gif"))
        ok = writeGif(tmp, picture, options.gifMatte);
    else
        return false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    // Reached when encoding or the rename failed; a partial temporary file must not stay behind.
    std::remove(tmp.c_str());
    return false;
}

} // namespace platform
