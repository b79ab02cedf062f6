// The display-object engine: a tree of groups, images, rectangles and texts in content units,
// drawn by the Stage at its pixel scale. Objects are made through a group (the stage's root
// by default), are owned by their parent, and are handed out as shared pointers so a handle
// that outlives its removal stays safe. x/y is the position of the object's reference point.
//
//   auto bg = stage.root().newImage("gps_background.png");
//   auto speed = stage.root().newText("0.00", 0, 0, platform::systemFontBold, 45);
//   speed->setReferencePoint(platform::ReferencePoint::BottomRight);
//   speed->setPosition(258, 260);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Stage;
class Group;
class ImageSheet;
namespace detail {
struct StageLink;
struct Bitmap;
struct TextLayout;
class KeptLayout;
struct ChildIndex;
struct GroupPicture;
} // namespace detail

// Colours are red, green, blue and alpha on a scale of 0 to 255, as the theme tables give them.
struct Color {
    double r = 0, g = 0, b = 0, a = 255;
};

struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool contains(double x, double y) const { // edges count as inside
        return x >= xMin && x <= xMax && y >= yMin && y <= yMax;
    }
    // Nothing at all (an empty group draws nothing): it meets no other bounds.
    static Bounds none();
    bool isNone() const { return xMin > xMax || yMin > yMax; }
    bool meets(const Bounds& o) const { // edges count as meeting
        return xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax;
    }
};

enum class ReferencePoint {
    TopLeft,
    TopCenter,
    TopRight,
    CenterLeft,
    Center,
    CenterRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

class DisplayObject;

// The phases a touch goes through, in order; Cancelled ends it like Ended, without a release.
enum class TouchPhase { Began, Moved, Ended, Cancelled };
// "began", "moved", "ended", "cancelled": the names scripts and logs use.
const char* touchPhaseName(TouchPhase phase);
std::optional<TouchPhase> touchPhaseNamed(std::string_view name);

// How far a touch may travel from where it began, in content units on each axis, and still
// count as a tap rather than a drag.
inline constexpr double TAP_SLOP = 10;

// One touch event. Positions are in content units; xStart/yStart are where the touch began;
// time is the app clock in ms.
struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;
    double xStart = 0, yStart = 0;
    std::int64_t time = 0;
    int id = 0; // which finger
    DisplayObject* target = nullptr;
};
// Returns whether the event was handled; an unhandled touch goes on to the objects below.
using TouchListener = std::function<bool(const TouchEvent&)>;

