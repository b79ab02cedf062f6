// Draws the dashboard's artwork into cloud_assets/: the three sheet images at the rectangles
// their descriptions give (the descriptions are copied beside them), and the two list masks.
// Every picture is drawn in 1x units inside the box that its trimmed 4x frame keeps, so a
// frame shows the same at 1x, 2x and 4x at its size in content units.
//
//   velmora-cloud-assets provider/artwork build/debug/cloud_assets
#include "platform/base/json.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/display/picture_files.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// Cairo measures angles from the positive x axis towards positive y. With y running down they grow
// clockwise, so PI * 0.5 points down and PI * 1.5 points up.
constexpr double PI = std::numbers::pi;

using Colour = platform::InkColour;
using platform::hexColour;
using platform::setSourceColour;

// The look of a picture at rest and pressed.
Colour ink(bool over) {
    return over ? hexColour(0xf47e20) : hexColour(0xcccccc);
}

// Strokes in the colour the caller has set. The round caps reach half the width past both ends, so
// the mark is longer than its coordinates say. The width and the cap stay set on the context
// afterwards.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Both strokes are diagonals of a square with sides of 2 * half around the centre; the round caps
// of line() add to that.
void cross(cairo_t* cr, double cx, double cy, double half, double width) {
    line(cr, cx - half, cy - half, cx + half, cy + half, width);
    line(cr, cx - half, cy + half, cx + half, cy - half, width);
}

// A round button with a cross: the close button of the screens.
void closeButton(cairo_t* cr, bool over) {
    cairo_arc(cr, 15.25, 14.75, 11.5, 0, 2 * PI);
    setSourceColour(cr, over ? hexColour(0xf47e20) : hexColour(0x2a2a2a));
    // The fill keeps the circle as the current path, so the white ring is stroked along the same
    // edge. The ring reaches 1 unit beyond the radius, to 12.5.
    cairo_fill_preserve(cr);
    setSourceColour(cr, hexColour(0xffffff));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cross(cr, 15.25, 14.75, 4.5, 2.5);
}

// A disc with a minus sign. With its caps the bar runs from 4.5 to 13.5, inside the disc's 2.2 to
// 15.8.
void deleteButton(cairo_t* cr, bool over) {
    cairo_arc(cr, 9, 9, 6.8, 0, 2 * PI);
    setSourceColour(cr, over ? hexColour(0x8c1e18) : hexColour(0xd23c32));
    cairo_fill(cr);
    setSourceColour(cr, hexColour(0xffffff));
    line(cr, 5.5, 9, 12.5, 9, 2);
}

// The badge: a gauge with its needle in a ring, over a warm disc.
void logo(cairo_t* cr, bool) {
    const double c = 74.75;
    // The inner circle lies up and to the left of the centre, which puts the light there. The
    // outer radius of 73 is just beyond the disc's 72, so the gradient covers the whole disc.
    cairo_pattern_t* disc = cairo_pattern_create_radial(c - 20, c - 25, 8, c, c, 73);
    cairo_pattern_add_color_stop_rgb(disc, 0, 0.99, 0.62, 0.22);
    cairo_pattern_add_color_stop_rgb(disc, 1, 0.62, 0.12, 0.08);
    cairo_arc(cr, c, c, 72, 0, 2 * PI);
    cairo_set_source(cr, disc);
    cairo_fill(cr);
    // The context holds its own reference to the pattern while it is the source; this gives up the
    // one from the create call.
    cairo_pattern_destroy(disc);
    setSourceColour(cr, hexColour(0xffffff, 0.9));
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, c, c, 65, 0, 2 * PI);
    cairo_stroke(cr);
    // The gauge's scale with eleven ticks.
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The scale sweeps 252 degrees clockwise around a point 8 below the badge's centre, from the
    // lower left over the top to the lower right, and leaves the gap at the bottom.
    cairo_arc(cr, c, c + 8, 48, PI * 0.8, PI * 2.2);
    cairo_stroke(cr);
    for (int i = 0; i <= 10; ++i) {
        // Ten steps of 25.2 degrees share the arc's start and end. Ticks 0, 5 and 10 are longer
        // and thicker; tick 5 falls on PI * 1.5, straight up. All end at radius 41, short of the
        // arc's inner edge at 44.5.
        const double a = PI * 0.8 + i * PI * 1.4 / 10;
        const double inner = i % 5 == 0 ? 30 : 36;
        line(cr, c + inner * std::cos(a), c + 8 + inner * std::sin(a), c + 41 * std::cos(a),
             c + 8 + 41 * std::sin(a), i % 5 == 0 ? 4 : 2.5);
    }
    // The needle towards the top of the scale, and its hub.
    setSourceColour(cr, hexColour(0x1d1d1f));
    // PI * 1.72 lies about two thirds of the way along the scale, some 40 degrees right of
    // straight up. It turns about the scale's centre, so the hub drawn next covers its lower end.
    line(cr, c, c + 8, c + 30 * std::cos(PI * 1.72), c + 8 + 30 * std::sin(PI * 1.72), 5);
    cairo_arc(cr, c, c + 8, 8, 0, 2 * PI);
    cairo_fill(cr);
    // Two bars and a bridge under the hub.
    setSourceColour(cr, hexColour(0xffffff));
    // The three rectangles gather in one path and are filled together. The bridge spans c - 13 to
    // c + 13, exactly the space between the bars.
    platform::addRoundedRect(cr, c - 22, c + 28, 9, 26, 2);
    platform::addRoundedRect(cr, c + 13, c + 28, 9, 26, 2);
    platform::addRoundedRect(cr, c - 13, c + 37, 26, 8, 2);
    cairo_fill(cr);
}

