/*
 * Collects the screen pixels to draw again as a short list of rectangles. addContent() turns
 * content units into pixels and hands them to add(), which clips, merges and stores. Once _whole
 * is set the list no longer matters and additions are ignored until clear().
 */
#include "platform/display/damage_region.h"

#include "platform/display/display.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

PixelRect around(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width);
    const int y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Strict comparisons: 0 to 10 and 10 to 20 only touch and do not overlap.
bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

} // namespace

void DamageRegion::setScreen(int width, int height) {
    if (width == _w && height == _h) return;
    _w = width;
    _h = height;
    _whole = true;
}

void DamageRegion::clear() {
    _whole = false;
    _rects.clear();
}

void DamageRegion::addContent(const Bounds& box, double pixelScale) {
    if (_whole || box.isNone()) return;
    // Far outside the screen (a row scrolled a long way off) clips to nothing below.
    auto px = [&](double v, bool up) {
        // At scale 2, a span from 10 to 60 becomes 19 to 121. Clamping comes before the conversion
        // because a double too large for int has no defined result.
        const double p = up ? std::ceil(v * pixelScale) + 1 : std::floor(v * pixelScale) - 1;
        return static_cast<int>(std::clamp(p, -1.0, double(std::max(_w, _h)) + 1));
    };
    const int x0 = px(box.xMin, false), y0 = px(box.yMin, false);
    add({x0, y0, px(box.xMax, true) - x0, px(box.yMax, true) - y0});
}

void DamageRegion::add(PixelRect r) {
    if (_whole) return;
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, _w), y1 = std::min(r.y + r.height, _h);
    if (x1 <= x0 || y1 <= y0) return;
    r = {x0, y0, x1 - x0, y1 - y0};
    // Pieces that overlap, or whose joint box is hardly larger than both, become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = _rects.begin(); it != _rects.end(); ++it) {
            const PixelRect joint = around(r, *it);
            if (overlap(r, *it) || joint.area() * 4 <= (r.area() + it->area()) * 5) {
                r = joint;
                _rects.erase(it);
                merged = true;
                break;
            }
        }
    }
    _rects.push_back(r);
    if (_rects.size() > MAX_RECTS) {
        PixelRect all = _rects.front();
        for (const auto& e : _rects)
            all = around(all, e);
        _rects.assign(1, all);
    }
    if (_rects.size() == 1 && _rects.front().area() == static_cast<long long>(_w) * _h)
        _whole = true;
}

void DamageRegion::add(const DamageRegion& other) {
    if (other._whole) {
        _whole = true;
        return;
    }
    // Goes through add(), so the pieces are clipped to this region's own screen and merged with
    // what it holds.
    for (const auto& r : other._rects)
        add(r);
}

std::vector<PixelRect> DamageRegion::rects() const {
    if (_whole) return {PixelRect{0, 0, _w, _h}};
    return _rects;
}

PixelRect DamageRegion::extent() const {
    if (_whole || _rects.empty()) return _whole ? PixelRect{0, 0, _w, _h} : PixelRect{};
    PixelRect all = _rects.front();
    for (const auto& e : _rects)
        all = around(all, e);
    return all;
}

} // namespace platform
