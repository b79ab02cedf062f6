// Writers of the artwork generator: a Cairo image surface as PNG, baseline JPEG (libjpeg) or
// GIF (giflib, one frame, pixels below half opacity transparent, edges blended onto a matte).
// Each writes beside the target and renames, so a reader never sees half a file.
//
//   artwork::writeGif(surface, "assets/button1.gif", {0x15, 0x17, 0x1b});
#pragma once

#include <cairo.h>

#include <string>

namespace artwork {

struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
};

bool writePng(cairo_surface_t* surface, const std::string& path);
bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality);
bool writeGif(cairo_surface_t* surface, const std::string& path, Rgb matte);

} // namespace artwork
