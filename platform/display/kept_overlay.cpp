/*
 * Keeps one drawn overlay surface and hands it back until the size changes or drop() is called;
 * _drawn says whether its pixels still hold, apart from whether the surface exists.
 */
#include "platform/display/kept_overlay.h"

#include <cairo.h>

namespace platform::detail {

KeptOverlay::~KeptOverlay() {
    if (_surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(_surface));
}

void* KeptOverlay::picture(int width, int height, const Draw& draw) {
    auto* s = static_cast<cairo_surface_t*>(_surface);
    if (s && (cairo_image_surface_get_width(s) != width ||
              cairo_image_surface_get_height(s) != height)) {
        cairo_surface_destroy(s);
        s = nullptr;
        _drawn = false;
    }
    if (!s) {
        s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        _surface = s;
        _drawn = false;
    }
    if (_drawn) return s;
    cairo_t* cr = cairo_create(s);
    // After drop() the surface still holds the old picture, and OVER would blend the new one onto
    // it.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    _drawn = true;
    return s;
}

} // namespace platform::detail
