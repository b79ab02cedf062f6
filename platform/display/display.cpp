/*
 * Keeps a tree of shapes, pictures and texts, maps points between a child's and its parent's
 * coordinates, and tells the stage which parts to draw again. A setter that alters the look first
 * calls willChange(), then writes the field, then calls geometryChanged() if a size, place or ink
 * box may differ, and ends with invalidate(). Groups keep the boxes of their children until such a
 * change marks them stale, so bounds are worked out again only when next asked for. The factories
 * and moves within the tree pass through Group::adopt(), which sets the parent and hands on the
 * stage link.
 */
#include "platform/display/display.h"

#include "platform/base/log.h"
#include "platform/display/display_detail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {

void fractions(ReferencePoint p, double& fx, double& fy) {
    const int i = static_cast<int>(p);
    fx = (i % 3) * 0.5;
    fy = (i / 3) * 0.5;
}

// Read in both directions by the two functions below; a phase without an entry here prints as "?"
// and cannot be found by name.
constexpr std::pair<TouchPhase, const char*> PHASE_NAMES[] = {
    {TouchPhase::Began, "began"},
    {TouchPhase::Moved, "moved"},
    {TouchPhase::Ended, "ended"},
    {TouchPhase::Cancelled, "cancelled"},
};

} // namespace

const char* touchPhaseName(TouchPhase phase) {
    for (const auto& [p, name] : PHASE_NAMES)
        if (p == phase) return name;
    return "?";
}

// The match is exact, case included; an unknown name gives nullopt rather than a default phase.
std::optional<TouchPhase> touchPhaseNamed(std::string_view name) {
    for (const auto& [p, n] : PHASE_NAMES)
        if (name == n) return p;
    return std::nullopt;
}

// The limits are inverted infinities, so a min/max union with this box leaves the other box as it
// was, and meets() is false for every finite box.
Bounds Bounds::none() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, -inf, -inf};
}

DisplayObject::DisplayObject(std::shared_ptr<detail::StageLink> link) : _link(std::move(link)) {}

DisplayObject::~DisplayObject() = default;

// Null both without a link and when the link no longer names a stage, so callers test the result
// before using it.
Stage* DisplayObject::stage() const {
    return _link ? _link->stage : nullptr;
}

// Has to run while the old state is still in the fields and the object is still under its parent:
// afterwards the area it used to cover can no longer be worked out.
void DisplayObject::willChange() const {
    dropPicturesAbove();
    if (_link && _link->stage) _link->stage->_damageShown(*this);
}

void DisplayObject::invalidate() const {
    dropPicturesAbove();
    if (_link && _link->stage) _link->stage->_damageLater(*this);
}

// Starts at the parent, not at the object itself. A group that only moves therefore keeps its own
// picture, while the pictures of the groups holding it are dropped.
void DisplayObject::dropPicturesAbove() const {
    // Most stages keep no picture at all: no walk up the tree then.
    if (detail::GroupPicture::kept() == 0) return;
    for (const Group* g = _parent; g; g = g->_parent)
        g->_picture.reset();
}

// The object's own local box does not depend on its position or scale, so only the groups above
// have to forget what they kept.
void DisplayObject::geometryChanged() const {
    if (_parent) _parent->_boundsChanged();
}

// The pattern for the other setters: an equal value costs nothing, and the parents' boxes are
// marked stale before invalidate(), so bounds read from then on are the new ones.
void DisplayObject::setX(double v) {
    if (_x == v) return;
    willChange();
    _x = v;
    geometryChanged();
    invalidate();
}
void DisplayObject::setY(double v) {
    if (_y == v) return;
    willChange();
    _y = v;
    geometryChanged();
    invalidate();
}
void DisplayObject::setPosition(double x, double y) {
    setX(x);
    setY(y);
}
void DisplayObject::setAlpha(double v) {
    // NaN becomes 0 first, because clamp would let it through and it would never compare equal to
    // the stored value. Clamping before the comparison makes setAlpha(2) on an opaque object a
    // no-op.
    v = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    if (_alpha == v) return;
    willChange();
    _alpha = v;
    invalidate();
}
void DisplayObject::setXScale(double v) {
    if (_xScale == v) return;
    willChange();
    _xScale = v;
    geometryChanged();
    invalidate();
}
void DisplayObject::setYScale(double v) {
    if (_yScale == v) return;
    willChange();
    _yScale = v;
    geometryChanged();
    invalidate();
}
void DisplayObject::setScale(double sx, double sy) {
    setXScale(sx);
    setYScale(sy);
}
// No geometryChanged() here: a hidden child still counts in its group's box, since keepBounds()
// does not look at visibility or alpha.
void DisplayObject::setIsVisible(bool v) {
    if (_isVisible == v) return;
    willChange();
    _isVisible = v;
    invalidate();
}

