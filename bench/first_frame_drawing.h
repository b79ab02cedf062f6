// The first frame that bench/startup-compare's baselines draw: what the speedometer shows at
// start, drawn by a plain Cairo, Pango and giflib program. The main screen's background, its
// three readouts with their units and labels, the grid over them, the two embossed buttons and
// the unit switch, and the warning alert on top, in the same fonts, artwork and size
// (320 x 568). The fonts come from the same font set the speedometer draws from (the same
// folders and faces, the same fallbacks for other scripts), set up before Pango starts, so
// neither program pays for fonts the other does not see.
//
//   bench::useFontSet();
//   cairo_surface_t* frame = bench::drawFirstFrame(assetDir);
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gif_lib.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace bench {

// In pixels. The warning panel in drawFirstFrame is centred with the literals 320 and 568, so a
// change of size has to reach those too.
inline constexpr int FRAME_WIDTH = 320, FRAME_HEIGHT = 568;

// The font folders and faces the speedometer sees, with their caches, and its fallbacks.
inline void useFontSet() {
    // An accept pattern wins over a reject pattern, so the noto and ancient-scripts folders are
    // shut out whole and only the four accepted patterns come back. The match rule appends
    // sans-serif to every request before the alias expands it, which is how a request for another
    // family also gets the fallback list.
    static const char XML[] = R"(<?xml version="1.0"?>
<fontconfig>
<dir>/usr/share/fonts/truetype/dejavu</dir>
<dir>/usr/share/fonts/truetype/liberation2</dir>
<dir>/usr/share/fonts/truetype/freefont</dir>
<dir>/usr/share/fonts/truetype/noto</dir>
<dir>/usr/share/fonts/opentype/noto</dir>
<dir>/usr/share/fonts/truetype/ancient-scripts</dir>
<selectfont><rejectfont><glob>/usr/share/fonts/truetype/noto/*</glob>
<glob>/usr/share/fonts/opentype/noto/*</glob><glob>/usr/share/fonts/truetype/ancient-scripts/*</glob>
</rejectfont><acceptfont>
<glob>/usr/share/fonts/truetype/noto/NotoSansArabic-*</glob>
<glob>/usr/share/fonts/truetype/noto/NotoSansHebrew-*</glob>
<glob>/usr/share/fonts/opentype/noto/NotoSansCJK-*</glob>
<glob>/usr/share/fonts/truetype/ancient-scripts/Symbola*</glob>
</acceptfont></selectfont>
<cachedir>/var/cache/fontconfig</cachedir>
<cachedir prefix="xdg">fontconfig</cachedir>
<match target="pattern"><edit name="family" mode="append_last"><string>sans-serif</string></edit></match>
<alias binding="strong"><family>sans-serif</family><prefer><family>Noto Sans Arabic</family>
<family>DejaVu Sans</family><family>Noto Sans Hebrew</family><family>Noto Sans CJK JP</family>
<family>FreeSans</family><family>Noto Color Emoji</family></prefer></alias>
</fontconfig>
)";
    FcConfig* config = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(XML), FcTrue);
    // Builds the font list and makes this the default configuration. It takes its own reference,
    // so ours can be dropped right after.
    FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

// The first frame of a GIF, premultiplied, as any program that shows one decodes it.
inline cairo_surface_t* gifSurface(const std::string& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) return nullptr;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &code);
        return nullptr;
    }
    const SavedImage& frame = gif->SavedImages[0];
    // A frame's own colour table replaces the file's shared one. Both may be absent, and then the
    // loop below writes no pixel.
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    // Without a control block the index is -1, which no raster byte (0 to 255) equals, so every
    // pixel counts as opaque.
    const int transparent =
        DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK ? gcb.TransparentColor : -1;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gif->SWidth, gif->SHeight);
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::memset(base, 0, std::size_t(stride) * std::size_t(gif->SHeight));
    const GifImageDesc& d = frame.ImageDesc;
    // The frame may be smaller than the GIF's screen and offset in it; whatever reaches past the
    // screen is cut. With Top 40, Height 10 and a screen 45 high, only rows 0 to 4 are copied.
    for (int y = 0; y < d.Height && d.Top + y < gif->SHeight; ++y) {
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // pixels.
        auto* out = reinterpret_cast<std::uint32_t*>(base + std::ptrdiff_t(d.Top + y) * stride);
        for (int x = 0; x < d.Width && d.Left + x < gif->SWidth; ++x) {
            const int i = frame.RasterBits[std::ptrdiff_t(y) * d.Width + x];
            // Skipped pixels keep the zero from the memset, which is fully transparent.
            if (i == transparent || !map || i >= map->ColorCount) continue;
            const GifColorType& c = map->Colors[i];
            // Alpha is always full here, so the colour is already premultiplied: pure red gives
            // 0xFFFF0000.
            out[d.Left + x] = 0xFF000000u | unsigned(c.Red) << 16 | unsigned(c.Green) << 8 | c.Blue;
        }
    }
    DGifCloseFile(gif, &code);
    // Cairo has to be told that the pixels were written behind its back.
    cairo_surface_mark_dirty(s);
    return s;
}

// Puts the top left corner of s at x, y. It replaces the context's source, so a colour must be set
// again before the next fill or text.
inline void picture(cairo_t* cr, cairo_surface_t* s, double x, double y, double alpha = 1) {
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint_with_alpha(cr, alpha);
}

// One layout serves all texts: set() replaces its content and draw() paints whatever was set last,
// so each draw must follow its own set.
struct Texts {
    PangoLayout* layout;
    PangoFontDescription* bold;
    PangoFontDescription* regular;

    explicit Texts(cairo_t* cr)
        : layout(pango_cairo_create_layout(cr)),
          bold(pango_font_description_from_string("Liberation Sans Bold")),
          regular(pango_font_description_from_string("Liberation Sans")) {}
    ~Texts() {
        pango_font_description_free(bold);
        pango_font_description_free(regular);
        g_object_unref(layout);
    }
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

    // Lays out text; wrapped and centred in width when width > 0. Gives its logical size.
    void set(const char* text, bool isBold, double size, double width, double& w, double& h) {
        PangoFontDescription* d = isBold ? bold : regular;
        // Absolute sizes are pixels in Pango units, independent of the resolution: 45 becomes 45 *
        // 1024 = 46080.
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        // A width of -1 turns wrapping off.
        pango_layout_set_width(layout, width > 0 ? int(width * PANGO_SCALE) : -1);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, width > 0 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
        pango_layout_set_text(layout, text, -1);
        int pw = 0, ph = 0;
        pango_layout_get_size(layout, &pw, &ph);
        w = double(pw) / PANGO_SCALE;
        h = double(ph) / PANGO_SCALE;
    }
    void draw(cairo_t* cr, double x, double y, double r, double g, double b, double a = 1) {
        cairo_set_source_rgba(cr, r, g, b, a);
        // The point is the top left corner of the layout, not the baseline, so callers subtract
        // the height to place a text by its bottom.
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
};

// Paints from back to front, so the order of the steps is the stacking order. The caller owns the
// returned surface.
inline cairo_surface_t* drawFirstFrame(const std::string& dir) {
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FRAME_WIDTH, FRAME_HEIGHT);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_surface_t* background =
        cairo_image_surface_create_from_png((dir + "/gps_background.png").c_str());
    cairo_surface_t* grid =
        cairo_image_surface_create_from_png((dir + "/font_fx_gitter.png").c_str());
    cairo_surface_t* unitSwitch =
        cairo_image_surface_create_from_png((dir + "/segmentedControl_kmhSelected.png").c_str());
    cairo_surface_t* button = gifSurface(dir + "/button1.gif");
    picture(cr, background, 0, 0);
    {
        // The block ends the layout's life before its context is destroyed.
        Texts t(cr);
        double w = 0, h = 0;
        const char* labels[3][2] = {
            {"CURRENT", "SPEED"}, {"TODAY'S", "RECORD"}, {"ALL-TIME", "RECORD"}};
        for (int i = 0; i < 3; ++i) {
            // The bottoms fall at 260, 356 and 452. Only the first readout is tinted; blue at 1
            // makes the others white.
            const double bottom = 260 + 96 * i, yellow = i == 0 ? 0.8 : 1;
            t.set("0.00", true, 45, 0, w, h);
            t.draw(cr, 258 - w, bottom - h, 1, 1, yellow);
            t.set("km/h", true, 10, 0, w, h);
            t.draw(cr, 259, bottom - 7 - h, 1, 1, yellow);
            for (int line = 0; line < 2; ++line) {
                t.set(labels[i][line], true, 10, 0, w, h);
                // Subtracting h / 2 centres the two lines on bottom - 30 and bottom - 14, which is
                // 230 and 246 for the first readout.
                t.draw(cr, 40, bottom - 30 + 16 * line - h / 2, 1, 1, yellow);
            }
        }
        picture(cr, grid, 0, 0, 0.2);
        const struct {
            const char* label;
            double x;
        } buttons[2] = {{"RESET", 227.5}, {"RECORDS", 7.5}};
        for (const auto& b : buttons) {
            // A button GIF that could not be read leaves the label without its artwork.
            if (button) picture(cr, button, b.x, 44);
            t.set(b.label, true, 12, 0, w, h);
            // Centres the label in an 85 x 42 box.
            const double x = b.x + (85 - w) / 2, y = 44 + (42 - h) / 2;
            // The light copy one pixel below and the dark one above give the embossing; the solid
            // text must come last to cover them.
            t.draw(cr, x, y + 1, 1, 1, 1, 0.5);
            t.draw(cr, x, y - 1, 0, 0, 0, 0.5);
            t.draw(cr, x, y, 1, 1, 1);
        }
        picture(cr, unitSwitch, 111.5, 43.5);

        // The warning: the screen dimmed, a rounded panel, its title, message and button.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_paint(cr);
        // This gives an inner width of 238 and a left edge of 25.
        const double panel = 270, pad = 16, inner = panel - 2 * pad, left = (320 - panel) / 2;
        double titleH = 0, messageH = 0;
        t.set("Warning!", true, 17, inner, w, titleH);
        // The panel's height needs both texts measured before anything is drawn, and the next
        // set() would overwrite the title, so a copy keeps it.
        PangoLayout* title = pango_layout_copy(t.layout);
        t.set("This app shall not be used on public roads! It has been developed for race "
              "track performance measurement only. Do not interact with the app while "
              "driving! Use at your own risk!",
              false, 13, inner, w, messageH);
        // The last 44 is the button row. With a title 20 high and a message 75 high, the height is
        // 177 and the top 195.5.
        const double height = pad + titleH + 6 + messageH + pad + 44;
        const double top = (568 - height) / 2;
        // Starts without a current point, so no line runs from the last text to the first arc.
        // Cairo joins the four corner arcs with the straight edges.
        cairo_new_sub_path(cr);
        cairo_arc(cr, left + panel - 12, top + 12, 12, -M_PI / 2, 0);
        cairo_arc(cr, left + panel - 12, top + height - 12, 12, 0, M_PI / 2);
        cairo_arc(cr, left + 12, top + height - 12, 12, M_PI / 2, M_PI);
        cairo_arc(cr, left + 12, top + 12, 12, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        cairo_fill(cr);
        // The layout still holds the message, so it is drawn before the button's text replaces it.
        t.draw(cr, left + pad, top + pad + titleH + 6, 0, 0, 0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, left + pad, top + pad);
        pango_cairo_show_layout(cr, title);
        g_object_unref(title);
        const double buttonTop = top + height - 44;
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, left, buttonTop);
        cairo_line_to(cr, left + panel, buttonTop);
        cairo_stroke(cr);
        // The width is 8 less than the panel's and the text starts 4 in, which keeps it centred.
        t.set("I understand and accept!", true, 17, panel - 8, w, h);
        t.draw(cr, left + 4, buttonTop + (44 - h) / 2, 0, 122 / 255.0, 1);
    }
    // Finishes pending drawing, so that callers may read the pixels directly.
    cairo_surface_flush(target);
    for (cairo_surface_t* s : {background, grid, unitSwitch, button})
        if (s) cairo_surface_destroy(s);
    cairo_destroy(cr);
    return target;
}

} // namespace bench
