// The overlay kept between frames: what the native UI draws over the tree (alerts with their
// shade, text fields) is drawn once into a transparent surface of the screen's size, which
// every frame composites over what it drew, the whole screen and a damaged part alike. So a
// part drawn again is byte for byte the whole redraw; beside the overlay drawn straight over
// the tree, its antialiased edges round differently, by at most one level per channel.
//
//   void* top = kept.picture(w, h, [&](void* cr) { overlay.drawOverlay(cr, stage); });
//   kept.drop();   // what the overlay shows changed
#pragma once

#include <functional>

namespace platform::detail {

class KeptOverlay {
public:
    // Draws the overlay in device pixels into a cleared surface (a cairo_t*).
    using Draw = std::function<void(void* cairo)>;

    KeptOverlay() = default;
    ~KeptOverlay();
    KeptOverlay(const KeptOverlay&) = delete;
    KeptOverlay& operator=(const KeptOverlay&) = delete;

    // The overlay's picture (a cairo_surface_t*) at this size, drawn when it is not kept.
    void* picture(int width, int height, const Draw& draw);
    // The next picture is drawn anew; the surface is kept for it.
    void drop() { _drawn = false; }

private:
    void* _surface = nullptr;
    bool _drawn = false;
};

} // namespace platform::detail