void trophy(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    cairo_move_to(cr, 10, 7.5);
    cairo_line_to(cr, 26.5, 7.5);
    // The two curves mirror each other about x = 18.25 and meet at the bottom of the cup, 19.5.
    cairo_curve_to(cr, 26.5, 15, 23, 19.5, 18.25, 19.5);
    cairo_curve_to(cr, 13.5, 19.5, 10, 15, 10, 7.5);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, 10, 11, 2.6, PI * 0.5, PI * 1.5);
    cairo_stroke(cr);
    // The negative direction takes this arc through the right-hand side, so the handle bulges
    // outwards. A plain cairo_arc between the same angles would bulge into the cup, as the left
    // handle's does away from it.
    cairo_arc_negative(cr, 26.5, 11, 2.6, PI * 0.5, PI * 1.5);
    cairo_stroke(cr);
    cairo_rectangle(cr, 16.75, 19, 3, 5);
    cairo_fill(cr);
    platform::addRoundedRect(cr, 12, 24.5, 12.5, 4.5, 1);
    cairo_fill(cr);
}

// Draws in the current colour. head is the radius of the head, top the y of its highest point and
// bottom the y where the body ends.
void person(cairo_t* cr, double cx, double head, double top, double bottom) {
    cairo_arc(cr, cx, top + head, head, 0, 2 * PI);
    cairo_fill(cr);
    // This is the height of the curve's control points, not of the body itself, which reaches
    // three quarters of the way up to it. For person(cr, 11, 4, 8, 27.5) the head ends at 16, the
    // control points lie at 17.5 and the body peaks at 20.
    const double shoulders = top + 2 * head + 1.5;
    const double half = head * 1.7;
    cairo_move_to(cr, cx - half, bottom);
    cairo_curve_to(cr, cx - half, shoulders, cx + half, shoulders, cx + half, bottom);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The bodies overlap at the base, from about 15.3 to 17.8; having one colour, they merge into a
// group.
void friendsIcon(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    person(cr, 11, 4, 8, 27.5);
    person(cr, 23.5, 4.8, 6.5, 27.5);
}

// The steps share the baseline 28.5 and stand 0.75 apart. Their tops at 18, 10.5 and 14.5 make the
// middle one the highest, and the dark stroke marks it.
void podium(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    platform::addRoundedRect(cr, 6.5, 18, 7, 10.5, 1);
    platform::addRoundedRect(cr, 14.25, 10.5, 6.5, 18, 1);
    platform::addRoundedRect(cr, 21.5, 14.5, 7, 14, 1);
    cairo_fill(cr);
    setSourceColour(cr, hexColour(0x303030));
    line(cr, 17.5, 13.5, 17.5, 17.5, 1.6);
}

void bubble(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    platform::addRoundedRect(cr, 4.5, 9.5, 26, 13, 4);
    cairo_fill(cr);
    // The tail starts at 21, inside the body that ends at 22.5, so no gap shows between them.
    cairo_move_to(cr, 9, 21);
    cairo_line_to(cr, 8.5, 25.5);
    cairo_line_to(cr, 14, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
    setSourceColour(cr, hexColour(0x303030));
    // The dots are spaced evenly about 17.5, the middle of the body.
    for (double x : {12.0, 17.5, 23.0}) {
        cairo_arc(cr, x, 16, 1.5, 0, 2 * PI);
        cairo_fill(cr);
    }
}

void newspaper(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    platform::addRoundedRect(cr, 7, 7, 21, 21.5, 2);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_rectangle(cr, 10, 10.5, 7, 6);
    cairo_fill(cr);
    // Two short lines stand beside the filled picture block; the three below it run the full
    // width.
    for (double y : {11.5, 15.0})
        line(cr, 19.5, y, 24.5, y, 1.5);
    for (double y : {19.5, 22.5, 25.5})
        line(cr, 10.5, y, 24.5, y, 1.5);
}

void bell(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    // The outline is symmetric about x = 17.5. The knob overlaps its top, while the clapper starts
    // at 25.4, just under the rim at 25.
    cairo_move_to(cr, 10.5, 25);
    cairo_curve_to(cr, 13, 22, 11.5, 9.5, 17.5, 8.5);
    cairo_curve_to(cr, 23.5, 9.5, 22, 22, 24.5, 25);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, 17.5, 7.8, 1.6, 0, 2 * PI);
    cairo_fill(cr);
    cairo_arc(cr, 17.5, 27.4, 2, 0, 2 * PI);
    cairo_fill(cr);
}

void globe(cairo_t* cr, bool over) {
    setSourceColour(cr, ink(over));
    const double cx = 17.5, cy = 17.25, r = 10.5;
    cairo_set_line_width(cr, 1.8);
    cairo_arc(cr, cx, cy, r, 0, 2 * PI);
    cairo_stroke(cr);
    // The narrowed scale applies only while the circle is added, which makes it an ellipse.
    // Cairo's path is not part of the saved state, so it survives the restore, and stroking after
    // that keeps the line equally thick all round.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 0.45, 1);
    cairo_arc(cr, 0, 0, r, 0, 2 * PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    line(cr, cx, cy - r, cx, cy + r, 1.4);
    line(cr, cx - r, cy, cx + r, cy, 1.4);
    // At 5.2 from the centre the circle is about 9.1 wide to each side. The line's 8.9 plus its
    // round cap ends within the ring's stroke.
    line(cr, cx - r * 0.85, cy - 5.2, cx + r * 0.85, cy - 5.2, 1.2);
    line(cr, cx - r * 0.85, cy + 5.2, cx + r * 0.85, cy + 5.2, 1.2);
}

// right and bottom are the coordinates of the plate's far edges, not its size: the plate runs from
// 1.5 to them, and its border 0.75 further. The sign is centred on the plate, not on the frame.
void popupButton(cairo_t* cr, double right, double bottom, unsigned fill, bool confirm) {
    platform::addRoundedRect(cr, 1.5, 1.5, right - 1.5, bottom - 1.5, 5);
    setSourceColour(cr, hexColour(fill));
    cairo_fill_preserve(cr);
    setSourceColour(cr, hexColour(0xffffff));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    const double cx = (1.5 + right) / 2, cy = (1.5 + bottom) / 2;
    if (!confirm) {
        cross(cr, cx, cy, 6, 3);
        return;
    }
    // The tick is one path with a round join; two separate calls of line() would not share a
    // corner.
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, cx - 7, cy);
    cairo_line_to(cr, cx - 2, cy + 5.5);
    cairo_line_to(cr, cx + 7.5, cy - 6);
    cairo_stroke(cr);
}

// draw works in 1x units from the picture's top left corner. The caller sets the position, scale
// and clip beforehand, so one function serves all three sheets.
struct Art {
    double width, height; // the 1x frame
    std::function<void(cairo_t*, bool over)> draw;
};

// The pictures by name; an "_over" name is the pressed look of the one before it.
const std::map<std::string, Art>& artByName() {
    // Built at the first call and kept, so references and iterators into it stay valid. The keys
    // are names as baseName returns them, without "_over" or a scale suffix. The logo and the
    // popup buttons look the same in both states.
    static const std::map<std::string, Art> art = {
        {"button_close", {30, 30, closeButton}},
        {"button_delete", {18, 18, deleteButton}},
        {"halvane_logo", {150, 150, logo}},
        {"dash_achievements", {35, 35, trophy}},
        {"dash_friends", {35, 35, friendsIcon}},
        {"dash_leaderboards", {35, 35, podium}},
        {"dash_messages", {35, 35, bubble}},
        {"dash_news", {35, 35, newspaper}},
        {"dash_notifications", {35, 35, bell}},
        {"dash_social", {35, 35, globe}},
        {"popup_cancel",
         {28, 28, [](cairo_t* cr, bool) { popupButton(cr, 26, 26.5, 0xb0302a, false); }}},
        {"popup_confirm",
         {28, 28, [](cairo_t* cr, bool) { popupButton(cr, 26.5, 26.5, 0x2f8f3a, true); }}},
    };
    return art;
}

// A picture's place in its sheet, in that sheet's pixels. The source values tell where the trimmed
// rectangle lay in the untrimmed picture and how large that picture was.
struct Frame {
    std::string name;
    double x, y, width, height;
    double sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};

// size serves as both width and height of the image, so sheets are square.
struct Sheet {
    int size = 0;
    std::vector<Frame> frames;
};

// Gives nothing when the file cannot be read, is not a JSON object or has no "frames". Members
// missing from a frame become an empty name or 0.
std::optional<Sheet> readSheet(const std::string& path) {
    const auto text = platform::readWholeFile(path);
    const auto json = text ? platform::decodeJson(*text) : std::nullopt;
    if (!json || !json->is_object() || !json->contains("frames")) return std::nullopt;
    Sheet sheet;
    sheet.size = json->value("sheetContentWidth", 0);
    for (const auto& f : (*json)["frames"]) {
        sheet.frames.push_back({f.value("name", ""), f.value("x", 0.0), f.value("y", 0.0),
                                f.value("width", 0.0), f.value("height", 0.0),
                                f.value("sourceX", 0.0), f.value("sourceY", 0.0),
                                f.value("sourceWidth", 0.0), f.value("sourceHeight", 0.0)});
    }
    return sheet;
}

// "dash_news_over@2x" -> "dash_news", over.
std::string baseName(const std::string& name, bool& over) {
    // Without an '@', find gives npos and substr keeps the whole name. The length test below
    // leaves a name that is only "_over" untouched.
    std::string base = name.substr(0, name.find('@'));
    over = base.size() > 5 && base.compare(base.size() - 5, 5, "_over") == 0;
    if (over) base.resize(base.size() - 5);
    return base;
}

// The box (1x units) that the trimmed 4x frame of a picture keeps.
struct Box {
    double x, y, width, height;
};

// A frame without a known picture or box is reported and left empty, and the others are still
// drawn. The sheet is written even then, but the result is false.
bool drawSheet(const std::string& out, const Sheet& sheet, double scale,
               const std::map<std::string, Box>& keep) {
    bool ok = true;
    const platform::Picture pic = platform::drawPicture(sheet.size, sheet.size, [&](void* c) {
        auto* cr = static_cast<cairo_t*>(c);
        for (const Frame& f : sheet.frames) {
            bool over = false;
            const std::string base = baseName(f.name, over);
            const auto art = artByName().find(base);
            const auto box = keep.find(base);
            if (art == artByName().end() || box == keep.end()) {
                std::fprintf(stderr, "velmora-cloud-assets: no picture \"%s\"\n", f.name.c_str());
                ok = false;
                continue;
            }
            const Box& b = box->second;
            // At 1x and 2x the frame holds the untrimmed picture, so its origin goes to the
            // frame's corner. The clip comes after the scaling because the box is in 1x units; it
            // cuts away what the trimmed 4x frame lacks.
            if (scale < 4) {
                cairo_save(cr);
                cairo_translate(cr, f.x, f.y);
                cairo_scale(cr, scale, scale);
                cairo_rectangle(cr, b.x, b.y, b.width, b.height);
                cairo_clip(cr);
                art->second.draw(cr, over);
                // Clips can only shrink until the state is restored; without this the next frame
                // would be cut by this one's box.
                cairo_restore(cr);
                continue;
            }
            // Drawn untrimmed, then only the kept rectangle goes into the sheet.
            cairo_surface_t* whole = cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, int(f.sourceWidth), int(f.sourceHeight));
            cairo_t* wc = cairo_create(whole);
            cairo_scale(wc, scale, scale);
            cairo_rectangle(wc, b.x, b.y, b.width, b.height);
            cairo_clip(wc);
            art->second.draw(wc, over);
            cairo_destroy(wc);
            cairo_save(cr);
            cairo_rectangle(cr, f.x, f.y, f.width, f.height);
            cairo_clip(cr);
            // Shifts the whole picture so that its pixel (sourceX, sourceY) lands on the frame's
            // corner. With sourceX 8 and x 100 the surface starts at 92, and the clip keeps those
            // first 8 columns off the neighbouring frame.
            cairo_set_source_surface(cr, whole, f.x - f.sourceX, f.y - f.sourceY);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(whole);
        }
    });
    if (!platform::writePicture(out, pic)) {
        std::fprintf(stderr, "velmora-cloud-assets: cannot write %s\n", out.c_str());
        return false;
    }
    return ok;
}

