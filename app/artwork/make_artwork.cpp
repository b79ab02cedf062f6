// Draws the speedometer's artwork: a dark carbon look with glass readout panels, a shift-light
// strip, glossy buttons and the unit switch, plus the world records screen's pieces. Every
// picture is drawn in content units and written at scale 1 and, as "name@2x", at scale 2.
//
//   velmora-artwork assets        # writes assets/gps_background.png, assets/button1.gif, ...
#include "platform/display/picture_files.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <sys/stat.h>

namespace {

constexpr double PI = std::numbers::pi;

using Colour = platform::InkColour;
using platform::hexColour;
using platform::setSourceColour;

void stop(cairo_pattern_t* p, double at, Colour c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}

// Fills the current path and keeps it, so a caller can stroke the same outline next or has to drop
// it with cairo_new_path. y0 and y1 place the gradient only; the path decides what is painted, and
// beyond the two ends the end colours continue.
void fillVertical(cairo_t* cr, double y0, double y1, Colour top, Colour bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    stop(p, 0, top);
    stop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the source, so the pattern can be released here.
    cairo_pattern_destroy(p);
}

// Centres the string on cx with its baseline at the given height. Cairo's plain text call has no
// letter spacing, so each byte is measured and drawn as a string of its own; the text therefore
// has to be ASCII.
void text(cairo_t* cr, const char* s, double size, double cx, double baseline, Colour c,
          double spacing = 0, bool bold = true) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Face and size are set before measuring, because the extents depend on both.
    cairo_set_font_size(cr, size);
    double width = 0;
    for (const char* p = s; *p; ++p) {
        const char one[2] = {*p, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        // Spacing counts only between letters: three letters with spacing 2 add 4, not 6. Counting
        // it after the last one would push the text left of centre.
        width += e.x_advance + (p[1] ? spacing : 0);
    }
    double x = cx - width / 2;
    setSourceColour(cr, c);
    for (const char* p = s; *p; ++p) {
        const char one[2] = {*p, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, one);
        x += e.x_advance + spacing;
    }
}

// A carbon-fibre weave: 2 x 2 cells of 3-unit twill strands, alternately across and along.
cairo_pattern_t* carbonPattern(double scale, Colour light, Colour dark) {
    // The strand is rounded to whole pixels, 3 at scale 1 and 6 at scale 2, which makes the tile 6
    // or 12 pixels square.
    const int cell = int(std::lround(3 * scale));
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cell * 2, cell * 2);
    cairo_t* cr = cairo_create(tile);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double x = i * cell, y = j * cell;
            // Cells (0,0) and (1,1) shade from top to bottom, which gives a horizontal strand; the
            // other two shade from left to right. Repeating the tile continues this chequer.
            const bool across = (i + j) % 2 == 0;
            cairo_pattern_t* g = across ? cairo_pattern_create_linear(x, y, x, y + cell)
                                        : cairo_pattern_create_linear(x, y, x + cell, y);
            stop(g, 0, dark);
            stop(g, 0.45, light);
            stop(g, 1, dark);
            cairo_rectangle(cr, x, y, cell, cell);
            cairo_set_source(cr, g);
            cairo_fill(cr);
            cairo_pattern_destroy(g);
        }
    cairo_destroy(cr);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    // No smoothing between tile pixels, so the strands keep hard edges.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps user units to tile pixels, the reverse of what drawing does. At scale
    // 2 one unit covers 2 device pixels and is mapped to 2 tile pixels, so tile and device pixels
    // match one to one.
    cairo_matrix_init_scale(&m, scale, scale);
    cairo_pattern_set_matrix(p, &m);
    // The pattern keeps the surface alive. The pattern itself belongs to the caller, who has to
    // destroy it.
    cairo_surface_destroy(tile);
    return p;
}

