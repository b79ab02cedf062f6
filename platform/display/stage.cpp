/*
 * Keeps a tree of display objects drawn on a Cairo image surface, sends touches into that tree and
 * finds the files its pictures come from. Changes are gathered as damage, either at once through
 * _damageShown or at the end of the frame through _damageLater, and the first one asks the event
 * loop for a frame. The loop's frame-end hook then calls render, which turns the damage into pixel
 * rectangles and has drawTree repaint just those. _dirty, _damage, _changed and _damageSerial
 * carry this state and have to move together. Touches go the other way, from dispatchTouch through
 * collectHits to the listeners, with a record per touch id for its start and focus.
 */
#include "platform/display/stage.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/animation.h"
#include "platform/display/artwork_pack.h"
#include "platform/display/display_detail.h"
#include "platform/display/kept_layers.h"
#include "platform/display/kept_overlay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a directory does not.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Which file a path names now, and how it was last changed; "" when it names none. bytes
// gets its size.
std::string fileStamp(const std::string& path, std::uint64_t& bytes) {
    // The inode and the nanoseconds of the change time are part of the stamp, so a file replaced
    // by renaming another over it gets a new stamp even at the same size. When stat fails, bytes
    // keeps the caller's value.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "";
    bytes = std::uint64_t(st.st_size);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

std::string withSuffix(const std::string& file, const std::string& suffix) {
    const auto slash = file.find_last_of('/');
    const auto dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return file + suffix;
    return file.substr(0, dot) + suffix + file.substr(dot);
}

// More changed objects in one frame than this draw the whole screen.
constexpr std::size_t MAX_CHANGED = 4096;

double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

} // namespace

Stage::Stage(EventLoop& loop, StageConfig config)
    : _loop(loop), _config(std::move(config)), _link(std::make_shared<detail::StageLink>()),
      _kept(std::make_unique<detail::KeptLayers>()),
      _keptOverlay(std::make_unique<detail::KeptOverlay>()) {
    // Written as a negated comparison so that NaN is replaced as well as zero and negative values;
    // drawTree divides by the scale.
    if (!(_config.pixelScale > 0)) _config.pixelScale = 1;
    // The link is shared with the root group and leads back here. The destructor sets it to null,
    // so a holder that outlives the stage finds no stage instead of a dangling pointer.
    _link->stage = this;
    _root = std::make_shared<Group>(_link);
    _transitions = std::make_unique<Transitions>(loop);
    // onDrawn runs after render, when pixels() already shows the new frame. A frame in which
    // nothing changed calls neither.
    _loop.setFrameEndHook([this](std::int64_t) {
        if (!_dirty) return;
        render();
        if (onDrawn) onDrawn();
    });
    _loop.requestFrame();
}

Stage::~Stage() {
    // The hook captures this, so it comes off the loop before anything it uses is torn down. The
    // transitions go while the link still leads to a live stage.
    _loop.setFrameEndHook(nullptr);
    _transitions.reset();
    _link->stage = nullptr;
    if (_surface) cairo_surface_destroy(static_cast<cairo_surface_t*>(_surface));
}

// The configured size is the portrait one. With 320 by 480, landscape reports a content width of
// 480 and a height of 320, and the pixel sizes follow from these.
double Stage::contentWidth() const {
    return _landscape ? _config.contentHeight : _config.contentWidth;
}
double Stage::contentHeight() const {
    return _landscape ? _config.contentWidth : _config.contentHeight;
}
int Stage::pixelWidth() const {
    return int(std::lround(contentWidth() * _config.pixelScale));
}
int Stage::pixelHeight() const {
    return int(std::lround(contentHeight() * _config.pixelScale));
}

bool Stage::isOrientationName(const std::string& name) {
    return name == "portrait" || name == "portraitUpsideDown" || name == "landscapeLeft" ||
           name == "landscapeRight" || name == "faceUp" || name == "faceDown";
}

std::uint64_t Stage::addOrientationListener(OrientationListener fn) {
    const auto id = _nextListener++;
    _orientationListeners.emplace(id, std::move(fn));
    return id;
}

void Stage::removeOrientationListener(std::uint64_t id) {
    _orientationListeners.erase(id);
}

