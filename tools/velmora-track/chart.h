// The drawing kit of the outing's picture: colours for speeds and laps, number and time texts,
// Pango text on a Cairo context, round tick marks, and charts' frames with axes and lines.
//
//   velmora_track::chart::Text text(cr);
//   velmora_track::chart::Frame f{x, y, w, h, 0, 3400, 0, 260};
//   velmora_track::chart::axes(cr, text, f, "Distance along the lap (m)", "Speed (km/h)");
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora_track::chart {

// A point closer than this to the one drawn before it (in pixels) adds nothing to a line.
inline constexpr double MIN_STEP_PX = 0.5;

struct Rgb {
    double r, g, b;
};

// Slow in blue through green and yellow to fast in red, for f from 0 to 1.
Rgb speedColour(double f);
// Lap colours that tell neighbours apart.
Rgb lapColour(std::size_t i);
void setColour(cairo_t* cr, const Rgb& c, double alpha = 1);

// "1:09.788"; "-" for no time.
std::string lapTime(double s);
// "0:02:46".
std::string duration(double s);
std::string number(double v, int decimals);

// Text through Pango, the fonts found by fontconfig.
class Text {
public:
    // A font map of the picture's own, so that what it caches goes with the picture.
    explicit Text(cairo_t* cr)
        : _cr(cr), _fonts(pango_cairo_font_map_new()),
          _context(pango_font_map_create_context(_fonts)) {
        pango_cairo_update_context(cr, _context);
        _layout = pango_layout_new(_context);
    }
    ~Text() {
        g_object_unref(_layout);
        g_object_unref(_context);
        g_object_unref(_fonts);
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    enum Align { left, centre, right };
    // Draws text with its top at y, aligned on x; gives its width.
    double draw(const std::string& text, double x, double y, double size, Align align = left,
                bool bold = false, double angle = 0);

private:
    cairo_t* _cr;
    PangoFontMap* _fonts;
    PangoContext* _context;
    PangoLayout* _layout = nullptr;
};

// Tick marks at 1, 2 or 5 times a power of ten, some five to eight over the range.
std::vector<double> ticks(double lo, double hi, int wanted = 6);
// The decimals the marks need.
int decimalsFor(const std::vector<double>& marks);

// A chart's frame: data ranges mapped onto a rectangle of the picture.
struct Frame {
    double x, y, w, h;     // pixels
    double x0, x1, y0, y1; // data
    double px(double v) const { return x + (v - x0) / (x1 - x0) * w; }
    double py(double v) const { return y + h - (v - y0) / (y1 - y0) * h; }
};

// Grid lines, tick labels, the frame and the two axes' labels.
void axes(cairo_t* cr, Text& text, const Frame& f, const std::string& xLabel,
          const std::string& yLabel);

// A polyline through the points that move it by at least MIN_STEP_PX.
template <typename Xs, typename Ys>
void polyline(cairo_t* cr, const Frame& f, const Xs& xs, const Ys& ys, std::size_t n) {
    double lastX = 0, lastY = 0;
    bool started = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = f.px(xs(i)), y = f.py(ys(i));
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (started && std::abs(x - lastX) < MIN_STEP_PX && std::abs(y - lastY) < MIN_STEP_PX &&
            i + 1 < n)
            continue;
        started ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
        started = true;
        lastX = x;
        lastY = y;
    }
    cairo_stroke(cr);
}

} // namespace velmora_track::chart
