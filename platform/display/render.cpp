// Drawing of the display tree with Cairo. Each object draws itself in its local box; the
// group applies every child's position, scale and reference point, and multiplies alpha down.
#include "platform/display/display_detail.h"
#include "platform/display/picture_files.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace detail {

void setColor(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * alpha);
}

void drawPlaceholder(cairo_t* cr, double w, double h, double alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_rgba(cr, 1, 0, 1, 0.35 * alpha);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 0, 1, alpha);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace detail

namespace {

void drawChild(cairo_t* cr, const DisplayObject& o, double alpha) {
    if (!o.isVisible() || o.alpha() <= 0 || o.xScale() == 0 || o.yScale() == 0) return;
    double ax, ay;
    o._anchor(ax, ay);
    cairo_save(cr);
    cairo_translate(cr, o.x(), o.y());
    if (o.xScale() != 1 || o.yScale() != 1) cairo_scale(cr, o.xScale(), o.yScale());
    if (ax != 0 || ay != 0) cairo_translate(cr, -ax, -ay);
    o._drawSelf(cr, alpha * o.alpha());
    cairo_restore(cr);
}

} // namespace

void detail::drawObject(cairo_t* cr, const DisplayObject& o, double alpha) {
    drawChild(cr, o, alpha);
}

void Group::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    cairo_surface_t* luma = _mask ? detail::luminanceMask(*_mask) : nullptr;
    if (!luma) {
        for (const auto& c : _children)
            drawChild(cr, *c, alpha);
        if (_maskFailed || _mask) {
            const Bounds b = _localBox();
            cairo_save(cr);
            cairo_rectangle(cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
            cairo_set_source_rgba(cr, 1, 0, 1, alpha);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
        return;
    }
    const Bounds m = _maskRect();
    cairo_save(cr);
    // Nothing outside the mask's rectangle shows, so draw only there.
    cairo_rectangle(cr, m.xMin, m.yMin, m.xMax - m.xMin, m.yMax - m.yMin);
    cairo_clip(cr);
    cairo_push_group(cr);
    for (const auto& c : _children)
        drawChild(cr, *c, alpha);
    cairo_pop_group_to_source(cr);
    cairo_translate(cr, m.xMin, m.yMin);
    cairo_scale(cr, (m.xMax - m.xMin) / cairo_image_surface_get_width(luma),
                (m.yMax - m.yMin) / cairo_image_surface_get_height(luma));
    cairo_mask_surface(cr, luma, 0, 0);
    cairo_restore(cr);
}

void Image::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    cairo_surface_t* pixels = _bits ? _bits->pixels() : nullptr;
    if (!pixels) {
        detail::drawPlaceholder(cr, _width, _height, alpha);
        return;
    }
    // Drawn from the decoded size, which a damaged file may not share with its header.
    const int pixelsW = cairo_image_surface_get_width(pixels);
    const int pixelsH = cairo_image_surface_get_height(pixels);
    cairo_save(cr);
    if (_sheet) {
        const SheetFrame& f = _sheet->options().frames[std::size_t(_frame - 1)];
        const double fullW = f.sourceWidth.value_or(f.width);
        const double fullH = f.sourceHeight.value_or(f.height);
        const double contentW = _sheet->options().sheetContentWidth;
        const double contentH = _sheet->options().sheetContentHeight;
        const double px = contentW > 0 ? pixelsW / contentW : 1.0;
        const double py = contentH > 0 ? pixelsH / contentH : 1.0;
        if (fullW > 0 && fullH > 0) cairo_scale(cr, _width / fullW, _height / fullH);
        // The trimmed rectangle sits at sourceX/sourceY inside the untrimmed picture.
        cairo_translate(cr, f.sourceX.value_or(0), f.sourceY.value_or(0));
        cairo_rectangle(cr, 0, 0, f.width, f.height);
        cairo_clip(cr);
        cairo_scale(cr, 1 / px, 1 / py);
        cairo_set_source_surface(cr, pixels, -f.x * px, -f.y * py);
    } else {
        cairo_rectangle(cr, 0, 0, _width, _height);
        cairo_clip(cr);
        cairo_scale(cr, _width / pixelsW, _height / pixelsH);
        cairo_set_source_surface(cr, pixels, 0, 0);
    }
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void Rect::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    const double w = _width, h = _height;
    const double r = std::min({_radius, w / 2, h / 2});
    cairo_new_path(cr);
    if (r > 0) {
        addRoundedRect(cr, 0, 0, w, h, r);
    } else {
        cairo_rectangle(cr, 0, 0, w, h);
    }
    if (_fill.a > 0) {
        detail::setColor(cr, _fill, alpha);
        if (_strokeWidth > 0)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (_strokeWidth > 0 && _stroke.a > 0) {
        detail::setColor(cr, _stroke, alpha);
        cairo_set_line_width(cr, _strokeWidth);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
}

void Text::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    const detail::TextLayout& t = layout();
    detail::setColor(cr, _color, alpha);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, t.layout);
    if (t.fallback) {
        // A font that did not resolve is drawn in the fallback, underlined in magenta.
        cairo_set_source_rgba(cr, 1, 0, 1, alpha);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, 0, height() - 0.5);
        cairo_line_to(cr, width(), height() - 0.5);
        cairo_stroke(cr);
    }
}

} // namespace platform