struct TapEvent {
    double x = 0, y = 0;
    int numTaps = 1;
    DisplayObject* target = nullptr;
};
using TapListener = std::function<bool(const TapEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // "group", "image", "rect", "roundedRect", "text", "button", ...: the dump's kind.
    virtual const char* kind() const = 0;

    double x() const { return _x; }
    double y() const { return _y; }
    void setX(double v);
    void setY(double v);
    void setPosition(double x, double y);
    double alpha() const { return _alpha; }
    void setAlpha(double v); // clamped to 0..1
    double xScale() const { return _xScale; }
    double yScale() const { return _yScale; }
    void setXScale(double v);
    void setYScale(double v);
    void setScale(double sx, double sy);
    bool isVisible() const { return _isVisible; }
    void setIsVisible(bool v);

    // Changes which point of the object x/y name; the object stays where it is on screen.
    void setReferencePoint(ReferencePoint p);
    ReferencePoint referencePoint() const { return _ref; }

    // Unscaled size in content units (for a group: the extent of its children).
    virtual double width() const = 0;
    virtual double height() const = 0;
    // Bounds on screen in content units, with every parent's position and scale applied.
    Bounds contentBounds() const;

    // Leaves the parent (and so the screen). Safe to call twice and from inside a callback.
    void removeSelf();
    void toFront();
    void toBack();
    Group* parent() const { return _parent; }
    // The stage's root holds it, through any number of groups.
    bool isOnStage() const;

    // Touch and tap listeners; setting one makes the object take part in hit tests.
    void setTouchListener(TouchListener fn) { _touch = std::move(fn); }
    void setTapListener(TapListener fn) { _tap = std::move(fn); }
    bool hasTouchListener() const { return bool(_touch); }
    // Objects with alpha 0 or hidden take no touches unless this is set.
    bool isHitTestable = false;

    // A name for dumps and debugging; tag is a number that controls share (elements of one
    // control carry the same tag).
    std::string name;
    int tag = 0;

    Stage* stage() const;

    // Engine internals.
    const std::shared_ptr<detail::StageLink>& _stageLinkRef() const { return _link; }
    virtual void _drawSelf(void* cairo, double alpha) const = 0;
    const TouchListener& _touchListener() const { return _touch; }
    const TapListener& _tapListener() const { return _tap; }
    // Local box of the object's own content, before the reference point is applied.
    virtual Bounds _localBox() const;
    // Local box of every pixel the object draws (strokes and glyphs may reach past the box):
    // the renderer skips an object whose ink lies wholly outside the screen or its mask.
    virtual Bounds _inkBox() const { return _localBox(); }
    // Non-null for groups, which the renderer walks itself.
    virtual const Group* _asGroup() const { return nullptr; }
    // Maps a local box to the parent's coordinates (the box around its corners).
    Bounds _boxToParent(const Bounds& b) const;
    // Maps a local point to the parent's coordinates.
    void _toParent(double& px, double& py) const;
    // Maps a parent point to local coordinates.
    void _fromParent(double& px, double& py) const;
    // The anchor (reference point) in local coordinates.
    void _anchor(double& ax, double& ay) const;

    // The last frame of the stage's damage record that noted this object as changed.
    mutable std::uint64_t _damageMark = 0;

protected:
    explicit DisplayObject(std::shared_ptr<detail::StageLink> link);
    // Before a change: what the object shows now is to be drawn again.
    void willChange() const;
    // After a change: what it shows then is drawn in the next frame.
    void invalidate() const;
    // The object moved, or its size or ink changed: the parents' kept bounds are stale.
    void geometryChanged() const;
    // Something inside the groups above changed: their kept pictures are stale.
    void dropPicturesAbove() const;

    std::shared_ptr<detail::StageLink> _link;

private:
    friend class Group;
    double _x = 0, _y = 0, _alpha = 1, _xScale = 1, _yScale = 1;
    bool _isVisible = true;
    ReferencePoint _ref = ReferencePoint::Center;
    // Groups pin their anchor when the reference point is set (children added later do
    // not move the group); other objects keep it as a fraction of their size.
    bool _pinnedAnchor = false;
    double _pinX = 0, _pinY = 0;
    Group* _parent = nullptr;
    TouchListener _touch;
    TapListener _tap;
};

// Fonts are looked up by name; these two name the platform's system fonts.
inline constexpr const char* systemFont = "SystemFont";
inline constexpr const char* systemFontBold = "SystemFont-Bold";

class Image;
class Rect;
class Text;

// An image sheet: frames (1-based) in one picture. Coordinates are in sheet units; when the
// picture holds more pixels than sheetContentWidth, frames are scaled to match.
struct SheetFrame {
    double x = 0, y = 0, width = 0, height = 0;
    // Trimmed frames: where the trimmed rectangle lies inside the untrimmed picture.
    std::optional<double> sourceX{}, sourceY{}, sourceWidth{}, sourceHeight{};
    // The picture's name, shown by dumps; without one an image names "file#frame".
    std::string name{};
};
struct SheetOptions {
    std::vector<SheetFrame> frames{};
    double sheetContentWidth = 0, sheetContentHeight = 0; // 0: the picture's own size
};

class ImageSheet {
public:
    const std::string& file() const { return _file; }
    int frameCount() const { return int(_options.frames.size()); }
    const SheetOptions& options() const { return _options; }
    // False when the picture failed to load (frames show placeholders); decodes it if need be.
    bool loaded() const;
    // The picture's file was found and its header read; its pixels wait for the first draw.
    bool opened() const { return _bits != nullptr; }

    // Engine internals.
    ImageSheet(std::string file, SheetOptions options, std::shared_ptr<detail::Bitmap> bitmap);
    const std::shared_ptr<detail::Bitmap>& _bitmap() const { return _bits; }

private:
    std::string _file;
    SheetOptions _options;
    std::shared_ptr<detail::Bitmap> _bits;
};

class Group : public DisplayObject {
public:
    const char* kind() const override { return "group"; }
    double width() const override;
    double height() const override;