Bounds DisplayObject::_localBox() const {
    return {0, 0, width(), height()};
}

// An unpinned anchor follows the size. A text with a BottomRight reference point that grows from
// 60 to 80 wide moves its anchor from 60 to 80, so its right edge stays at x and it grows to the
// left.
void DisplayObject::_anchor(double& ax, double& ay) const {
    if (_pinnedAnchor) {
        ax = _pinX;
        ay = _pinY;
        return;
    }
    const Bounds b = _localBox();
    double fx, fy;
    fractions(_ref, fx, fy);
    ax = b.xMin + fx * (b.xMax - b.xMin);
    ay = b.yMin + fy * (b.yMax - b.yMin);
}

// Scales about the anchor, then puts the anchor at x/y. With x 200, scale 2 and a centre anchor at
// 50, local 0 maps to 200 + 2 * (0 - 50) = 100.
void DisplayObject::_toParent(double& px, double& py) const {
    double ax, ay;
    _anchor(ax, ay);
    px = _x + _xScale * (px - ax);
    py = _y + _yScale * (py - ay);
}

// The inverse of _toParent(). At scale 0 the whole axis falls on one point and cannot be undone,
// so the anchor is returned instead of dividing by zero.
void DisplayObject::_fromParent(double& px, double& py) const {
    double ax, ay;
    _anchor(ax, ay);
    px = _xScale != 0 ? ax + (px - _x) / _xScale : ax;
    py = _yScale != 0 ? ay + (py - _y) / _yScale : ay;
}

void DisplayObject::setReferencePoint(ReferencePoint p) {
    const Bounds b = _localBox();
    double fx, fy;
    fractions(p, fx, fy);
    const double nx = b.xMin + fx * (b.xMax - b.xMin);
    const double ny = b.yMin + fy * (b.yMax - b.yMin);
    // The new anchor's place under the current transform becomes x/y: nothing moves.
    double px = nx, py = ny;
    // Must run before _ref and the pin change, because _toParent() still needs the old anchor. An
    // object 100 wide, centred at x 200, switched to TopLeft gets 200 + (0 - 50) = 150.
    _toParent(px, py);
    _ref = p;
    if (_pinnedAnchor) {
        _pinX = nx;
        _pinY = ny;
    }
    _x = px;
    _y = py;
    geometryChanged();
}