// Carbon over the whole area, a soft light from above and a vignette towards the edges.
void carbonBackdrop(cairo_t* cr, double scale, double w, double h, Colour tint) {
    // The layers depend on their order: base colour, weave, light, then the vignette, which also
    // darkens the light near the edges.
    cairo_rectangle(cr, 0, 0, w, h);
    setSourceColour(cr, hexColour(0x07080a));
    cairo_fill(cr);
    cairo_pattern_t* carbon = carbonPattern(scale, hexColour(0x1c1f24), hexColour(0x0a0b0d));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, carbon);
    cairo_fill(cr);
    cairo_pattern_destroy(carbon);

    // The light starts in a small circle and spreads into a larger, lower one. At h = 568 the
    // centres are at about y 102 and 170, and the outer radius is about 454.
    cairo_pattern_t* light =
        cairo_pattern_create_radial(w / 2, h * 0.18, 10, w / 2, h * 0.3, h * 0.8);
    // Only the tint's red, green and blue are used; its alpha is replaced, fading from 0.16 to 0.
    stop(light, 0, {tint.r, tint.g, tint.b, 0.16});
    stop(light, 1, {tint.r, tint.g, tint.b, 0});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, light);
    cairo_fill(cr);
    cairo_pattern_destroy(light);

    // At 320 x 568 the picture stays clear up to radius 199 and reaches full strength at 426. The
    // middles of the long sides, 160 away, are untouched; a corner, 326 away, is 0.56 of the way
    // and gets black at about 0.39.
    cairo_pattern_t* vignette =
        cairo_pattern_create_radial(w / 2, h / 2, h * 0.35, w / 2, h / 2, h * 0.75);
    stop(vignette, 0, {0, 0, 0, 0});
    stop(vignette, 1, {0, 0, 0, 0.7});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, vignette);
    cairo_fill(cr);
    cairo_pattern_destroy(vignette);
}

// A recessed glass plate with an accent stripe on its left.
void panel(cairo_t* cr, double x, double y, double w, double h, Colour accent) {
    // The same shape one unit lower in faint white: the plate drawn next covers all but its bottom
    // edge, which remains as a lit lip.
    platform::addRoundedRect(cr, x, y + 1, w, h, 9);
    setSourceColour(cr, hexColour(0xffffff, 0.06));
    cairo_fill(cr);
    platform::addRoundedRect(cr, x, y, w, h, 9);
    // The fill keeps the path, so the stroke below outlines the same plate and then clears it.
    fillVertical(cr, y, y + h, hexColour(0x1b1f26, 0.92), hexColour(0x07080a, 0.96));
    setSourceColour(cr, hexColour(0x000000, 0.9));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Glass reflection across the upper third.
    platform::addRoundedRect(cr, x + 2, y + 2, w - 4, h * 0.38, 7);
    // For h = 84 the reflection ends near y + 34 and its gradient runs out at y + 33.6, so it
    // fades away without a visible lower edge.
    fillVertical(cr, y, y + h * 0.4, hexColour(0xffffff, 0.07), hexColour(0xffffff, 0.0));
    // Drops the reflection's path; otherwise the stripe's fill below would paint that whole area
    // in the accent colour as well.
    cairo_new_path(cr);
    // The stripe leaves 10 units free above and below, so a panel has to be taller than 20.
    platform::addRoundedRect(cr, x + 6, y + 10, 3, h - 20, 1.5);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y + 10, 0, y + h - 10);
    stop(p, 0, {accent.r, accent.g, accent.b, 0.35});
    stop(p, 0.5, accent);
    stop(p, 1, {accent.r, accent.g, accent.b, 0.35});
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// The shift-light strip: segments from green through amber to red, growing taller.
void shiftLights(cairo_t* cr, double y) {
    const int n = 26;
    const double x0 = 34, x1 = 286;
    const double step = (x1 - x0) / n;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 makes the last segment reach exactly 1, and with it the full height.
        const double t = double(i) / (n - 1);
        // With 26 segments, 0 to 13 are green and turn yellowish as red rises, 14 to 19 are amber
        // with falling green, and 20 to 25 are a fixed red.
        Colour c = t < 0.55  ? Colour{0.25 + t * 1.1, 0.85, 0.3}
                   : t < 0.8 ? Colour{1.0, 0.75 - (t - 0.55) * 1.2, 0.15}
                             : Colour{0.95, 0.16, 0.12};
        // The square keeps the left part low: the height is 6 at the start, 10 at the middle and
        // 22 at the end.
        const double hgt = 6 + 16 * t * t;
        const double x = x0 + i * step;
        // A step is about 9.7 units, of which 3 stay empty as the gap between neighbours.
        platform::addRoundedRect(cr, x + 1, y - hgt, step - 3, hgt, 1.5);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y - hgt, 0, y);
        stop(p, 0, {c.r, c.g, c.b, 0.95});
        stop(p, 1, {c.r * 0.45, c.g * 0.45, c.b * 0.45, 0.95});
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        platform::addRoundedRect(cr, x + 1, y - hgt, step - 3, 2, 1);
        setSourceColour(cr, hexColour(0xffffff, 0.35));
        cairo_fill(cr);
    }
    // Scale line with ticks under the strip.
    setSourceColour(cr, hexColour(0x8a919c, 0.6));
    cairo_set_line_width(cr, 1);
    // The half unit puts a line of width 1 on exactly one pixel row at scale 1; on a whole number
    // it would blur over two.
    cairo_move_to(cr, x0, y + 5.5);
    cairo_line_to(cr, x1 - 3, y + 5.5);
    cairo_stroke(cr);
    for (int i = 0; i <= 10; ++i) {
        const double x = x0 + i * (x1 - 3 - x0) / 10;
        // Ticks are aligned in the same way: tick 1 falls at 58.9, is rounded to 59 and drawn at
        // 59.5, which fills pixel column 59.
        cairo_move_to(cr, std::round(x) + 0.5, y + 5.5);
        // Ticks 0, 5 and 10 are longer, marking the ends and the middle.
        cairo_line_to(cr, std::round(x) + 0.5, y + (i % 5 == 0 ? 11 : 8));
        cairo_stroke(cr);
    }
}