// Listeners are told on each call with a known name, even when the name or the layout stays the
// same.
void Stage::setOrientation(const std::string& name) {
    if (!isOrientationName(name)) {
        log("Unknown orientation \"" + name + "\"");
        return;
    }
    _orientation = name;
    const bool landscape = name == "landscapeLeft" || name == "landscapeRight";
    const bool flat = name == "faceUp" || name == "faceDown";
    // Lying flat says nothing about which way is up, so the layout stays as it was: "faceUp" after
    // "landscapeLeft" keeps the landscape size.
    if (!flat && landscape != _landscape) {
        _landscape = landscape;
        invalidate();
    }
    // Listeners may add or remove listeners.
    std::vector<std::uint64_t> ids;
    // Ids are collected first because a listener may change the container during the walk. One
    // removed by an earlier listener is skipped below, and one added meanwhile is not called for
    // this event.
    for (const auto& [id, fn] : _orientationListeners)
        ids.push_back(id);
    for (auto id : ids) {
        auto it = _orientationListeners.find(id);
        if (it == _orientationListeners.end()) continue;
        // A copy is called, so a listener that removes itself does not destroy the function while
        // it runs.
        auto fn = it->second;
        fn(OrientationEvent{name});
    }
}

void Stage::addResourceDir(const std::string& dir) {
    // Inserted in front, so the directory added last is searched first and its files hide those of
    // the same name further back.
    _config.resourceDirs.insert(_config.resourceDirs.begin(), dir);
}

std::optional<std::string> Stage::pathForFile(const std::string& file) const {
    if (file.empty()) return std::nullopt;
    // An absolute path is tested as it stands and never looked up in the resource directories.
    if (file.front() == '/') return isFile(file) ? std::optional(file) : std::nullopt;
    for (const auto& dir : _config.resourceDirs) {
        // An empty directory entry stands for the working directory; joining it with a slash would
        // make the path absolute.
        std::string p = dir.empty() ? file : dir + "/" + file;
        if (isFile(p)) return p;
    }
    if (_config.resourceDirs.empty() && isFile(file)) return file;
    return std::nullopt;
}

std::optional<std::pair<std::string, double>> Stage::pathForImage(const std::string& file) const {
    // The number returned with the path is the density of the file found. At scale 2 the order is
    // "@2x", "@1_5x", then the plain name; at 1.5 it starts with "@1_5x"; below that just the
    // plain name is tried.
    const double s = _config.pixelScale;
    if (s >= 2)
        if (auto p = pathForFile(withSuffix(file, "@2x"))) return std::pair{*p, 2.0};
    if (s >= 1.5)
        if (auto p = pathForFile(withSuffix(file, "@1_5x"))) return std::pair{*p, 1.5};
    if (auto p = pathForFile(file)) return std::pair{*p, 1.0};
    return std::nullopt;
}

std::shared_ptr<detail::Bitmap> Stage::_loadBitmap(const std::string& path) {
    std::uint64_t bytes = 0;
    // The stamp is taken before the file is opened. If the file changes in between, the bitmap
    // carries the older stamp, so the next load sees a difference and reads it again.
    const std::string stamp = fileStamp(path, bytes);
    auto it = _bitmaps.find(path);
    // The cache holds weak handles: a bitmap is shared while someone still uses it, and it is
    // reused only if the file's stamp is unchanged. Holders of an outdated bitmap keep it.
    if (it != _bitmaps.end())
        if (auto b = it->second.lock(); b && b->fileStamp == stamp) return b;
    common::Result<std::shared_ptr<detail::Bitmap>> opened = detail::openImage(path);
    if (!opened) {
        log("Image could not be read: \"" + path + "\" " + opened.error());
        return nullptr;
    }
    std::shared_ptr<detail::Bitmap> b = std::move(*opened);
    b->fileStamp = stamp;
    _usePack(*b, bytes);
    _bitmaps[path] = b;
    return b;
}

void Stage::_usePack(detail::Bitmap& b, std::uint64_t bytes) {
    const std::string& file = _config.artworkPack;
    const auto slash = file.find_last_of('/');
    // The pack serves only pictures under its own directory, and they are looked up by the rest of
    // their path. With a pack at "/data/art/p.bin", the picture "/data/art/ui/a.png" is searched
    // as "ui/a.png".
    if (slash == std::string::npos || b.path.compare(0, slash + 1, file, 0, slash + 1) != 0) return;
    if (!_packOpened) {
        // Set before opening, so a pack that cannot be opened is not tried again for every
        // picture.
        _packOpened = true;
        _pack = detail::ArtworkPack::open(file);
    }
    if (!_pack) return;
    if (const detail::PackedPicture* p =
            _pack->find(std::string_view(b.path).substr(slash + 1), b.width, b.height, bytes)) {
        b.pack = _pack;
        b.packed = p;
    }
}