Bounds DisplayObject::_boxToParent(const Bounds& b) const {
    // An empty box has to leave early: sorting its infinite corners below would turn "nothing"
    // into a box that covers everything.
    if (b.isNone()) return b;
    double x0 = b.xMin, y0 = b.yMin, x1 = b.xMax, y1 = b.yMax;
    _toParent(x0, y0);
    _toParent(x1, y1);
    // A negative scale flips the box.
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// Carries the corners through the object's own transform and then each ancestor's, up to the
// topmost one. For an object off the stage the result is therefore relative to the top of its
// detached tree.
Bounds DisplayObject::contentBounds() const {
    const Bounds b = _localBox();
    double xs[4] = {b.xMin, b.xMax, b.xMin, b.xMax};
    double ys[4] = {b.yMin, b.yMin, b.yMax, b.yMax};
    for (const DisplayObject* o = this; o; o = o->_parent)
        for (int i = 0; i < 4; ++i)
            o->_toParent(xs[i], ys[i]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
}

void DisplayObject::removeSelf() {
    Group* p = _parent;
    // This return is what makes a second call harmless.
    if (!p) return;
    auto keep = shared_from_this(); // the parent's reference may be the last one
    // Comes before the erase, while the parent chain that places the object on screen is still
    // there.
    willChange();
    auto& kids = p->_children;
    kids.erase(
        std::remove_if(kids.begin(), kids.end(), [this](const auto& c) { return c.get() == this; }),
        kids.end());
    _parent = nullptr;
    // Called on the saved pointer, because geometryChanged() would find no parent any more and
    // leave the old group's box stale.
    p->_boundsChanged();
}

void DisplayObject::toFront() {
    if (!_parent) return;
    auto keep = shared_from_this();
    // The size is counted with this object still in the list, so it is one too many once adopt()
    // has taken it out; adopt() clamps it.
    _parent->adopt(keep, _parent->_children.size());
}

void DisplayObject::toBack() {
    if (!_parent) return;
    auto keep = shared_from_this();
    _parent->adopt(keep, 0);
}

// Having a stage is not enough, since a removed object keeps its link; the topmost ancestor has to
// be that stage's root.
bool DisplayObject::isOnStage() const {
    const DisplayObject* o = this;
    while (o->_parent)
        o = o->_parent;
    return stage() && o == &stage()->root();
}

// Group

Group::Group(std::shared_ptr<detail::StageLink> link) : DisplayObject(std::move(link)) {
    // A group's x/y is its origin until a reference point is chosen.
    _pinnedAnchor = true;
    _ref = ReferencePoint::TopLeft;
}

// Children may outlive the group through handles held elsewhere; clearing the raw back pointer
// keeps them from following a destroyed parent.
Group::~Group() {
    for (auto& c : _children)
        c->_parent = nullptr;
}

void Group::setCachedPicture(bool on) {
    if (_cachedPicture == on) return;
    willChange();
    _cachedPicture = on;
    // The group's own picture is dropped by hand, as willChange() and invalidate() only reach the
    // groups above.
    _picture.reset();
    invalidate();
}

// Fills _box and _ink in one pass. Asking a child group for its box makes it keep its own first,
// so a group with kept bounds has only child groups with kept bounds, which _boundsChanged()
// depends on.
void Group::keepBounds() const {
    if (_boundsKept) return;
    bool any = false;
    Bounds box;
    Bounds ink = Bounds::none();
    for (const auto& c : _children) {
        const Bounds b = c->_boxToParent(c->_localBox());
        // The first child starts the box, so a lone child at 50 to 60 does not stretch it back to
        // the origin. Without children the box stays at 0, 0 with no size, while the ink is none.
        if (!any) box = b;
        any = true;
        box = {std::min(box.xMin, b.xMin), std::min(box.yMin, b.yMin), std::max(box.xMax, b.xMax),
               std::max(box.yMax, b.yMax)};
        const Bounds i = c->_boxToParent(c->_inkBox());
        if (!i.isNone())
            ink = {std::min(ink.xMin, i.xMin), std::min(ink.yMin, i.yMin),
                   std::max(ink.xMax, i.xMax), std::max(ink.yMax, i.yMax)};
    }
    _box = box;
    _ink = ink;
    _boundsKept = true;
}

void Group::_boundsChanged() {
    // Kept bounds above a stale group are stale too, so the walk stops at the first one.
    for (Group* g = this; g && g->_boundsKept; g = g->_parent) {
        g->_boundsKept = false;
        g->_index.reset();
    }
}

Bounds Group::_localBox() const {
    keepBounds();
    return _box;
}

// The mask is applied here on each call and is not part of the kept _ink, so changing the mask
// leaves this group's kept bounds valid.
Bounds Group::_inkBox() const {
    keepBounds();
    if (_mask && !_mask->decoded()) {
        // Until the mask is decoded its failure outline (around the box) may show.
        const Bounds b = _box;
        return {std::min(_ink.xMin, b.xMin - 1), std::min(_ink.yMin, b.yMin - 1),
                std::max(_ink.xMax, b.xMax + 1), std::max(_ink.yMax, b.yMax + 1)};
    }
    if (_mask) {
        // Nothing outside the mask shows.
        const Bounds m = _maskRect();
        const Bounds i{std::max(_ink.xMin, m.xMin), std::max(_ink.yMin, m.yMin),
                       std::min(_ink.xMax, m.xMax), std::min(_ink.yMax, m.yMax)};
        // Ink 0 to 10 against a mask 20 to 30 gives the inverted range 20 to 10, which would still
        // pass meets() against 0 to 30; none() does not.
        return i.isNone() ? Bounds::none() : i;
    }
    if (_maskFailed) {
        const Bounds b = _box;
        return {std::min(_ink.xMin, b.xMin - 1), std::min(_ink.yMin, b.yMin - 1),
                std::max(_ink.xMax, b.xMax + 1), std::max(_ink.yMax, b.yMax + 1)};
    }
    return _ink;
}

// The index is built at the first question after a change and dropped by _boundsChanged().
// Whatever out held before is discarded, so a caller can reuse one vector.
void Group::_childrenMeeting(const Bounds& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (!_index) _index = std::make_unique<detail::ChildIndex>(_children);
    _index->meeting(box, out);
}

double Group::width() const {
    const Bounds b = _localBox();
    return b.xMax - b.xMin;
}
double Group::height() const {
    const Bounds b = _localBox();
    return b.yMax - b.yMin;
}

// The one place where a child gains a parent. Null and the group itself are ignored, and an object
// that has a parent leaves it first, so it is never in two lists.
void Group::adopt(const std::shared_ptr<DisplayObject>& obj, std::size_t at) {
    if (!obj || obj.get() == this) return;
    // Inserting an ancestor would close a loop: the upward walks would never end, and the groups
    // would own each other and never be freed.
    for (const Group* g = this; g; g = g->_parent)
        if (g == obj.get()) {
            log("Display: a group cannot be inserted into itself");
            return;
        }
    auto keep = obj;
    if (obj->_parent) {
        obj->willChange();
        auto& kids = obj->_parent->_children;
        auto it = std::find(kids.begin(), kids.end(), obj);
        if (it != kids.end()) {
            kids.erase(it);
        }
        obj->_parent->_boundsChanged();
    }
    // Done after the removal, since moving within the same group shortens the list: with 3
    // children, a request for 3 becomes 2, the last place.
    at = std::min(at, _children.size());
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(at), keep);
    keep->_parent = this;
    if (!keep->_link) keep->_link = _link;
    _boundsChanged();
    keep->invalidate();
}

void Group::insert(const std::shared_ptr<DisplayObject>& obj) {
    adopt(obj, _children.size());
}

// Index 3 becomes slot 2; 0 and negative numbers go to the back, numbers past the end to the top.
// When the object is already in this group, the index counts the list without it.
void Group::insert(int index, const std::shared_ptr<DisplayObject>& obj) {
    adopt(obj, static_cast<std::size_t>(std::max(index, 1) - 1));
}

std::shared_ptr<DisplayObject> Group::child(int index) const {
    if (index < 1 || index > int(_children.size())) return nullptr;
    return _children[std::size_t(index - 1)];
}

// Ends because each removeSelf() shortens the list; taking the last child means no others have to
// shift down.
void Group::removeAll() {
    while (!_children.empty())
        _children.back()->removeSelf();
}

// Inserts on top and hands back the pointer with its own type, which adopt() does not know.
template <class T> std::shared_ptr<T> Group::add(std::shared_ptr<T> obj) {
    adopt(obj, _children.size());
    return obj;
}

std::shared_ptr<Group> Group::newGroup() {
    return add(std::make_shared<Group>(_link));
}

namespace {

// Places obj by its top-left corner, keeping the Center reference point.
template <class T>
std::shared_ptr<T> placeTopLeft(std::shared_ptr<T> obj, double left, double top) {
    // A left of 10 and a width of 85 give x 52.5. This is worked out once, so a text made longer
    // later grows to both sides of that centre.
    obj->setPosition(left + obj->width() / 2, top + obj->height() / 2);
    return obj;
}

} // namespace

// Never returns null: when the stage, the file or the bitmap is missing, the image is still made,
// 64 by 64 units with no bits.
std::shared_ptr<Image> Group::newImage(const std::string& file, double left, double top) {
    std::string path;
    std::shared_ptr<detail::Bitmap> bits;
    double w = 64, h = 64, scale = 1;
    if (Stage* s = stage()) {
        if (auto found = s->pathForImage(file)) {
            path = found->first;
            scale = found->second;
            bits = s->_loadBitmap(path);
        } else {
            log("Image not found: \"" + file + "\"");
        }
    }
    if (bits) {
        // Pixels become content units: a picture 200 pixels wide found at scale 2 is 100 units
        // wide.
        w = bits->width / scale;
        h = bits->height / scale;
    } else {
        // The file may have been found and still not opened; an empty path is how resolvedPath()
        // reports that.
        path.clear();
    }
    return placeTopLeft(add(std::make_shared<Image>(_link, file, path, bits, w, h)), left, top);
}

std::shared_ptr<Image> Group::newImageRect(const std::string& file, double width, double height) {
    auto img = newImage(file);
    img->setSize(width, height);
    // newImage() has moved the centre to half the picture's natural size; this puts it back at 0,
    // 0, so here the centre and not the corner lies at the origin.
    img->setPosition(0, 0);
    return img;
}

std::shared_ptr<Image> Group::newImage(const std::shared_ptr<ImageSheet>& sheet, int frame) {
    // 64 by 64 is the size that stays if _setFrame() finds no such frame.
    auto img = add(std::make_shared<Image>(_link, "", "", nullptr, 64, 64));
    img->_setFrame(sheet, frame);
    return img;
}

std::shared_ptr<Image> Group::newImageRect(const std::shared_ptr<ImageSheet>& sheet, int frame,
                                           double width, double height) {
    auto img = newImage(sheet, frame);
    img->setSize(width, height);
    return img;
}

std::shared_ptr<Rect> Group::newRect(double left, double top, double width, double height) {
    return placeTopLeft(add(std::make_shared<Rect>(_link, width, height, 0.0)), left, top);
}

std::shared_ptr<Rect> Group::newRoundedRect(double left, double top, double width, double height,
                                            double cornerRadius) {
    return placeTopLeft(
        add(std::make_shared<Rect>(_link, width, height, std::max(cornerRadius, 0.0))), left, top);
}

std::shared_ptr<Text> Group::newText(const std::string& text, double left, double top,
                                     const std::string& font, double size) {
    return placeTopLeft(add(std::make_shared<Text>(_link, text, font, size, 0.0, 0.0)), left, top);
}

std::shared_ptr<Text> Group::newText(const std::string& text, double left, double top, double width,
                                     double height, const std::string& font, double size) {
    // A wrap width of 0 means a single line, so a width of 0 or less is raised to 1 to keep the
    // text a wrapped one.
    return placeTopLeft(
        add(std::make_shared<Text>(_link, text, font, size, std::max(width, 1.0), height)), left,
        top);
}

void Group::setMask(const std::string& file) {
    willChange();
    _maskFile = file;
    _mask.reset();
    _maskFailed = false;
    if (Stage* s = stage()) {
        auto found = s->pathForImage(file);
        if (!found) {
            log("Mask not found: \"" + file + "\"");
        } else if (auto bits = s->_loadBitmap(found->first)) {
            // Either side can rule the mask out: 130 by 128 is refused because 130 % 4 is 2.
            if (bits->width % 4 || bits->height % 4) {
                log("Mask \"" + file + "\" is " + std::to_string(bits->width) + " x " +
                    std::to_string(bits->height) +
                    " pixels; its sides must be multiples of 4 (not applied)");
            } else {
                _mask = bits;
                _maskScale = found->second;
            }
        }
    }
    // Catches every way of ending up without a mask: no stage, no file, no bitmap or wrong sides.
    _maskFailed = !_mask;
    geometryChanged();
    invalidate();
}

// The mask's position and scale are left alone and apply to the next mask set.
void Group::clearMask() {
    willChange();
    _mask.reset();
    _maskFailed = false;
    _maskFile.clear();
    geometryChanged();
    invalidate();
}

void Group::setMaskPosition(double x, double y) {
    willChange();
    _maskX = x;
    _maskY = y;
    geometryChanged();
    invalidate();
}

void Group::setMaskScale(double sx, double sy) {
    willChange();
    _maskScaleX = sx;
    _maskScaleY = sy;
    geometryChanged();
    invalidate();
}

// Unlike _inkBox(), this cuts whatever box the caller gives and adds no room for a failure
// outline.
Bounds Group::_showable(const Bounds& box) const {
    if (box.isNone() || !_mask || !_mask->decoded()) return box;
    const Bounds m = _maskRect();
    const Bounds i{std::max(box.xMin, m.xMin), std::max(box.yMin, m.yMin),
                   std::min(box.xMax, m.xMax), std::min(box.yMax, m.yMax)};
    return i.isNone() ? Bounds::none() : i;
}

// A mask 256 pixels wide at 2 pixels per unit and scale 0.5 is 64 units wide; with maskX 10 it
// spans -22 to 42. The absolute value keeps the rectangle in order for a negative scale. Without a
// mask the result is a zero box, not none().
Bounds Group::_maskRect() const {
    if (!_mask) return {};
    const double w = _mask->width / _maskScale * std::abs(_maskScaleX);
    const double h = _mask->height / _maskScale * std::abs(_maskScaleY);
    return {_maskX - w / 2, _maskY - h / 2, _maskX + w / 2, _maskY + h / 2};
}

// Image

Image::Image(std::shared_ptr<detail::StageLink> link, std::string name, std::string path,
             std::shared_ptr<detail::Bitmap> bits, double width, double height)
    : DisplayObject(std::move(link)), _name(std::move(name)), _path(std::move(path)),
      _bits(std::move(bits)), _width(width), _height(height) {}

void Image::setSize(double width, double height) {
    willChange();
    _width = width;
    _height = height;
    geometryChanged();
    invalidate();
}

Bounds Image::_inkBox() const {
    // The placeholder's frame is stroked across the edges.
    return {-1, -1, _width + 1, _height + 1};
}

bool Image::loaded() const {
    return _bits && _bits->pixels();
}

void Image::_setFrame(std::shared_ptr<ImageSheet> sheet, int frame) {
    _sheet = std::move(sheet);
    _frame = frame;
    // Named before the frame is checked, so an image whose frame does not exist still shows which
    // one was asked for.
    _name = (_sheet ? _sheet->file() : std::string("?")) + "#" + std::to_string(frame);
    _bits.reset();
    _path.clear();
    if (!_sheet || frame < 1 || frame > _sheet->frameCount()) {
        log("Image sheet frame " + std::to_string(frame) + " does not exist in \"" +
            (_sheet ? _sheet->file() : std::string()) + "\"");
        // Leaves the size as it was, so the parents' boxes need no update.
        _sheet.reset();
        return;
    }
    // f refers into the sheet, so all reading from it has to come before the _sheet.reset() below,
    // which may free the sheet.
    const SheetFrame& f = _sheet->options().frames[std::size_t(frame - 1)];
    if (!f.name.empty()) _name = f.name;
    // A trimmed frame takes its untrimmed size, so frames cut differently from equal pictures keep
    // equal bounds.
    _width = f.sourceWidth.value_or(f.width);
    _height = f.sourceHeight.value_or(f.height);
    if (_sheet->_bitmap()) {
        _bits = _sheet->_bitmap();
        _path = _sheet->file();
    } else {
        // Without a bitmap the sheet is let go, but the frame's size stays, so the layout is the
        // same as with the picture.
        _sheet.reset();
    }
    geometryChanged();
}

// Rect

Rect::Rect(std::shared_ptr<detail::StageLink> link, double width, double height, double radius)
    : DisplayObject(std::move(link)), _width(width), _height(height), _radius(radius) {}

void Rect::setSize(double width, double height) {
    willChange();
    _width = width;
    _height = height;
    geometryChanged();
    invalidate();
}

// Negative sizes are allowed for: width -50 with a stroke of 4 covers -52 to 2.
Bounds Rect::_inkBox() const {
    const double s = _strokeWidth / 2; // the stroke is centred on the edge
    return {std::min(0.0, _width) - s, std::min(0.0, _height) - s, std::max(0.0, _width) + s,
            std::max(0.0, _height) + s};
}
void Rect::setFillColor(Color c) {
    willChange();
    _fill = c;
    invalidate();
}
void Rect::setStrokeColor(Color c) {
    willChange();
    _stroke = c;
    invalidate();
}
void Rect::setStrokeWidth(double w) {
    willChange();
    _strokeWidth = std::max(w, 0.0);
    // width() does not change, but half the stroke lies outside the edge, so the parents' ink
    // does.
    geometryChanged();
    invalidate();
}

// Text

Text::Text(std::shared_ptr<detail::StageLink> link, std::string text, std::string font, double size,
           double wrapWidth, double fixedHeight)
    : DisplayObject(std::move(link)), _text(std::move(text)), _font(std::move(font)), _size(size),
      _wrapWidth(wrapWidth), _fixedHeight(fixedHeight) {}

// Defined here because the header only declares detail::KeptLayout, and the unique_ptr needs the
// full type to delete it.
Text::~Text() = default;

// The setters do not touch _layout; every field the layout depends on is passed in again on each
// call. A wrapped text passes 0 as its maximum width, so _maxWidth has no effect on it.
const detail::TextLayout& Text::layout() const {
    if (!_layout) _layout = std::make_unique<detail::KeptLayout>();
    const PangoAlignment align = _align == TextAlign::Left     ? PANGO_ALIGN_LEFT
                                 : _align == TextAlign::Center ? PANGO_ALIGN_CENTER
                                                               : PANGO_ALIGN_RIGHT;
    return _layout->get(_text, _font, _size, _wrapWidth, align, _wrapWidth > 0 ? 0 : _maxWidth);
}

// Joins box and ink because either may be larger: lines can run past a fixed height, and a short
// line leaves much of a wide wrapped box empty.
Bounds Text::_inkBox() const {
    const Bounds box = _localBox();
    const Bounds& ink = layout().ink;
    return {std::min(box.xMin, ink.xMin), std::min(box.yMin, ink.yMin),
            std::max(box.xMax, ink.xMax), std::max(box.yMax, ink.yMax)};
}

double Text::width() const {
    return _wrapWidth > 0 ? _wrapWidth : layout().width;
}
double Text::height() const {
    return _fixedHeight > 0 ? _fixedHeight : layout().height;
}

void Text::setText(const std::string& text) {
    if (text == _text) return;
    willChange();
    _text = text;
    geometryChanged();
    invalidate();
}

void Text::setMaxWidth(double width) {
    // Clamped before the comparison, so a negative width on a text without a limit changes
    // nothing.
    width = std::max(width, 0.0);
    if (width == _maxWidth) return;
    willChange();
    _maxWidth = width;
    geometryChanged();
    invalidate();
}

bool Text::isShortened() const {
    return layout().shortened;
}

double Text::baseline() const {
    // Pango counts in units of 1/PANGO_SCALE, which is 1024, so 20480 is 20 content units.
    return double(pango_layout_get_baseline(layout().layout)) / PANGO_SCALE;
}

void Text::setAlignment(TextAlign a) {
    if (a == _align) return;
    willChange();
    _align = a;
    // The box keeps its size, but the lines shift inside the wrapping width and the ink moves with
    // them.
    geometryChanged();
    invalidate();
}

void Text::setTextColor(Color c) {
    willChange();
    _color = c;
    invalidate();
}

void Text::setFont(const std::string& font, double size) {
    if (font == _font && size == _size) return;
    willChange();
    _font = font;
    _size = size;
    geometryChanged();
    invalidate();
}

// ImageSheet

ImageSheet::ImageSheet(std::string file, SheetOptions options,
                       std::shared_ptr<detail::Bitmap> bitmap)
    : _file(std::move(file)), _options(std::move(options)), _bits(std::move(bitmap)) {}

bool ImageSheet::loaded() const {
    return _bits && _bits->pixels();
}

} // namespace platform
