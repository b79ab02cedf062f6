// Internals shared by the display engine's sources: the stage link, decoded pictures, text
// layouts and the font and picture loaders. Nothing outside platform/ includes this.
#pragma once

#include "common/result.h"
#include "platform/display/display.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

class ArtworkPack;
struct PackedPicture;

// Lets objects that outlive their stage find out that it is gone.
struct StageLink {
    Stage* stage = nullptr;
};

// A picture file: its size, read from the header when it is opened, and its pixels as a
// premultiplied ARGB32 surface, decoded on first use (a hidden screen's pictures never are).
struct Bitmap {
    std::string path;
    int width = 0, height = 0;
    cairo_surface_t* luma = nullptr; // the mask form, made on first use
    // The file it was read from as it was then (device, inode, size, change time): a file
    // replaced since is read anew.
    std::string fileStamp{};
    // Set when the build's artwork pack holds this picture as its file is now: the pixels are
    // the pack's rows, not a decoding of the file.
    std::shared_ptr<const ArtworkPack> pack{};
    const PackedPicture* packed = nullptr;
    Bitmap(std::string path, int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    // The pixels, decoded (or taken from the pack) on the first call; null (logged once) when
    // the file does not decode.
    cairo_surface_t* pixels();
    bool decoded() const { return _surface != nullptr; }

private:
    cairo_surface_t* _surface = nullptr;
    bool _failed = false;
};

// The most pixels a picture may declare, a GIF's screen and each of its frames included: above
// every picture of the app and the dashboard, and the surface it needs (64 MiB) is checked
// before any is made, so a small file declaring a huge size is a damaged picture.
inline constexpr std::int64_t MAX_PICTURE_PIXELS = 4096 * 4096;

// Opens a PNG, JPEG or GIF picture (told by content, not by name) and reads its size from its
// header; the reason when it is none of these, its size is unreadable or it declares more than
// MAX_PICTURE_PIXELS.
common::Result<std::shared_ptr<Bitmap>> openImage(const std::string& path);
// Decodes a whole picture file (never null on success), or the reason it does not decode.
common::Result<cairo_surface_t*> decodeImageFile(const std::string& path);
// How many picture files have been decoded in this process (tests count them).
std::uint64_t picturesDecoded();
// A grey-scale copy as an A8 surface: the luminance becomes the coverage (cached). Null
// when the picture does not decode.
cairo_surface_t* luminanceMask(Bitmap& bitmap);

struct TextLayout {
    PangoLayout* layout = nullptr;
    double width = 0, height = 0; // logical size in content units
    Bounds ink{};                 // where the glyphs reach, in content units
    bool fallback = false;        // the font did not resolve
    bool shortened = false;       // an ellipsis stands for the end of the text
    TextLayout() = default;
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
};

// A layout of text in the named font at size content units; wrapped when wrapWidth > 0, else
// shortened with an ellipsis at its end to maxWidth when that is > 0 and the text is wider.
// Text that is not UTF-8 is read as ISO-8859-1. Layouts are measured at 72 dpi without
// hinting, so one serves every pixel scale.
std::unique_ptr<TextLayout> layoutText(const std::string& text, const std::string& font,
                                       double size, double wrapWidth, double maxWidth = 0);
// How many layouts layoutText has made in this process (tests count them).
std::uint64_t layoutsMade();

// A layout kept between frames: laid out again only when its text, font, size, wrapping
// width, widest width or alignment changes.
class KeptLayout {
public:
    const TextLayout& get(const std::string& text, const std::string& font, double size,
                          double wrapWidth, PangoAlignment align = PANGO_ALIGN_LEFT,
                          double maxWidth = 0);

private:
    std::unique_ptr<TextLayout> _layout;
    std::string _text, _font;
    double _size = 0, _wrapWidth = 0, _maxWidth = 0;
    PangoAlignment _align = PANGO_ALIGN_LEFT;
};
// The Pango context of the app-private font setup.
PangoContext* fontContext();
// The font configuration that context draws from (the process's current one, kept for the run).
FcConfig* fontConfig();
// The family a font name resolves to ("Liberation Sans", ...); the fallback for unknown names.
std::string resolvedFamily(const std::string& font);

// The visible stand-in for a picture or mask that failed: a magenta frame with a cross.
void drawPlaceholder(cairo_t* cr, double width, double height, double alpha);
void setColor(cairo_t* cr, Color c, double alpha);
// Draws o (and its subtree) with its own transform, inside a parent drawn at alpha, leaving
// out what lies wholly outside clip (in the parent's units; the parent is the stage's
// content area when o is the root).
void drawObject(cairo_t* cr, const DisplayObject& o, double alpha, const Bounds& clip);
// Draws children [from, to) of g as drawObject draws them inside g (g without a mask and with
// fewer children than its index needs), g's transform and alpha applied.
void drawChildRange(cairo_t* cr, const Group& g, std::size_t from, std::size_t to,
                    const Bounds& clip);

// The kept picture of a group drawn as one (Group::setCachedPicture): its pixels, the group's
// local origin at pixel (-x, -y), drawn at this scale (device pixels per local unit) and alpha.
struct GroupPicture {
    cairo_surface_t* surface = nullptr;
    double xScale = 0, yScale = 0, alpha = 0;
    int x = 0, y = 0;
    GroupPicture();
    ~GroupPicture();
    GroupPicture(const GroupPicture&) = delete;
    GroupPicture& operator=(const GroupPicture&) = delete;
    // How many are kept in this process (none: a change looks up no group above it).
    static std::uint64_t kept();
};

// How many objects the renderer has looked at in this process, drawn or left out (tests
// check that a long list is not walked).
std::uint64_t objectsConsidered();

// Children of a group sorted by the top of their ink, with the lowest bottom of each run
// kept in a tree, so the ones meeting a box are found without looking at the others.
struct ChildIndex {
    std::vector<std::size_t> order; // child positions, by ink top
    std::vector<Bounds> ink;        // their ink in the group's units, in that order
    std::vector<double> maxBottom;  // segment tree over ink.yMax (leaves from size on)
    std::size_t size = 0;
    explicit ChildIndex(const std::vector<std::shared_ptr<DisplayObject>>& children);
    void meeting(const Bounds& box, std::vector<std::size_t>& out) const;
};

} // namespace platform::detail
