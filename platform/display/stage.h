// The Stage: the root of the display tree, the content area (320 x 568 by default, scaled to
// the pixel size by the pixel scale), touch dispatch with capture, orientation, resource
// lookup, and the renderer that draws dirty frames into a pixel image on the loop's frames.
//
//   platform::Stage stage(loop, {.pixelScale = 2, .resourceDirs = {"assets"}});
//   stage.root().newRect(0, 0, 320, 568)->setFillColor({0, 0, 0});
//   stage.dispatchTouch(platform::TouchPhase::Began, 160, 284);
#pragma once

#include "platform/base/json.h"
#include "platform/display/damage_region.h"
#include "platform/display/display.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class EventLoop;
class Transitions;
class Overlay;
namespace detail {
class ArtworkPack;
class KeptLayers;
class KeptOverlay;
} // namespace detail

struct StageConfig {
    double contentWidth = 320, contentHeight = 568; // portrait
    double pixelScale = 1;                          // screen pixels per content unit
    std::vector<std::string> resourceDirs{};        // searched in order for files
    // The build's artwork pack (ArtworkPack): pictures under its folder come from it when it
    // holds them as their files are. Empty, or a missing file: every picture is decoded.
    std::string artworkPack{};
};

// "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight", "faceUp", "faceDown".
struct OrientationEvent {
    std::string type{};
};

class Stage {
public:
    Stage(EventLoop& loop, StageConfig config = {});
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    EventLoop& loop() const { return _loop; }
    Group& root() const { return *_root; }
    Transitions& transitions() const { return *_transitions; }

    // Content area, in content units; width and height swap in landscape.
    double contentWidth() const;
    double contentHeight() const;
    // Here the screen shows the whole content area, so the viewable part is all of it and
    // the screen origin is 0, 0.
    double viewableContentWidth() const { return contentWidth(); }
    double viewableContentHeight() const { return contentHeight(); }
    double screenOriginX() const { return 0; }
    double screenOriginY() const { return 0; }
    double pixelScale() const { return _config.pixelScale; }
    // Content units per screen pixel (smaller on denser screens).
    double contentScaleX() const { return 1.0 / _config.pixelScale; }
    double contentScaleY() const { return 1.0 / _config.pixelScale; }
    int pixelWidth() const;
    int pixelHeight() const;

    // Orientation: landscape swaps the content size; faceUp/faceDown keep the layout.
    const std::string& orientation() const { return _orientation; }
    using OrientationListener = std::function<void(const OrientationEvent&)>;
    std::uint64_t addOrientationListener(OrientationListener fn);
    void removeOrientationListener(std::uint64_t id);
    void setOrientation(const std::string& name); // delivers the event to the listeners
    static bool isOrientationName(const std::string& name);

    // Adds a directory that is searched before the others.
    void addResourceDir(const std::string& dir);
    // Resources: the first directory holding the file, or nothing.
    std::optional<std::string> pathForFile(const std::string& file) const;
    // The file for this pixel scale: "name@2x.ext" at 2 or more, "name@1_5x.ext" at 1.5 or
    // more, when it exists; else the plain file. The second value is the variant's scale.
    std::optional<std::pair<std::string, double>> pathForImage(const std::string& file) const;
    std::shared_ptr<ImageSheet> newImageSheet(const std::string& file, SheetOptions options);

    // Touches at content coordinates. A captured touch goes only to its capturing object;
    // otherwise to the top-most visible object under the point with a listener, then the ones
    // below it until one handles it. Returns whether anything handled it.
    bool dispatchTouch(TouchPhase phase, double x, double y, int id = 0);
    // Captures a touch for obj until it ends (null releases). Without an id: the touch being
    // dispatched now (touch 0 outside a dispatch).
    static constexpr int CURRENT_TOUCH = -1;
    void setFocus(DisplayObject* obj, int id = CURRENT_TOUCH);
    DisplayObject* focus(int id = 0) const;
    // Gets the touches that no object handled.
    TouchListener onUnhandledTouch;
    // The objects under a point that take touches, top-most first.
    std::vector<DisplayObject*> hitTest(double x, double y) const;

