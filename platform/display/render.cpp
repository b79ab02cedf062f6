// Drawing of the display tree with Cairo. Each object draws itself in its local box; the
// group applies every child's position, scale and reference point, and multiplies alpha down.
#include "platform/display/display_detail.h"
#include "platform/display/picture_files.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace detail {

void setColor(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * alpha);
}

void drawPlaceholder(cairo_t* cr, double w, double h, double alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_rgba(cr, 1, 0, 1, 0.35 * alpha);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 0, 1, alpha);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, h);
    cairo_move_to(cr, w, 0);
    cairo_line_to(cr, 0, h);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace detail

namespace {

// Groups with at least this many children find the ones to draw through their index.
constexpr std::size_t INDEXED_CHILDREN = 32;

std::uint64_t considered = 0;

// Maps local units to the units the clip is in: u = scale * l + offset, per axis.
struct Frame {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    Bounds map(const Bounds& b) const {
        if (b.isNone()) return b;
        const double x0 = sx * b.xMin + tx, x1 = sx * b.xMax + tx;
        const double y0 = sy * b.yMin + ty, y1 = sy * b.yMax + ty;
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    Bounds unmap(const Bounds& b) const {
        const double x0 = (b.xMin - tx) / sx, x1 = (b.xMax - tx) / sx;
        const double y0 = (b.yMin - ty) / sy, y1 = (b.yMax - ty) / sy;
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
};

Bounds intersect(const Bounds& a, const Bounds& b) {
    const Bounds i{std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
                   std::min(a.yMax, b.yMax)};
    return i.isNone() ? Bounds::none() : i;
}

void drawGroup(cairo_t* cr, const Group& g, double alpha, const Frame& frame, const Bounds& clip);
bool drawPicture(cairo_t* cr, const Group& g, double alpha);

// Draws o unless its ink lies wholly outside clip; parent maps o's parent's units to clip's.
void drawChild(cairo_t* cr, const DisplayObject& o, double alpha, const Frame& parent,
               const Bounds& clip) {
    ++considered;
    if (!o.isVisible() || o.alpha() <= 0 || o.xScale() == 0 || o.yScale() == 0) return;
    double ax, ay;
    o._anchor(ax, ay);
    // Local to parent is p = x + scale * (l - anchor).
    const Frame local{parent.sx * o.xScale(), parent.sy * o.yScale(),
                      parent.sx * (o.x() - o.xScale() * ax) + parent.tx,
                      parent.sy * (o.y() - o.yScale() * ay) + parent.ty};
    if (!local.map(o._inkBox()).meets(clip)) return;
    cairo_save(cr);
    cairo_translate(cr, o.x(), o.y());
    if (o.xScale() != 1 || o.yScale() != 1) cairo_scale(cr, o.xScale(), o.yScale());
    if (ax != 0 || ay != 0) cairo_translate(cr, -ax, -ay);
    if (const Group* g = o._asGroup()) {
        if (!g->cachedPicture() || !drawPicture(cr, *g, alpha * o.alpha()))
            drawGroup(cr, *g, alpha * o.alpha(), local, clip);
    } else
        o._drawSelf(cr, alpha * o.alpha());
    cairo_restore(cr);
}

void drawChildren(cairo_t* cr, const Group& g, double alpha, const Frame& frame,
                  const Bounds& clip) {
    const auto& kids = g.children();
    if (kids.size() < INDEXED_CHILDREN) {
        for (const auto& c : kids)
            drawChild(cr, *c, alpha, frame, clip);
        return;
    }
    // A long list: only the rows that meet the clip are looked at.
    std::vector<std::size_t> meeting;
    g._childrenMeeting(frame.unmap(clip), meeting);
    for (std::size_t i : meeting)
        drawChild(cr, *kids[i], alpha, frame, clip);
}

void drawGroup(cairo_t* cr, const Group& g, double alpha, const Frame& frame, const Bounds& clip) {
    cairo_surface_t* luma = g._maskBitmap() ? detail::luminanceMask(*g._maskBitmap()) : nullptr;
    if (!luma) {
        drawChildren(cr, g, alpha, frame, clip);
        if (g._maskBad() || g._maskBitmap()) {
            const Bounds b = g._localBox();
            cairo_save(cr);
            cairo_rectangle(cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
            cairo_set_source_rgba(cr, 1, 0, 1, alpha);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
        return;
    }
    const Bounds m = g._maskRect();
    // Nothing outside the mask's rectangle shows: draw only there, and only what meets it.
    const Bounds inside = intersect(clip, frame.map(m));
    if (inside.isNone()) return;
    cairo_save(cr);
    cairo_rectangle(cr, m.xMin, m.yMin, m.xMax - m.xMin, m.yMax - m.yMin);
    cairo_clip(cr);
    cairo_push_group(cr);
    drawChildren(cr, g, alpha, frame, inside);
    cairo_pop_group_to_source(cr);
    cairo_translate(cr, m.xMin, m.yMin);
    cairo_scale(cr, (m.xMax - m.xMin) / cairo_image_surface_get_width(luma),
                (m.yMax - m.yMin) / cairo_image_surface_get_height(luma));
    cairo_mask_surface(cr, luma, 0, 0);
    cairo_restore(cr);
}

// Composites g's kept picture (drawn first when it is not kept) with g's local origin at the
// nearest whole device pixel; false when g is to be drawn straight. The picture holds all of
// g's ink, so it serves wherever g moves; drawn at a whole-pixel origin, its pixels are the
// same whether it was kept or drawn in this frame.
bool drawPicture(cairo_t* cr, const Group& g, double alpha) {
    if (g._maskBitmap() || g._maskBad()) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0) return false;
    const Bounds ink = g._inkBox();
    if (ink.isNone()) return true;
    const double x0 = std::floor(std::min(m.xx * ink.xMin, m.xx * ink.xMax)) - 1;
    const double y0 = std::floor(std::min(m.yy * ink.yMin, m.yy * ink.yMax)) - 1;
    const double w = std::ceil(std::max(m.xx * ink.xMin, m.xx * ink.xMax)) + 1 - x0;
    const double h = std::ceil(std::max(m.yy * ink.yMin, m.yy * ink.yMax)) + 1 - y0;
    // Beyond any screen, or too large to keep: drawn straight, culled as always.
    if (!(w * h <= Group::MAX_PICTURE_PIXELS) || std::abs(x0) > 1e7 || std::abs(y0) > 1e7)
        return false;
    auto& pic = g._picture;
    if (!pic || pic->xScale != m.xx || pic->yScale != m.yy || pic->alpha != alpha) {
        pic = std::make_unique<detail::GroupPicture>();
        pic->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
        pic->xScale = m.xx;
        pic->yScale = m.yy;
        pic->alpha = alpha;
        pic->x = int(x0);
        pic->y = int(y0);
        cairo_t* pc = cairo_create(pic->surface);
        cairo_translate(pc, -x0, -y0);
        cairo_scale(pc, m.xx, m.yy);
        drawChildren(pc, g, alpha, Frame{m.xx, m.yy, -x0, -y0}, Bounds{0, 0, w, h});
        cairo_destroy(pc);
        cairo_surface_flush(pic->surface);
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, pic->surface, std::round(m.x0) + pic->x,
                             std::round(m.y0) + pic->y);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

constexpr double UNBOUNDED = 1e300;

std::uint64_t picturesKept = 0;

} // namespace

detail::GroupPicture::GroupPicture() {
    ++picturesKept;
}

detail::GroupPicture::~GroupPicture() {
    if (surface) cairo_surface_destroy(surface);
    --picturesKept;
}

std::uint64_t detail::GroupPicture::kept() {
    return picturesKept;
}

std::uint64_t detail::objectsConsidered() {
    return considered;
}

void detail::drawObject(cairo_t* cr, const DisplayObject& o, double alpha, const Bounds& clip) {
    drawChild(cr, o, alpha, Frame{}, clip);
}

void detail::drawChildRange(cairo_t* cr, const Group& g, std::size_t from, std::size_t to,
                            const Bounds& clip) {
    // As drawChild draws the group, children past the range left out.
    if (!g.isVisible() || g.alpha() <= 0 || g.xScale() == 0 || g.yScale() == 0) return;
    double ax, ay;
    g._anchor(ax, ay);
    const Frame local{g.xScale(), g.yScale(), g.x() - g.xScale() * ax, g.y() - g.yScale() * ay};
    if (!local.map(g._inkBox()).meets(clip)) return;
    cairo_save(cr);
    cairo_translate(cr, g.x(), g.y());
    if (g.xScale() != 1 || g.yScale() != 1) cairo_scale(cr, g.xScale(), g.yScale());
    if (ax != 0 || ay != 0) cairo_translate(cr, -ax, -ay);
    const auto& kids = g.children();
    for (std::size_t i = from; i < std::min(to, kids.size()); ++i)
        drawChild(cr, *kids[i], g.alpha(), local, clip);
    cairo_restore(cr);
}

void Group::_drawSelf(void* cairo, double alpha) const {
    drawGroup(static_cast<cairo_t*>(cairo), *this, alpha, Frame{},
              {-UNBOUNDED, -UNBOUNDED, UNBOUNDED, UNBOUNDED});
}

// The index of a long list of children.

detail::ChildIndex::ChildIndex(const std::vector<std::shared_ptr<DisplayObject>>& children) {
    std::vector<std::pair<Bounds, std::size_t>> entries;
    entries.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Bounds b = children[i]->_boxToParent(children[i]->_inkBox());
        if (!b.isNone()) entries.emplace_back(b, i);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first.yMin < b.first.yMin; });
    size = 1;
    while (size < entries.size())
        size *= 2;
    order.reserve(entries.size());
    ink.reserve(entries.size());
    for (const auto& [b, i] : entries) {
        ink.push_back(b);
        order.push_back(i);
    }
    maxBottom.assign(2 * size, -UNBOUNDED);
    for (std::size_t i = 0; i < ink.size(); ++i)
        maxBottom[size + i] = ink[i].yMax;
    for (std::size_t n = size - 1; n >= 1; --n)
        maxBottom[n] = std::max(maxBottom[2 * n], maxBottom[2 * n + 1]);
}

void detail::ChildIndex::meeting(const Bounds& box, std::vector<std::size_t>& out) const {
    // Entries with a top at or above the box's bottom; of those, the subtrees whose lowest
    // bottom reaches the box's top.
    const auto end =
        std::size_t(std::upper_bound(ink.begin(), ink.end(), box.yMax,
                                     [](double y, const Bounds& b) { return y < b.yMin; }) -
                    ink.begin());
    if (end == 0) return;
    std::vector<std::size_t> stack{1};
    std::vector<std::size_t> lo{0}, hi{size};
    while (!stack.empty()) {
        const std::size_t n = stack.back(), a = lo.back(), b = hi.back();
        stack.pop_back();
        lo.pop_back();
        hi.pop_back();
        if (a >= end || maxBottom[n] < box.yMin) continue;
        if (n >= size) {
            if (ink[a].meets(box)) out.push_back(order[a]);
            continue;
        }
        const std::size_t mid = (a + b) / 2;
        stack.push_back(2 * n);
        lo.push_back(a);
        hi.push_back(mid);
        stack.push_back(2 * n + 1);
        lo.push_back(mid);
        hi.push_back(b);
    }
    std::sort(out.begin(), out.end()); // drawing order
}

void Image::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    cairo_surface_t* pixels = _bits ? _bits->pixels() : nullptr;
    if (!pixels) {
        detail::drawPlaceholder(cr, _width, _height, alpha);
        return;
    }
    // Drawn from the decoded size, which a damaged file may not share with its header.
    const int pixelsW = cairo_image_surface_get_width(pixels);
    const int pixelsH = cairo_image_surface_get_height(pixels);
    cairo_save(cr);
    if (_sheet) {
        const SheetFrame& f = _sheet->options().frames[std::size_t(_frame - 1)];
        const double fullW = f.sourceWidth.value_or(f.width);
        const double fullH = f.sourceHeight.value_or(f.height);
        const double contentW = _sheet->options().sheetContentWidth;
        const double contentH = _sheet->options().sheetContentHeight;
        const double px = contentW > 0 ? pixelsW / contentW : 1.0;
        const double py = contentH > 0 ? pixelsH / contentH : 1.0;
        if (fullW > 0 && fullH > 0) cairo_scale(cr, _width / fullW, _height / fullH);
        // The trimmed rectangle sits at sourceX/sourceY inside the untrimmed picture.
        cairo_translate(cr, f.sourceX.value_or(0), f.sourceY.value_or(0));
        cairo_rectangle(cr, 0, 0, f.width, f.height);
        cairo_clip(cr);
        cairo_scale(cr, 1 / px, 1 / py);
        cairo_set_source_surface(cr, pixels, -f.x * px, -f.y * py);
    } else {
        cairo_rectangle(cr, 0, 0, _width, _height);
        cairo_clip(cr);
        cairo_scale(cr, _width / pixelsW, _height / pixelsH);
        cairo_set_source_surface(cr, pixels, 0, 0);
    }
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void Rect::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    const double w = _width, h = _height;
    const double r = std::min({_radius, w / 2, h / 2});
    cairo_new_path(cr);
    if (r > 0) {
        addRoundedRect(cr, 0, 0, w, h, r);
    } else {
        cairo_rectangle(cr, 0, 0, w, h);
    }
    if (_fill.a > 0) {
        detail::setColor(cr, _fill, alpha);
        if (_strokeWidth > 0)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (_strokeWidth > 0 && _stroke.a > 0) {
        detail::setColor(cr, _stroke, alpha);
        cairo_set_line_width(cr, _strokeWidth);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
}

void Text::_drawSelf(void* cairo, double alpha) const {
    auto* cr = static_cast<cairo_t*>(cairo);
    const detail::TextLayout& t = layout();
    detail::setColor(cr, _color, alpha);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, t.layout);
    if (t.fallback) {
        // A font that did not resolve is drawn in the fallback, underlined in magenta.
        cairo_set_source_rgba(cr, 1, 0, 1, alpha);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, 0, height() - 0.5);
        cairo_line_to(cr, width(), height() - 0.5);
        cairo_stroke(cr);
    }
}

} // namespace platform