    // Factories: the new object is added on top of this group's children. Rectangles, texts
    // and plain images are placed by their top-left corner at left/top, then keep the
    // Center reference point (so x/y name their centre) until it is changed.
    std::shared_ptr<Group> newGroup();
    // The variant for the stage's pixel scale ("name@2x.png") when it exists.
    std::shared_ptr<Image> newImage(const std::string& file, double left = 0, double top = 0);
    // Drawn at width x height content units, whatever the picture's size.
    std::shared_ptr<Image> newImageRect(const std::string& file, double width, double height);
    // One frame of a sheet, at its untrimmed size (a trimmed frame sits inside it).
    std::shared_ptr<Image> newImage(const std::shared_ptr<ImageSheet>& sheet, int frame);
    std::shared_ptr<Image> newImageRect(const std::shared_ptr<ImageSheet>& sheet, int frame,
                                        double width, double height);
    std::shared_ptr<Rect> newRect(double left, double top, double width, double height);
    std::shared_ptr<Rect> newRoundedRect(double left, double top, double width, double height,
                                         double cornerRadius);
    // Single line of text, as wide as it measures.
    std::shared_ptr<Text> newText(const std::string& text, double left, double top,
                                  const std::string& font, double size);
    // Wrapped at width; height 0 means as tall as the text measures.
    std::shared_ptr<Text> newText(const std::string& text, double left, double top, double width,
                                  double height, const std::string& font, double size);

    // Moves obj (from wherever it is) into this group, on top or at a 1-based index.
    void insert(const std::shared_ptr<DisplayObject>& obj);
    void insert(int index, const std::shared_ptr<DisplayObject>& obj);
    int numChildren() const { return int(_children.size()); }
    // 1-based, as insert counts; null when out of range.
    std::shared_ptr<DisplayObject> child(int index) const;
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return _children; }
    // Removes every child, last first.
    void removeAll();

    // A grey-scale picture clipping the group: white shows, black hides, outside it hides.
    // Centred on the group's origin plus maskX/maskY, scaled by maskScaleX/Y. Its sides must
    // be multiples of 4 pixels; a wrong size or a missing file logs and shows a placeholder.
    void setMask(const std::string& file);
    void clearMask();
    bool hasMask() const { return bool(_mask); }
    // The picture asked for by the last setMask ("" after clearMask), applied or not.
    const std::string& maskFile() const { return _maskFile; }
    void setMaskPosition(double x, double y);
    void setMaskScale(double sx, double sy);
    double maskX() const { return _maskX; }
    double maskY() const { return _maskY; }
    double maskScaleX() const { return _maskScaleX; }
    double maskScaleY() const { return _maskScaleY; }

    // Drawn as one picture while on (a group that slides or scrolls as one): the picture is
    // kept while nothing inside changes, and a frame composites it, at the group's position
    // rounded to whole device pixels, instead of drawing what the group holds. Beside the
    // group drawn straight it sits up to half a pixel off, and its translucent pixels may
    // differ by one level per channel. A masked group, or one larger than MAX_PICTURE_PIXELS
    // on screen, is drawn straight all the same.
    void setCachedPicture(bool on);
    bool cachedPicture() const { return _cachedPicture; }
    static constexpr double MAX_PICTURE_PIXELS = 4096.0 * 1024;

    // Engine internals.
    explicit Group(std::shared_ptr<detail::StageLink> link);
    ~Group() override;
    // Both are kept until a child moves or changes size, or the children change.
    Bounds _localBox() const override;
    Bounds _inkBox() const override;
    const Group* _asGroup() const override { return this; }
    void _drawSelf(void* cairo, double alpha) const override;
    // A child (or this group's mask) changed: drops the kept bounds here and above.
    void _boundsChanged();
    // Positions of the children whose ink may meet box (local units), in drawing order.
    // Groups of many children answer from a kept index, without looking at each child.
    void _childrenMeeting(const Bounds& box, std::vector<std::size_t>& out) const;
    const std::shared_ptr<detail::Bitmap>& _maskBitmap() const { return _mask; }
    bool _maskBad() const { return _maskFailed; }
    // The mask's rectangle in local units.
    Bounds _maskRect() const;
    // The part of box (local units) that can show through the group's mask: all of it
    // while there is no mask or it is not yet decoded (its failure outline may show).
    Bounds _showable(const Bounds& box) const;
    // The kept picture (setCachedPicture), dropped when anything inside the group changes.
    mutable std::unique_ptr<detail::GroupPicture> _picture;

private:
    friend class DisplayObject;
    void adopt(const std::shared_ptr<DisplayObject>& obj, std::size_t at);
    template <class T> std::shared_ptr<T> add(std::shared_ptr<T> obj);

    std::vector<std::shared_ptr<DisplayObject>> _children;
    std::shared_ptr<detail::Bitmap> _mask;
    std::string _maskFile;
    bool _maskFailed = false;
    double _maskX = 0, _maskY = 0, _maskScaleX = 1, _maskScaleY = 1;
    double _maskScale = 1; // pixels per content unit of the mask picture
    void keepBounds() const;
    mutable bool _boundsKept = false;
    mutable Bounds _box, _ink;
    mutable std::unique_ptr<detail::ChildIndex> _index;
    bool _cachedPicture = false;
};

