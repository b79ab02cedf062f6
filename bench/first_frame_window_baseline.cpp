// The baseline of bench/startup-compare's window run: first_frame_baseline's frame (the
// speedometer's first frame, first_frame_drawing.h) shown once in an SDL2 window through a
// streaming texture, and the program exits. Usage: first_frame_window_baseline ASSET_DIR
#include "first_frame_drawing.h"

#include <SDL.h>

int main(int argc, char** argv) {
    const int w = bench::FRAME_WIDTH, h = bench::FRAME_HEIGHT;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                    : nullptr;
    if (!texture) return 1;
    bench::useFontSet();
    cairo_surface_t* frame = bench::drawFirstFrame(argc > 1 ? argv[1] : ".");
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(frame),
                      cairo_image_surface_get_stride(frame));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    cairo_surface_destroy(frame);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