// All positions are in the 320 x 568 content units; scale is passed on only so that the weave can
// match device pixels. The backdrop covers the whole area and has to come first.
void gpsBackground(cairo_t* cr, double scale) {
    carbonBackdrop(cr, scale, 320, 568, hexColour(0x6f86a8));

    // Control rail behind RECORDS, the unit switch and RESET (centred on y 65).
    platform::addRoundedRect(cr, 4, 35, 312, 60, 12);
    fillVertical(cr, 35, 95, hexColour(0x20242b), hexColour(0x0b0c0f));
    setSourceColour(cr, hexColour(0x000000, 0.85));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // One unit inside the dark outline, as a light inner edge. It uses the line width of 1 set
    // above.
    platform::addRoundedRect(cr, 5, 36, 310, 58, 11);
    setSourceColour(cr, hexColour(0xffffff, 0.07));
    cairo_stroke(cr);
    cairo_new_path(cr);

    text(cr, "VELMORA", 11, 160, 124, hexColour(0xc9ced6, 0.75), 5);
    text(cr, "GPS TRACK SPEEDOMETER", 6.5, 160, 136, hexColour(0x8a919c, 0.7), 2.2, false);
    shiftLights(cr, 172);

    // The panels are 84 high and 96 apart, which leaves gaps of 12. The last one ends at 466, ten
    // units above the chequered strip.
    panel(cr, 18, 190, 284, 84, hexColour(0xffffcc));
    panel(cr, 18, 286, 284, 84, hexColour(0xe8412f));
    panel(cr, 18, 382, 284, 84, hexColour(0x9aa3b0));

    // Chequered strip and a thin red line along the bottom.
    const double y = 476;
    // 64 squares of 5 units span the full width of 320. They are gathered into one path and
    // painted with a single fill after the loop.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 2; ++j) {
            if ((i + j) % 2) continue;
            cairo_rectangle(cr, i * 5, y + j * 5, 5, 5);
        }
    setSourceColour(cr, hexColour(0xe6e8eb, 0.16));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, y + 12, 320, 1.5);
    setSourceColour(cr, hexColour(0xd3302a, 0.8));
    cairo_fill(cr);
}