std::shared_ptr<ImageSheet> Stage::newImageSheet(const std::string& file, SheetOptions options) {
    // A sheet is returned even when its file is missing or unreadable, with a null bitmap. The
    // name is looked up as given, without trying the denser variants that pathForImage knows.
    std::shared_ptr<detail::Bitmap> bits;
    if (auto p = pathForFile(file))
        bits = _loadBitmap(*p);
    else
        log("Image sheet not found: \"" + file + "\"");
    return std::make_shared<ImageSheet>(file, std::move(options), std::move(bits));
}

// Touches

namespace {

// Collects listening objects under a point given in content units, frontmost first: children are
// walked against drawing order and come before their group.
void collectHits(const std::shared_ptr<DisplayObject>& o, double x, double y,
                 std::vector<std::shared_ptr<DisplayObject>>& out, bool taps) {
    // Leaving here skips the whole subtree, so a hidden group keeps touches from its children
    // unless the group itself is marked isHitTestable.
    if ((!o->isVisible() || o->alpha() <= 0) && !o->isHitTestable) return;
    if (auto* g = dynamic_cast<Group*>(o.get())) {
        if (g->hasMask()) {
            // Touches outside the mask's rectangle do not reach the masked content.
            double lx = x, ly = y;
            // The mask's rectangle is in the group's local units. The point is therefore taken
            // down from the root, one _fromParent per ancestor, which needs the chain in reverse.
            std::vector<const DisplayObject*> chain;
            for (const DisplayObject* p = g; p; p = p->parent())
                chain.push_back(p);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                (*it)->_fromParent(lx, ly);
            if (!g->_maskRect().contains(lx, ly)) return;
        }
        const auto& kids = g->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            collectHits(*it, x, y, out, taps);
    }
    const bool listens = taps ? bool(o->_tapListener()) : o->hasTouchListener();
    if (listens && o->contentBounds().contains(x, y)) out.push_back(o);
}

} // namespace

std::vector<DisplayObject*> Stage::hitTest(double x, double y) const {
    // Only touch listeners count here, not tap listeners. The shared handles end with this call,
    // so the returned pointers are good only while something else owns the objects.
    std::vector<std::shared_ptr<DisplayObject>> hits;
    collectHits(_root, x, y, hits, false);
    std::vector<DisplayObject*> out;
    for (auto& h : hits)
        out.push_back(h.get());
    return out;
}

void Stage::setFocus(DisplayObject* obj, int id) {
    // CURRENT_TOUCH means the id most recently passed to dispatchTouch, so a listener can take the
    // focus without knowing its touch's id.
    if (id == CURRENT_TOUCH) id = _dispatching;
    Touch& t = _touches[id];
    if (obj) {
        // Held weakly, so focus does not keep a removed object alive. The separate flag tells
        // whether focus was set, and focus() gives null once the object is gone.
        t.focus = obj->weak_from_this();
        t.focused = true;
    } else {
        t.focus.reset();
        t.focused = false;
    }
}

DisplayObject* Stage::focus(int id) const {
    auto it = _touches.find(id);
    if (it == _touches.end() || !it->second.focused) return nullptr;
    return it->second.focus.lock().get();
}

