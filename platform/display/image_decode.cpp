// Picture decoding: PNG through Cairo's libpng reader, JPEG through libjpeg, GIF through
// giflib (first frame), all into premultiplied ARGB32 surfaces.
#include "platform/display/display_detail.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace platform::detail {

Bitmap::Bitmap(cairo_surface_t* s)
    : surface(s), width(cairo_image_surface_get_width(s)),
      height(cairo_image_surface_get_height(s)) {}

Bitmap::~Bitmap() {
    cairo_surface_destroy(surface);
    if (luma) cairo_surface_destroy(luma);
}

namespace {

std::uint32_t premultiply(unsigned r, unsigned g, unsigned b, unsigned a) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

cairo_surface_t* decodeJpeg(const std::vector<unsigned char>& data, std::string& error) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    // Warnings (a cut file, for one) would go to standard error; the picture still shows.
    err.mgr.output_message = [](j_common_ptr) {};
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(err.jump)) {
        error = err.message;
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    surface = newSurface(int(info.output_width), int(info.output_height));
    if (!surface) {
        error = "out of memory";
        jpeg_destroy_decompress(&info);
        return nullptr;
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
    return surface;
}

struct GifSource {
    const std::vector<unsigned char>* data;
    std::size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(len), src->data->size() - src->at);
    std::memcpy(buf, src->data->data() + src->at, n);
    src->at += n;
    return int(n);
}

cairo_surface_t* decodeGif(const std::vector<unsigned char>& data, std::string& error) {
    GifSource src{&data};
    int code = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &code);
    if (!gif) {
        error = GifErrorString(code);
        return nullptr;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0) {
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return nullptr;
    }
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    int transparent = -1;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    cairo_surface_t* surface = map ? newSurface(gif->SWidth, gif->SHeight) : nullptr;
    if (!surface) {
        error = map ? "out of memory" : "no colour map";
        DGifCloseFile(gif, &code);
        return nullptr;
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

cairo_status_t pngRead(void* closure, unsigned char* buf, unsigned int len) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->data->size() - src->at < len) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buf, src->data->data() + src->at, len);
    src->at += len;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* decodePng(const std::vector<unsigned char>& data, std::string& error) {
    PngSource src{&data};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(pngRead, &src);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return nullptr;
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
    if (!out) error = "out of memory";
    return out;
}

} // namespace

std::shared_ptr<Bitmap> decodeImage(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return nullptr;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    cairo_surface_t* s = nullptr;
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        s = decodePng(data, error);
    } else if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        s = decodeJpeg(data, error);
    } else if (data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 ||
                                    std::memcmp(data.data(), "GIF89a", 6) == 0)) {
        s = decodeGif(data, error);
    } else {
        error = data.empty() ? "is empty" : "is not a PNG, JPEG or GIF picture";
    }
    if (!s) return nullptr;
    return std::make_shared<Bitmap>(s);
}

cairo_surface_t* luminanceMask(Bitmap& bitmap) {
    if (bitmap.luma) return bitmap.luma;
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A8, bitmap.width, bitmap.height);
    cairo_surface_flush(mask);
    cairo_surface_flush(bitmap.surface);
    const unsigned char* src = cairo_image_surface_get_data(bitmap.surface);
    const int ss = cairo_image_surface_get_stride(bitmap.surface);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    const int ds = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(y) * ss);
        unsigned char* out = dst + std::ptrdiff_t(y) * ds;
        for (int x = 0; x < bitmap.width; ++x) {
            const std::uint32_t p = in[x];
            // Premultiplied: transparent pixels count as black.
            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            out[x] = static_cast<unsigned char>((r * 299 + g * 587 + b * 114 + 500) / 1000);
        }
    }
    cairo_surface_mark_dirty(mask);
    bitmap.luma = mask;
    return mask;
}

} // namespace platform::detail