// A line is one device pixel thick at either scale, so at scale 1 every second pixel row and
// column is dark, and at scale 2 every fourth.
void gridOverlay(cairo_t* cr, double scale) {
    // Fine LCD grid: dark lines every 2 units, drawn on whole pixels.
    const double px = 1 / scale;
    setSourceColour(cr, hexColour(0x000000));
    for (double y = 0; y < 568; y += 2)
        cairo_rectangle(cr, 0, y, 320, px);
    for (double x = 0; x < 320; x += 2)
        cairo_rectangle(cr, x, 0, px, 568);
    // One fill paints every line. The rectangles all run in the same direction, so their crossings
    // stay filled under Cairo's default winding rule.
    cairo_fill(cr);
}

// The body of the push buttons: the rest or pressed gradient inside the current path, outlined.
void buttonBody(cairo_t* cr, double h, bool pressed) {
    // The caller has to set the path first. The fill keeps it for the outline, and the stroke then
    // consumes it.
    if (pressed)
        fillVertical(cr, 0, h, hexColour(0xc0302a), hexColour(0x4a0c09));
    else
        fillVertical(cr, 0, h, hexColour(0x4a505a), hexColour(0x121418));
    setSourceColour(cr, hexColour(0x000000, 0.95));
    // This width stays set on the context, and glossyButton's inner rim relies on it.
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void glossyButton(cairo_t* cr, double w, double h, bool pressed) {
    const double r = 9;
    // The half-unit inset keeps the outline's outer half inside the picture, where it would
    // otherwise be cut off. The stroke then covers units 0 to 1.
    platform::addRoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
    buttonBody(cr, h, pressed);
    // The rim covers units 1 to 2, directly inside the outline. The radius shrinks with each
    // inset, from 9 to 8 to 7, so the corners stay nearly parallel.
    platform::addRoundedRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
    setSourceColour(cr, hexColour(0xffffff, pressed ? 0.18 : 0.22));
    cairo_stroke(cr);
    // Gloss across the upper half.
    platform::addRoundedRect(cr, 2.5, 2.5, w - 5, h * 0.46, r - 2);
    fillVertical(cr, 2, h * 0.5, hexColour(0xffffff, pressed ? 0.22 : 0.30),
                 hexColour(0xffffff, 0.04));
    // Leaves no path behind, so that what a caller such as shareButton draws next does not include
    // the gloss.
    cairo_new_path(cr);
}

// Draws both states of the switch; only the lit half and the two text colours depend on kmh. Both
// halves are 48.5 wide.
void segmentedSwitch(cairo_t* cr, bool kmh) {
    const double w = 97, h = 43, r = 9, mid = w / 2;
    platform::addRoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
    fillVertical(cr, 0, h, hexColour(0x2a2e35), hexColour(0x0d0e11));
    setSourceColour(cr, hexColour(0x000000, 0.95));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The selected half glows in the current speed's pale yellow.
    cairo_save(cr);
    // The lit half is a plain rectangle, and this clip gives it the rounded outer corners. Save
    // and restore confine the clip to these steps.
    platform::addRoundedRect(cr, 2, 2, w - 4, h - 4, r - 1.5);
    cairo_clip(cr);
    cairo_rectangle(cr, kmh ? 0 : mid, 0, mid, h);
    fillVertical(cr, 0, h, hexColour(0xfff6b0), hexColour(0xd9a521));
    // Without this the gloss rectangle would be added to the full half, and the gloss would cover
    // all of it.
    cairo_new_path(cr);
    cairo_rectangle(cr, kmh ? 0 : mid, 0, mid, h * 0.47);
    fillVertical(cr, 0, h * 0.5, hexColour(0xffffff, 0.45), hexColour(0xffffff, 0.08));
    // cairo_restore brings back the clip but not an earlier path, so the path is cleared
    // explicitly.
    cairo_new_path(cr);
    cairo_restore(cr);
    setSourceColour(cr, hexColour(0x000000, 0.9));
    // The divider comes after the lit half, which would otherwise cover part of it.
    cairo_rectangle(cr, mid - 0.5, 3, 1, h - 6);
    cairo_fill(cr);
    platform::addRoundedRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
    setSourceColour(cr, hexColour(0xffffff, 0.16));
    cairo_stroke(cr);
    const Colour on = hexColour(0x2b1d05), off = hexColour(0x9aa1ab);
    // The labels are centred in their halves, at 24.25 and 72.75. The lit one is dark on yellow,
    // the other grey on dark.
    text(cr, "km/h", 12.5, mid / 2, 26, kmh ? on : off);
    text(cr, "mph", 12.5, mid + mid / 2, 26, kmh ? off : on);
}

void recordsBackground(cairo_t* cr, double scale) {
    carbonBackdrop(cr, scale, 320, 568, hexColour(0xa83a30));
}

void navBar(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 320, 44);
    fillVertical(cr, 0, 44, hexColour(0x30353d), hexColour(0x101216));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 320, 21);
    fillVertical(cr, 0, 21, hexColour(0xffffff, 0.12), hexColour(0xffffff, 0.02));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 320, 1);
    setSourceColour(cr, hexColour(0xffffff, 0.2));
    cairo_fill(cr);
    // The red line takes the bottom 3 of the bar's 44 units and is painted over the gradient.
    cairo_rectangle(cr, 0, 41, 320, 3);
    setSourceColour(cr, hexColour(0xd3302a));
    cairo_fill(cr);
}