class Image : public DisplayObject {
public:
    const char* kind() const override { return "image"; }
    double width() const override { return _width; }
    double height() const override { return _height; }
    // Changes the drawn size in content units.
    void setSize(double width, double height);
    // The file name asked for; for a sheet frame its name, or "sheet#frame".
    const std::string& imageName() const { return _name; }
    // The file actually opened (with its variant suffix); empty when it could not be opened.
    const std::string& resolvedPath() const { return _path; }
    // Pictures are decoded when first drawn; this decodes now if need be, and is false when
    // the picture could not be opened or decoded (a placeholder shows).
    bool loaded() const;
    int frame() const { return _frame; }

    // Engine internals.
    Image(std::shared_ptr<detail::StageLink> link, std::string name, std::string path,
          std::shared_ptr<detail::Bitmap> bits, double width, double height);
    Bounds _inkBox() const override;
    void _setFrame(std::shared_ptr<ImageSheet> sheet, int frame);
    void _drawSelf(void* cairo, double alpha) const override;

private:
    std::string _name, _path;
    std::shared_ptr<detail::Bitmap> _bits;
    std::shared_ptr<ImageSheet> _sheet;
    int _frame = 0;
    double _width = 0, _height = 0;
};

class Rect : public DisplayObject {
public:
    const char* kind() const override { return _radius > 0 ? "roundedRect" : "rect"; }
    double width() const override { return _width; }
    double height() const override { return _height; }
    void setSize(double width, double height);
    double cornerRadius() const { return _radius; }

    void setFillColor(Color c);
    void setStrokeColor(Color c);
    void setStrokeWidth(double w); // in content units; the stroke is centred on the edge
    Color fillColor() const { return _fill; }
    Color strokeColor() const { return _stroke; }
    double strokeWidth() const { return _strokeWidth; }

    // Engine internals.
    Rect(std::shared_ptr<detail::StageLink> link, double width, double height, double radius);
    Bounds _inkBox() const override;
    void _drawSelf(void* cairo, double alpha) const override;

private:
    double _width, _height, _radius;
    Color _fill{255, 255, 255, 255};
    Color _stroke{0, 0, 0, 255};
    double _strokeWidth = 0;
};

enum class TextAlign { Left, Center, Right };

class Text : public DisplayObject {
public:
    const char* kind() const override { return "text"; }
    double width() const override;
    double height() const override;

    const std::string& text() const { return _text; }
    void setText(const std::string& text); // the reference point stays where it is
    void setTextColor(Color c);
    Color textColor() const { return _color; }
    void setFont(const std::string& font, double size);
    const std::string& font() const { return _font; }
    double size() const { return _size; }
    // Alignment of the lines of a wrapped text inside its width.
    void setAlignment(TextAlign a);
    TextAlign alignment() const { return _align; }
    // 0 for a single line, else the wrapping width.
    double wrapWidth() const { return _wrapWidth; }
    // The widest a single-line text may draw, in content units (0: as wide as it measures).
    // A longer text is drawn shortened at its end with an ellipsis, and its width and bounds
    // are those of what is drawn; text() stays the whole text. Wrapped texts ignore it.
    void setMaxWidth(double width);
    double maxWidth() const { return _maxWidth; }
    // The drawn text is shorter than text().
    bool isShortened() const;
    // From the top of the text's box down to its first line's baseline, in content units: a
    // line that needs a taller fallback font for some of its characters lies lower in it.
    double baseline() const;

    // Engine internals.
    Text(std::shared_ptr<detail::StageLink> link, std::string text, std::string font, double size,
         double wrapWidth, double fixedHeight);
    ~Text() override;
    Bounds _inkBox() const override;
    void _drawSelf(void* cairo, double alpha) const override;

private:
    const detail::TextLayout& layout() const;

    std::string _text, _font;
    double _size;
    double _wrapWidth, _fixedHeight;
    double _maxWidth = 0;
    Color _color{255, 255, 255, 255};
    TextAlign _align = TextAlign::Left;
    mutable std::unique_ptr<detail::KeptLayout> _layout;
};

} // namespace platform

#include "platform/display/stage.h"
