// The pixels a frame draws again: a short list of rectangles, clipped to the screen, merged
// as they are added when merging costs little, and the whole screen once that is cheaper
// than clipping to many pieces.
//
//   platform::DamageRegion region(640, 1136);
//   region.addContent({10, 20, 60, 40}, 2);   // content units at pixel scale 2
//   for (const platform::PixelRect& r : region.rects()) clipTo(r);
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

struct Bounds;

// A rectangle of screen pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    long long area() const { return static_cast<long long>(width) * height; }
};

class DamageRegion {
public:
    // More rectangles than this become the one around them all.
    static constexpr std::size_t MAX_RECTS = 12;

    DamageRegion(int screenWidth = 0, int screenHeight = 0) : _w(screenWidth), _h(screenHeight) {}

    void setScreen(int width, int height);
    void setWhole() { _whole = true; }
    bool whole() const { return _whole; }
    bool empty() const { return !_whole && _rects.empty(); }
    void clear();
    // Adds the pixels a box of content units touches at this pixel scale, with one pixel
    // around them for the antialiased edges.
    void addContent(const Bounds& box, double pixelScale);
    void add(PixelRect r);
    void add(const DamageRegion& other);
    // The rectangles (the whole screen as one when whole); they may overlap.
    std::vector<PixelRect> rects() const;
    // The rectangle around all of them.
    PixelRect extent() const;

private:
    int _w, _h;
    bool _whole = false;
    std::vector<PixelRect> _rects;
};

} // namespace platform
