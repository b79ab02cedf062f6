/*
 * Turns numbers into colours, short texts and round tick marks, and draws a chart's grid and
 * labels with them on a Cairo context. Data flows one way in axes: ticks picks the marks from the
 * frame's ranges, decimalsFor and number turn them into labels, the frame maps them to pixels and
 * Text::draw places them. The context's source colour is shared state: each drawing step sets it
 * first, and text takes whatever was set last.
 */
#include "tools/velmora-track/chart.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numbers>

namespace velmora_track::chart {

Rgb speedColour(double f) {
    static constexpr std::array<Rgb, 5> stops{{{0.17, 0.20, 0.62},
                                               {0.10, 0.60, 0.85},
                                               {0.20, 0.70, 0.30},
                                               {0.95, 0.80, 0.10},
                                               {0.85, 0.12, 0.10}}};
    // NaN and infinities become 0, the slow end. The rest is scaled to 0 to 4: 0.6 gives 2.4, so
    // the colour lies 0.4 of the way from green to yellow.
    f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0) * (stops.size() - 1);
    // Capped at the last pair, so f = 1 gives i = 3 and u = 1, the last stop itself, and stops[i +
    // 1] stays inside the array.
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(f), stops.size() - 2);
    const double u = f - static_cast<double>(i);
    const Rgb& a = stops[i];
    const Rgb& b = stops[i + 1];
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
}

Rgb lapColour(std::size_t i) {
    static constexpr std::array<Rgb, 8> palette{{{0.12, 0.47, 0.71},
                                                 {1.00, 0.50, 0.05},
                                                 {0.17, 0.63, 0.17},
                                                 {0.84, 0.15, 0.16},
                                                 {0.58, 0.40, 0.74},
                                                 {0.55, 0.34, 0.29},
                                                 {0.89, 0.47, 0.76},
                                                 {0.50, 0.50, 0.50}}};
    return palette[i % palette.size()];
}

void setColour(cairo_t* cr, const Rgb& c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

std::string lapTime(double s) {
    if (!std::isfinite(s) || s < 0) return "-";
    // Rounded to whole milliseconds before splitting, so a carry reaches the minutes: 59.9996 s
    // gives 1:00.000, not 0:60.000.
    const auto ms = static_cast<long long>(std::llround(s * 1000));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string duration(double s) {
    // Negative times and NaN both come out as 0:00:00, since max keeps its first argument when the
    // comparison with NaN fails.
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, s)));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return buf;
}

std::string number(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The step is the smallest of 1, 2, 5 or 10 times a power of ten that is no finer than the range
// over wanted. For 0 to 260 with wanted 5, raw is 52 and power 10, so 50 is too fine and the step
// is 100: marks at 0, 100 and 200. An empty or reversed range gives no marks.
std::vector<double> ticks(double lo, double hi, int wanted) {
    std::vector<double> out;
    if (!(hi > lo)) return out;
    const double raw = (hi - lo) / wanted;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Starts at the first multiple of the step inside the range. The small tolerance keeps a last
    // mark that summing has pushed just past hi, and turns a near-zero remainder into a plain 0.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
        out.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
    return out;
}

int decimalsFor(const std::vector<double>& marks) {
    if (marks.size() < 2) return 0;
    const double step = marks[1] - marks[0];
    // A step of 0.05 gives 1.3, so two decimals. The 1e-9 keeps a step of 0.1 with rounding noise
    // from asking for a second one.
    return step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

void axes(cairo_t* cr, Text& text, const Frame& f, const std::string& xLabel,
          const std::string& yLabel) {
    cairo_set_line_width(cr, 1);
    const auto xs = ticks(f.x0, f.x1), ys = ticks(f.y0, f.y1, 5);
    for (double t : xs) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        // The half pixel centres a one-pixel line on a pixel, so it isn't smeared over two.
        cairo_move_to(cr, std::round(f.px(t)) + 0.5, f.y);
        cairo_line_to(cr, std::round(f.px(t)) + 0.5, f.y + f.h);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text.draw(number(t, decimalsFor(xs)), f.px(t), f.y + f.h + 4, 11, Text::centre);
    }
    for (double t : ys) {
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, f.x, std::round(f.py(t)) + 0.5);
        cairo_line_to(cr, f.x + f.w, std::round(f.py(t)) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text.draw(number(t, decimalsFor(ys)), f.x - 6, f.py(t) - 7, 11, Text::right);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, f.x + 0.5, f.y + 0.5, f.w, f.h);
    cairo_stroke(cr);
    text.draw(xLabel, f.x + f.w / 2, f.y + f.h + 20, 12, Text::centre);
    text.draw(yLabel, f.x - 52, f.y + f.h / 2, 12, Text::centre, false, -std::numbers::pi / 2);
}

double Text::draw(const std::string& text, double x, double y, double size, Align align, bool bold,
                  double angle) {
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(_layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(_layout, text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(_layout, &w, &h);
    // Measured before the rotation and applied after it, so alignment runs along the text's own
    // direction, also for the upright y label.
    const double shift = align == left ? 0 : align == centre ? w / 2.0 : w;
    cairo_save(_cr);
    cairo_translate(_cr, x, y);
    cairo_rotate(_cr, angle);
    cairo_move_to(_cr, -shift, 0);
    pango_cairo_update_layout(_cr, _layout);
    pango_cairo_show_layout(_cr, _layout);
    cairo_restore(_cr);
    return w;
}

} // namespace velmora_track::chart