// Offers the event to the focused object if there is one, otherwise to the hit objects from the
// front until a listener returns true, and then to onUnhandledTouch if nobody took it. Taps are
// worked out separately afterwards.
bool Stage::dispatchTouch(TouchPhase phase, double x, double y, int id) {
    TouchEvent e;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.time = _loop.now();
    e.id = id;
    _dispatching = id;
    const bool began = phase == TouchPhase::Began;
    const bool ends = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    if (began) {
        Touch& t = _touches[id];
        // A new touch starts from a blank record, so focus left over from an earlier touch with
        // the same id cannot capture it.
        t = Touch{};
        t.xStart = x;
        t.yStart = y;
    }
    auto it = _touches.find(id);
    // A touch with no record, for instance a move without its Began, takes its present position as
    // its start.
    e.xStart = it != _touches.end() ? it->second.xStart : x;
    e.yStart = it != _touches.end() ? it->second.yStart : y;

    bool handled = false;
    std::shared_ptr<DisplayObject> captured;
    // If the focused object no longer exists, lock gives null and the touch falls back to ordinary
    // hit testing. Otherwise the shared handle keeps it alive while its listener runs.
    if (it != _touches.end() && it->second.focused) captured = it->second.focus.lock();
    if (captured) {
        e.target = captured.get();
        if (captured->hasTouchListener()) {
            auto fn = captured->_touchListener();
            fn(e);
        }
        // A focused object takes the event whatever its listener returns, and even if it has none.
        handled = true;
    } else {
        std::vector<std::shared_ptr<DisplayObject>> hits;
        collectHits(_root, x, y, hits, false);
        for (auto& h : hits) {
            e.target = h.get();
            auto fn = h->_touchListener(); // the listener may replace itself
            if (fn && fn(e)) {
                handled = true;
                break;
            }
        }
    }
    if (!handled && onUnhandledTouch) {
        e.target = nullptr;
        handled = onUnhandledTouch(e);
    }
    // The start and end points alone are compared, so a finger that wanders off and returns still
    // taps. This also runs for a touch that was handled or captured, and it does not alter the
    // result returned.
    if (phase == TouchPhase::Ended && std::abs(x - e.xStart) <= TAP_SLOP &&
        std::abs(y - e.yStart) <= TAP_SLOP) {
        std::vector<std::shared_ptr<DisplayObject>> taps;
        // The tree is walked again, since the touch listeners just called may have changed it.
        collectHits(_root, x, y, taps, true);
        for (auto& h : taps) {
            auto fn = h->_tapListener();
            if (fn && fn(TapEvent{x, y, 1, h.get()})) break;
        }
    }
    // Erased last, so focus and start remain available to the listeners of the final event, and by
    // id, since those listeners may have altered _touches in the meantime.
    if (ends) _touches.erase(id);
    return handled;
}

// Rendering

void Stage::invalidate() {
    // Only the step from clean to dirty asks for a frame; later changes join the one already
    // requested.
    if (!_dirty) _loop.requestFrame();
    _dirty = true;
    _damage.setWhole();
    _changed.clear();
    // Everything is drawn anew, the kept layers and the overlay included.
    _kept->drop();
    _keptOverlay->drop();
}

// Finds the root's direct child that holds o, possibly o itself. The root and objects not attached
// to any root child give null.
const DisplayObject* Stage::topLevel(const DisplayObject& o) const {
    const DisplayObject* top = &o;
    while (top->parent() && top->parent() != _root.get())
        top = top->parent();
    return top->parent() ? top : nullptr;
}

// Gives the area in content units where o's ink can show now, or none when o or an ancestor is
// hidden, fully transparent or scaled to zero.
Bounds Stage::shownInk(const DisplayObject& o) const {
    const DisplayObject* top = &o;
    for (const DisplayObject* p = &o; p; p = p->parent()) {
        if (!p->isVisible() || p->alpha() <= 0 || p->xScale() == 0 || p->yScale() == 0)
            return Bounds::none();
        top = p;
    }
    // The climb ended at some other object, so o is not in this stage's tree.
    if (top != _root.get()) return Bounds::none();
    Bounds b = o._inkBox();
    // A change inside a masked group shows only within its mask: a list that scrolls under
    // its mask damages the mask's rectangle, not the rows built beyond it.
    for (const DisplayObject* p = &o; p && !b.isNone(); p = p->parent()) {
        // b is in p's local units at this point, so it is cut to what p lets show before it is
        // converted to p's parent's units.
        if (p != &o) b = static_cast<const Group*>(p)->_showable(b);
        if (!b.isNone()) b = p->_boxToParent(b);
    }
    return b;
}

// Records the area at the moment of the call, while _damageLater measures at the end of the frame.
// An object moved from x = 10 to x = 50 needs the first before the move to erase the old place and
// the second to paint the new one.
void Stage::_damageShown(const DisplayObject& o) {
    if (!_dirty) _loop.requestFrame();
    _dirty = true;
    // The kept layers are told even when the whole screen is already damaged, because their
    // pictures outlast this frame.
    if (const DisplayObject* top = topLevel(o)) _kept->changed(top, _damageSerial);
    if (_damage.whole()) return;
    _damage.addContent(shownInk(o), _config.pixelScale);
}

