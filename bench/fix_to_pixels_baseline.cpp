// The baseline of bench/fix-to-pixels: the least a program can do to show a fix's speed. It
// reads gpsd through libgps, and for every fix with a speed draws the number with Cairo into
// an SDL2 texture of the default renderer and presents it, in a 320 x 568 window whose number
// stands where the speedometer's current speed does (right edge x 258, bottom y 260).
//   fix_to_pixels_baseline HOST PORT
#include <SDL2/SDL.h>
#include <cairo.h>
#include <gps.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
        return 2;
    }
    gps_data_t gps{};
    if (gps_open(argv[1], argv[2], &gps) != 0) {
        std::fprintf(stderr, "no gpsd at %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    gps_stream(&gps, WATCH_ENABLE | WATCH_JSON, nullptr);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const int w = 320, h = 568;
    SDL_Window* window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                    : nullptr;
    if (!texture) return 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto draw = [&](const char* text) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 45);
        cairo_text_extents_t e;
        cairo_text_extents(cr, text, &e);
        cairo_set_source_rgb(cr, 1, 1, 0.8);
        cairo_move_to(cr, 258 - e.x_advance, 250);
        cairo_show_text(cr, text);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface),
                          cairo_image_surface_get_stride(surface));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    };
    draw("0.00");
    for (bool quit = false; !quit;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        if (!gps_waiting(&gps, 100000)) continue;
        if (gps_read(&gps, nullptr, 0) < 0) break;
        if ((gps.set & SPEED_SET) && gps.fix.mode >= MODE_2D) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", gps.fix.speed * 3.6);
            draw(text);
        }
    }
    gps_close(&gps);
    SDL_Quit();
    return 0;
}
