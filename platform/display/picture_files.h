// Writes pictures as PNG, JPEG or GIF files (chosen by the file name's extension), so that
// artwork, test fixtures and demo pictures can be drawn by code and made reproducibly.
//
//   platform::Picture p = platform::drawPicture(64, 64, [](void* cr) { /* Cairo calls */ });
//   if (!platform::writePicture("out/button1.gif", p)) { ... }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Pixels as 0xAARRGGBB, not premultiplied, row after row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// A colour for code that draws artwork: red, green and blue from 0 to 1 (hexColour takes the
// 0xRRGGBB form) and an opacity from 0 to 1, set as a cairo_t*'s source by setSourceColour.
struct InkColour {
    double r = 0, g = 0, b = 0, a = 1;
};
InkColour hexColour(unsigned rgb, double alpha = 1);
void setSourceColour(void* cairo, InkColour colour);

// Adds a rectangle with corners rounded by r to the current path of a cairo_t* (as a new
// sub-path, so several can be filled at once). r must not exceed half the width or height.
void addRoundedRect(void* cairo, double x, double y, double width, double height, double r);

// Draws with Cairo (the argument is a cairo_t*) on a transparent picture.
Picture drawPicture(int width, int height, const std::function<void(void* cairo)>& draw);

struct PictureFileOptions {
    int jpegQuality = 90;
    // GIF keeps one transparent index and no partial alpha: pixels below half opacity become
    // transparent, and edges are blended onto this colour (0xRRGGBB), the colour behind them.
    std::uint32_t gifMatte = 0x000000;
};

// ".png", ".jpg"/".jpeg" (no alpha) or ".gif" (89a, a palette of up to 255 colours fitted to
// the picture, plus the transparent index). The file is written beside its place and renamed,
// so a reader never sees half of it. False when it cannot be written.
[[nodiscard]] bool writePicture(const std::string& path, const Picture& picture,
                                const PictureFileOptions& options = {});

} // namespace platform