void Stage::_damageLater(const DisplayObject& o) {
    if (!_dirty) _loop.requestFrame();
    _dirty = true;
    // The mark lets an object be listed once per frame. frameRegion raises the serial, which makes
    // old marks lapse without visiting the objects.
    if (o._damageMark == _damageSerial) return;
    if (const DisplayObject* top = topLevel(o)) _kept->changed(top, _damageSerial);
    if (_damage.whole()) {
        o._damageMark = _damageSerial;
        return;
    }
    auto handle = o.weak_from_this();
    // An object no shared pointer owns yet, such as one still being constructed, cannot be listed.
    // It is left unmarked so that a later call can list it.
    if (handle.expired()) return;
    o._damageMark = _damageSerial;
    _changed.push_back(std::move(handle));
    // A screen built anew: looking each object up would cost more than drawing it all.
    if (_changed.size() > MAX_CHANGED) {
        _damage.setWhole();
        _changed.clear();
    }
}

DamageRegion Stage::frameRegion() {
    // Areas are measured only now, so an object changed many times in a frame counts with its
    // final position. Objects destroyed since are passed over.
    for (const auto& handle : _changed)
        if (auto o = handle.lock(); o && !_damage.whole())
            _damage.addContent(shownInk(*o), _config.pixelScale);
    _changed.clear();
    ++_damageSerial;
    DamageRegion region = _damage;
    _damage.clear();
    return region;
}

void Stage::ensureSurface() {
    auto* s = static_cast<cairo_surface_t*>(_surface);
    // The size is compared on each render, which is how a change of orientation gets a surface of
    // the new shape.
    if (s && cairo_image_surface_get_width(s) == pixelWidth() &&
        cairo_image_surface_get_height(s) == pixelHeight())
        return;
    if (s) cairo_surface_destroy(s);
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(pixelWidth(), 1),
                                          std::max(pixelHeight(), 1));
    // A new surface holds nothing yet.
    _damage.setScreen(std::max(pixelWidth(), 1), std::max(pixelHeight(), 1));
    _drawn.setScreen(std::max(pixelWidth(), 1), std::max(pixelHeight(), 1));
    _damage.setWhole();
    _changed.clear();
    // render tests _dirty after this call, so a fresh surface is painted even if no object
    // changed.
    _dirty = true;
}

void Stage::render() {
    ensureSurface();
    if (!_dirty) return;
    // Read before frameRegion raises the serial: changes were reported to the kept layers under
    // this number, and prepare must compare with the same one. With serial 7, drawTree gets 7
    // while new changes are marked 8.
    const std::uint64_t frame = _damageSerial;
    const DamageRegion region = frameRegion();
    if (!region.empty()) drawTree(region, frame);
    // Added up until takeDrawnRegion empties it, so a caller that skips some frames still learns
    // of everything repainted.
    _drawn.add(region);
    _dirty = false;
    ++_framesDrawn;
}

DamageRegion Stage::takeDrawnRegion() {
    DamageRegion taken = _drawn;
    _drawn.clear();
    return taken;
}