// White where the list shows, black around it; sides in multiples of 4 pixels.
bool drawMask(const std::string& out, double listWidth, double listHeight, double scale) {
    // The added 2 leaves at least 1 unit of black on every side before rounding up. 278 x 302
    // gives 280 x 304, and 438 x 162 gives 440 x 164.
    const double w = std::ceil((listWidth + 2) / 4) * 4, h = std::ceil((listHeight + 2) / 4) * 4;
    const platform::Picture pic =
        platform::drawPicture(int(w * scale), int(h * scale), [&](void* c) {
            auto* cr = static_cast<cairo_t*>(c);
            cairo_scale(cr, scale, scale);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_fill(cr);
            cairo_rectangle(cr, (w - listWidth) / 2, (h - listHeight) / 2, listWidth, listHeight);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        });
    if (!platform::writePicture(out, pic)) {
        std::fprintf(stderr, "velmora-cloud-assets: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

} // namespace

// Reads and copies all descriptions before drawing, since the 1x and 2x sheets need the boxes from
// the 4x one. Returns 2 for wrong arguments, 1 for a failure and 0 when everything was written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-cloud-assets DESCRIPTIONS_DIR OUTPUT_DIR\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    if (!platform::makeDirectories(out)) {
        std::fprintf(stderr, "velmora-cloud-assets: cannot make %s\n", out.c_str());
        return 1;
    }
    std::map<int, Sheet> sheets;
    for (int scale : {1, 2, 4}) {
        const std::string name = "cloud_imagesheet_" + std::to_string(scale) + "x.json";
        auto sheet = readSheet(in + "/" + name);
        const auto text = platform::readWholeFile(in + "/" + name);
        // The copy is made from the raw text, because readSheet returns only the parsed frames. A
        // result from writeFileAtomically that tests true counts as failure.
        if (!sheet || !text || platform::writeFileAtomically(out + "/" + name, *text)) {
            std::fprintf(stderr, "velmora-cloud-assets: cannot copy %s\n", name.c_str());
            return 1;
        }
        sheets[scale] = std::move(*sheet);
    }
    std::map<std::string, Box> keep;
    for (const Frame& f : sheets[4].frames) {
        bool over = false;
        // Pixels of the 4x sheet become 1x units: a sourceX of 8 and a width of 104 give 2 and 26.
        // A picture and its "_over" look share one entry, so the later frame in the file decides
        // the box for both.
        keep[baseName(f.name, over)] = {f.sourceX / 4, f.sourceY / 4, f.width / 4, f.height / 4};
    }
    bool ok = true;
    // drawSheet stands before "&& ok" so that it runs even after a failure; the remaining sheets
    // are still written and their problems reported. The masks below do the same.
    for (auto& [scale, sheet] : sheets)
        ok = drawSheet(out + "/cloud_imagesheet_" + std::to_string(scale) + "x.png", sheet, scale,
                       keep) &&
             ok;
    // The lists' rectangles: portrait 278 x 302, landscape 438 x 162.
    for (double scale : {1.0, 2.0}) {
        const std::string suffix = scale == 2 ? "@2x" : "";
        ok = drawMask(out + "/mask-portrait" + suffix + ".png", 278, 302, scale) && ok;
        // The landscape list's mask goes out under this name.
        ok = drawMask(out + "/mask-320x366" + suffix + ".png", 438, 162, scale) && ok;
    }
    return ok ? 0 : 1;
}