void backButton(cairo_t* cr, bool pressed) {
    const double w = 64, h = 30, tip = 12;
    cairo_new_path(cr);
    // The outline starts at the arrow's tip, halfway up the left side, and runs clockwise.
    // cairo_arc first draws a line from the current point to its start, so the right edge between
    // the two corners needs no call of its own.
    cairo_move_to(cr, 0.5, h / 2);
    cairo_line_to(cr, tip, 0.5);
    cairo_line_to(cr, w - 6, 0.5);
    cairo_arc(cr, w - 6.5, 6.5, 6, -PI / 2, 0);
    cairo_arc(cr, w - 6.5, h - 6.5, 6, 0, PI / 2);
    cairo_line_to(cr, tip, h - 0.5);
    cairo_close_path(cr);
    buttonBody(cr, h, pressed);
    // The gloss starts where the slanted tip ends, because a rectangle reaching further left would
    // spill outside the arrow.
    cairo_rectangle(cr, tip, 2, w - tip - 3, h * 0.42);
    fillVertical(cr, 2, h * 0.5, hexColour(0xffffff, 0.26), hexColour(0xffffff, 0.03));
    cairo_new_path(cr);
    // The dark copy lies half a unit lower and is drawn first, so it shows as a shadow under the
    // white text.
    text(cr, "BACK", 10.5, tip + (w - tip) / 2 - 2, 19.5, hexColour(0x000000, 0.6));
    text(cr, "BACK", 10.5, tip + (w - tip) / 2 - 2, 19, hexColour(0xffffff));
}

void shareButton(cairo_t* cr) {
    const double w = 66, h = 33;
    glossyButton(cr, w, h, false);
    // A tray with an arrow leaving it.
    setSourceColour(cr, hexColour(0xffffff));
    // Replaces the width of 1 that glossyButton left behind. The tray, shaft and arrowhead are
    // separate strokes centred on x 17.
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, 11, 16);
    cairo_line_to(cr, 11, 24);
    cairo_line_to(cr, 23, 24);
    cairo_line_to(cr, 23, 16);
    cairo_stroke(cr);
    cairo_move_to(cr, 17, 20);
    cairo_line_to(cr, 17, 8);
    cairo_stroke(cr);
    cairo_move_to(cr, 13, 12);
    cairo_line_to(cr, 17, 7.5);
    cairo_line_to(cr, 21, 12);
    cairo_stroke(cr);
    text(cr, "SHARE", 9, 44, 20.5, hexColour(0xffffff));
}

void listItem(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 320, 40);
    // Slightly transparent, so the screen's backdrop shows through the row.
    fillVertical(cr, 0, 40, hexColour(0x1a1d22, 0.88), hexColour(0x0c0d10, 0.88));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 320, 1);
    setSourceColour(cr, hexColour(0xffffff, 0.07));
    cairo_fill(cr);
    // With rows stacked, this dark line meets the next row's light top line, and together they
    // look like a groove.
    cairo_rectangle(cr, 0, 39, 320, 1);
    setSourceColour(cr, hexColour(0x000000, 0.9));
    cairo_fill(cr);
}

