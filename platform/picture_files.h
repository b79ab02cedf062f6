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

// Draws with Cairo (the argument is a cairo_t*) on a transparent picture.
Picture drawPicture(int width, int height, const std::function<void(void* cairo)>& draw);

// ".png", ".jpg"/".jpeg" (quality 90, no alpha) or ".gif" (a fixed 6x6x6 colour cube, fully
// transparent pixels kept transparent). False when the file cannot be written.
[[nodiscard]] bool writePicture(const std::string& path, const Picture& picture);

} // namespace platform
