// The baseline of bench/startup-compare's headless run: a plain Cairo, Pango and giflib
// program that draws the speedometer's first frame (first_frame_drawing.h) into an image and
// exits; with OUT.png it writes the frame there, to be set beside the speedometer's screenshot.
// Usage: first_frame_baseline ASSET_DIR [OUT.png]
#include "first_frame_drawing.h"

int main(int argc, char** argv) {
    bench::useFontSet();
    cairo_surface_t* frame = bench::drawFirstFrame(argc > 1 ? argv[1] : ".");
    bool ok = cairo_surface_status(frame) == CAIRO_STATUS_SUCCESS;
    if (ok && argc > 2) ok = cairo_surface_write_to_png(frame, argv[2]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(frame);
    return ok ? 0 : 1;
}
