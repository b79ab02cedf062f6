// The window baseline of bench/startup-compare: first_frame_baseline's frame (the background
// picture and three readouts on 320 x 568) drawn with Cairo and Pango, then shown once in an
// SDL2 window through a streaming texture, and the program exits.
// Usage: first_frame_window_baseline ASSET_DIR
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    const int w = 320, h = 568;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                    : nullptr;
    if (!texture) return 1;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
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
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(target),
                      cairo_image_surface_get_stride(target));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_surface_destroy(bg);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
