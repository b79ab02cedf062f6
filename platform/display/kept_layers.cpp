#include "platform/display/kept_layers.h"

#include "platform/display/display_detail.h"

namespace platform::detail {

KeptLayers::~KeptLayers() {
    drop();
}

void KeptLayers::drop() {
    if (_surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(_surface));
    _surface = nullptr;
    _kept.clear();
}

void KeptLayers::changed(const DisplayObject* top, std::uint64_t frame) {
    _changes[top] = frame;
    // Entries of objects long gone would pile up on a busy stage: the old ones go.
    if (_changes.size() > 4096)
        std::erase_if(_changes, [frame](const auto& e) { return e.second + 2 < frame; });
}

std::uint64_t KeptLayers::lastChange(const DisplayObject* o) const {
    auto it = _changes.find(o);
    return it == _changes.end() ? 0 : it->second;
}

KeptLayers::RootState KeptLayers::stateOf(const Group& root) {
    return {root.x(), root.y(), root.xScale(), root.yScale(), root.alpha(), root.isVisible()};
}

std::size_t KeptLayers::prepare(const Group& root, std::uint64_t frame, int width, int height,
                                bool worthIt, const DrawBottom& draw) {
    const auto& kids = root.children();
    if (root.hasMask() || root.maskFile().size()) {
        drop();
        return 0;
    }
    // What is kept is right while its children are still the first ones, unchanged since.
    bool valid = _surface && width == _width && height == _height && stateOf(root) == _root &&
                 _kept.size() <= kids.size();
    for (std::size_t i = 0; valid && i < _kept.size(); ++i)
        valid = kids[i].get() == _kept[i] && lastChange(_kept[i]) <= _drawnAt;
    if (!valid) drop();
    // The children unchanged in this frame and the one before it.
    std::size_t stable = 0;
    while (stable < kids.size() && lastChange(kids[stable].get()) + 2 <= frame)
        ++stable;
    if (valid && _kept.size() >= stable) return _kept.size();
    if (!worthIt || stable == 0) return valid ? _kept.size() : 0;
    drop();
    auto* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    draw(cr, stable);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    _surface = s;
    _width = width;
    _height = height;
    _drawnAt = frame;
    _root = stateOf(root);
    for (std::size_t i = 0; i < stable; ++i)
        _kept.push_back(kids[i].get());
    return stable;
}

} // namespace platform::detail