void Stage::drawTree(const DamageRegion& region, std::uint64_t frame) {
    auto* s = static_cast<cairo_surface_t*>(_surface);
    const double scale = _config.pixelScale;
    // What lies wholly outside a rectangle is not drawn; a pixel's margin keeps the
    // antialiased edges of what lies just outside.
    const double margin = 1 / scale;
    // Turns a pixel rectangle into content units: at scale 2, x = 10 with width 20 becomes 4.5 to
    // 15.5, half a unit of margin on each side.
    auto clipOf = [&](const PixelRect& r) {
        return Bounds{r.x / scale - margin, r.y / scale - margin, (r.x + r.width) / scale + margin,
                      (r.y + r.height) / scale + margin};
    };
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Summed as long long so the products below do not overflow int. The test passes from a
    // quarter of the screen: for 640 by 960 pixels, from 153600.
    long long area = 0;
    for (const PixelRect& r : region.rects())
        area += r.area();
    // A bottom that is drawn anew pays off where frames draw a good part of the screen.
    const std::size_t kept = _kept->prepare(
        *_root, frame, w, h, area * 4 >= static_cast<long long>(w) * h,
        [&](void* c, std::size_t count) {
            auto* bottom = static_cast<cairo_t*>(c);
            // The bottom layer gets its own opaque black ground, since it later replaces the
            // rectangle's pixels instead of blending with them.
            cairo_set_source_rgb(bottom, 0, 0, 0);
            cairo_paint(bottom);
            cairo_scale(bottom, scale, scale);
            detail::drawChildRange(bottom, *_root, 0, count, clipOf(PixelRect{0, 0, w, h}));
        });
    // The overlay is composited from its kept picture, not drawn again in every rectangle.
    cairo_surface_t* top = nullptr;
    if (_overlay && _overlay->overlayShows())
        top = static_cast<cairo_surface_t*>(_keptOverlay->picture(w, h, [&](void* c) {
            // Scaled so that the overlay draws in content units while its picture has the size of
            // the screen in pixels.
            cairo_scale(static_cast<cairo_t*>(c), scale, scale);
            _overlay->drawOverlay(c, *this);
        }));
    cairo_t* cr = cairo_create(s);
    // One rectangle at a time: a clip of one box of whole pixels draws inside it exactly
    // what a whole redraw draws there (a clip of several boxes goes through a coverage mask,
    // which rounds edges differently).
    for (const PixelRect& r : region.rects()) {
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        if (kept) {
            // The first kept children come from the layer, copied with SOURCE so that nothing of
            // the old pixels remains. OVER has to be restored before the remaining children are
            // drawn on top.
            cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(_kept->surface()), 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        } else {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
        // Set after the background, because the kept layer is already in pixels and would
        // otherwise be enlarged.
        cairo_scale(cr, scale, scale);
        if (kept)
            detail::drawChildRange(cr, *_root, kept, _root->children().size(), clipOf(r));
        else
            detail::drawObject(cr, *_root, 1.0, clipOf(r));
        if (top) {
            // The overlay's picture is in pixels too, so the scale is undone; the clip stays in
            // force and confines it to this rectangle.
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, top, 0, 0);
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // pixels() hands out the surface's memory directly, and Cairo requires a flush before that is
    // read.
    cairo_surface_flush(s);
}

const std::uint8_t* Stage::pixels() const {
    // Null before the first render. The pixels are premultiplied, and the pointer lasts only until
    // ensureSurface replaces the surface.
    return _surface ? cairo_image_surface_get_data(static_cast<cairo_surface_t*>(_surface))
                    : nullptr;
}

int Stage::stride() const {
    return _surface ? cairo_image_surface_get_stride(static_cast<cairo_surface_t*>(_surface)) : 0;
}

bool Stage::writePng(const std::string& path) {
    // Brings pending changes into the picture and makes sure there is a surface to write.
    render();
    const cairo_status_t st =
        cairo_surface_write_to_png(static_cast<cairo_surface_t*>(_surface), path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        log("Screenshot could not be written: \"" + path + "\" " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

namespace {

// Describes an object and, through recursion, its children in drawing order. Alpha and visibility
// are the object's own, not combined with its parents', while the bounds are in content units.
Json dumpNode(const DisplayObject& o) {
    Json n = Json::object();
    n["kind"] = o.kind();
    if (!o.name.empty()) n["name"] = o.name;
    if (o.tag) n["tag"] = o.tag;
    if (auto* t = dynamic_cast<const Text*>(&o)) {
        n["text"] = t->text();
        // The bounds are those of the shortened text drawn.
        if (t->isShortened()) n["shortened"] = true;
    }
    if (auto* i = dynamic_cast<const Image*>(&o)) n["image"] = i->imageName();
    const Bounds b = o.contentBounds();
    n["bounds"] = {round3(b.xMin), round3(b.yMin), round3(b.xMax), round3(b.yMax)};
    n["alpha"] = round3(o.alpha());
    n["isVisible"] = o.isVisible();
    if (auto* g = dynamic_cast<const Group*>(&o)) {
        if (!g->maskFile().empty()) n["mask"] = g->maskFile();
        Json kids = Json::array();
        for (const auto& c : g->children())
            kids.push_back(dumpNode(*c));
        n["children"] = std::move(kids);
    }
    return n;
}

} // namespace

Json Stage::dumpDisplay() const {
    return dumpNode(*_root);
}

} // namespace platform
