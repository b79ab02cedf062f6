// The baseline of bench/startup-compare: a minimal Cairo and Pango program that draws a first
// frame like the speedometer's main screen (its background picture and three readouts on a
// 320 x 568 surface) and exits. Usage: first_frame_baseline ASSET_DIR
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 568);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_surface_t* bg =
        cairo_image_surface_create_from_png((dir + "/gps_background.png").c_str());
    cairo_set_source_surface(cr, bg, 0, 0);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans Bold 45px");
    pango_layout_set_font_description(layout, font);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < 3; ++i) {
        pango_layout_set_text(layout, "0.00", -1);
        cairo_move_to(cr, 120, 180 + i * 120);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_surface_flush(target);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_surface_destroy(bg);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    return 0;
}
