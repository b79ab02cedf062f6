// The stage's bottom layers kept between frames: the first children of the root that have not
// changed for two frames (a screen under a translucent overlay, the overlay, a window's panel)
// are drawn once into a surface of their own, which a frame copies where it draws again,
// drawing only the children above them. A copy of what the same drawing made is the same
// pixels, so frames stay byte for byte what a whole redraw draws.
//
//   layers.changed(topLevelChild, frame);            // on every change under the root
//   const std::size_t kept = layers.prepare(root, frame, w, h, big, drawBottom);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace platform {

class DisplayObject;
class Group;

namespace detail {

class KeptLayers {
public:
    // Draws the root's first `count` children into a cleared surface (a cairo_t*).
    using DrawBottom = std::function<void(void* cairo, std::size_t count)>;

    KeptLayers() = default;
    ~KeptLayers();
    KeptLayers(const KeptLayers&) = delete;
    KeptLayers& operator=(const KeptLayers&) = delete;

    // A child of the root, or something inside it, changed in frame `frame`.
    void changed(const DisplayObject* top, std::uint64_t frame);
    // Before frame `frame` is drawn: how many of the root's first children the kept surface
    // holds (0: draw them all). A kept surface that is no longer right is dropped; a new one
    // is drawn only when `worthIt` (a frame that draws much of the screen).
    std::size_t prepare(const Group& root, std::uint64_t frame, int width, int height, bool worthIt,
                        const DrawBottom& draw);
    // The kept surface (a cairo_surface_t*), or null.
    void* surface() const { return _surface; }
    void drop();

private:
    struct RootState {
        double x = 0, y = 0, xScale = 1, yScale = 1, alpha = 1;
        bool visible = true;
        bool operator==(const RootState&) const = default;
    };
    static RootState stateOf(const Group& root);
    std::uint64_t lastChange(const DisplayObject* o) const;

    std::unordered_map<const DisplayObject*, std::uint64_t> _changes;
    void* _surface = nullptr;
    int _width = 0, _height = 0;
    std::uint64_t _drawnAt = 0;
    std::vector<const DisplayObject*> _kept;
    RootState _root;
};

} // namespace detail
} // namespace platform