enum class Format { Png, Gif, Jpeg };

// One entry of the list in main. Sizes are in content units, and draw gets a context that is
// already scaled, so it works in the same units at either scale.
struct Picture {
    const char* name; // without extension
    Format format;
    double width, height;
    std::function<void(cairo_t*, double scale)> draw;
    std::uint32_t matte = 0x000000; // 0xRRGGBB behind a GIF's edges
};

bool render(const std::string& dir, const Picture& pic, double scale) {
    // Rounded to whole pixels: a button of 85 x 42 becomes 170 x 84 at scale 2.
    const int w = int(std::lround(pic.width * scale)), h = int(std::lround(pic.height * scale));
    // The drawing callback receives its context as a void pointer, so it is cast back before use.
    const platform::Picture drawn = platform::drawPicture(w, h, [&](void* c) {
        auto* cr = static_cast<cairo_t*>(c);
        cairo_scale(cr, scale, scale);
        pic.draw(cr, scale);
    });
    const char* ext = pic.format == Format::Png   ? ".png"
                      : pic.format == Format::Gif ? ".gif"
                                                  : ".jpg";
    const std::string path = dir + "/" + pic.name + (scale == 2 ? "@2x" : "") + ext;
    const bool ok = platform::writePicture(path, drawn, {.jpegQuality = 90, .gifMatte = pic.matte});
    if (!ok) std::fprintf(stderr, "velmora-artwork: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 that at least one picture could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-artwork OUTPUT_DIR\n");
        return 2;
    }
    // Only the last directory level is created. The result of mkdir is not looked at, so an
    // existing directory is no obstacle.
    const std::string dir = argv[1];
    ::mkdir(dir.c_str(), 0755);
    // The control rail's colour at its middle: the buttons' edges are blended onto it.
    const std::uint32_t rail = 0x15171b;
    // Each size has to agree with the numbers inside its drawing function, since the surface is
    // made from the size given here.
    const Picture pictures[] = {
        {"gps_background", Format::Png, 320, 568, gpsBackground},
        {"font_fx_gitter", Format::Png, 320, 568, gridOverlay},
        {"button1", Format::Gif, 85, 42,
         [](cairo_t* cr, double) { glossyButton(cr, 85, 42, false); }, rail},
        {"button2", Format::Gif, 85, 42,
         [](cairo_t* cr, double) { glossyButton(cr, 85, 42, true); }, rail},
        {"segmentedControl_kmhSelected", Format::Png, 97, 43,
         [](cairo_t* cr, double) { segmentedSwitch(cr, true); }},
        {"segmentedControl_mphSelected", Format::Png, 97, 43,
         [](cairo_t* cr, double) { segmentedSwitch(cr, false); }},
        {"bg", Format::Jpeg, 320, 568, recordsBackground},
        {"navBar", Format::Png, 320, 44, [](cairo_t* cr, double) { navBar(cr); }},
        {"backButton", Format::Png, 64, 30, [](cairo_t* cr, double) { backButton(cr, false); }},
        {"backButton_over", Format::Png, 64, 30, [](cairo_t* cr, double) { backButton(cr, true); }},
        {"share", Format::Png, 66, 33, [](cairo_t* cr, double) { shareButton(cr); }},
        {"listItemBg_white", Format::Png, 320, 40, [](cairo_t* cr, double) { listItem(cr); }},
    };
    bool ok = true;
    // render stands before the && so that it runs even after a failure: the remaining pictures are
    // still written, and ok stays false.
    for (const Picture& pic : pictures)
        for (double scale : {1.0, 2.0})
            ok = render(dir, pic, scale) && ok;
    // The font caches that Cairo and fontconfig keep for the whole run, freed so that a
    // sanitizer build finds no leak here.
    cairo_debug_reset_static_data();
    // Cairo's caches refer to fontconfig objects, so Cairo has to let go of them before fontconfig
    // shuts down.
    FcFini();
    return ok ? 0 : 1;
}