    // Rendering. The frame-end hook draws when something changed since the last frame. A
    // frame draws again only where objects changed (where they were and where they are, as
    // far as their ink reaches), clipped to it; invalidate() has the whole screen drawn.
    void invalidate();
    bool isDirty() const { return _dirty; }
    // Draws now if dirty; gives the pixel image (Cairo ARGB32, premultiplied).
    void render();
    // The pixels drawn again since the last call (the window uploads only these).
    DamageRegion takeDrawnRegion();
    const std::uint8_t* pixels() const;
    int stride() const;
    std::uint64_t framesDrawn() const { return _framesDrawn; }
    // Drawn over the tree (native alerts and text fields); set by NativeUi. Its picture is
    // kept between frames: a change of what it shows calls invalidate().
    void setOverlay(Overlay* overlay) {
        _overlay = overlay;
        invalidate();
    }
    // Writes the current image as PNG; false (and a log line) when it cannot.
    [[nodiscard]] bool writePng(const std::string& path);

    // The tree that `dump` writes under "display".
    Json dumpDisplay() const;
    // Called after each drawn frame (the window shows it).
    std::function<void()> onDrawn;

    // Engine internals.
    std::shared_ptr<detail::StageLink> _stageLink() const { return _link; }
    std::shared_ptr<detail::Bitmap> _loadBitmap(const std::string& path);
    // Points b at the artwork pack's rows when the pack holds it as its file (bytes long) is.
    void _usePack(detail::Bitmap& b, std::uint64_t bytes);
    // What o shows now is drawn again in the next frame (before o changes).
    void _damageShown(const DisplayObject& o);
    // What o shows when the next frame is drawn is drawn again (after o changed).
    void _damageLater(const DisplayObject& o);

private:
    void drawTree(const DamageRegion& region, std::uint64_t frame);
    void ensureSurface();
    // The region this frame draws: the changed objects' old and new ink, or the whole screen.
    DamageRegion frameRegion();
    // Where o's ink is on screen now; none when it is not on the stage or not shown.
    Bounds shownInk(const DisplayObject& o) const;
    // The child of the root that holds o (o itself at the top); null when o is not on stage.
    const DisplayObject* topLevel(const DisplayObject& o) const;

    EventLoop& _loop;
    StageConfig _config;
    std::string _orientation = "portrait";
    bool _landscape = false;
    std::shared_ptr<detail::StageLink> _link;
    std::shared_ptr<Group> _root;
    std::unique_ptr<Transitions> _transitions;
    std::map<std::uint64_t, OrientationListener> _orientationListeners;
    std::uint64_t _nextListener = 1;
    struct Touch {
        std::weak_ptr<DisplayObject> focus;
        bool focused = false;
        double xStart = 0, yStart = 0;
        std::weak_ptr<DisplayObject> tapTarget;
    };
    std::map<int, Touch> _touches;
    std::map<std::string, std::weak_ptr<detail::Bitmap>> _bitmaps;
    // Opened with the first picture that lies under its folder.
    std::shared_ptr<const detail::ArtworkPack> _pack;
    bool _packOpened = false;
    void* _surface = nullptr; // cairo_surface_t
    bool _dirty = true;
    // Damage since the last frame: where changed objects were, and the objects whose ink
    // is looked up when the frame is drawn.
    DamageRegion _damage;
    std::vector<std::weak_ptr<const DisplayObject>> _changed;
    std::uint64_t _damageSerial = 1;
    // Drawn since the window last took it.
    DamageRegion _drawn;
    std::unique_ptr<detail::KeptLayers> _kept;
    std::unique_ptr<detail::KeptOverlay> _keptOverlay;
    int _dispatching = 0; // the touch id being dispatched
    std::uint64_t _framesDrawn = 0;
    Overlay* _overlay = nullptr;
};

// Something drawn over the display tree in content units (the native UI).
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual void drawOverlay(void* cairo, const Stage& stage) = 0;
    // False when it draws nothing (no frame composites it then).
    virtual bool overlayShows() const { return true; }
};

} // namespace platform
