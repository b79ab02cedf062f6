/*
 * Builds a scene that tries out the engine: scaled pictures, text, shapes, a masked list, buttons,
 * a transition, a native text field and location events. makePictures() first draws the image
 * files, so that the stage can then load them by name. The callbacks share one Demo object, which
 * holds the items they change and is kept alive after demoScene() returns.
 */
#include "sim/demo_scene.h"

#include "platform/base/event_loop.h"
#include "platform/base/location/location.h"
#include "platform/base/log.h"
#include "platform/display/animation.h"
#include "platform/display/controls.h"
#include "platform/display/native_ui.h"
#include "platform/display/picture_files.h"
#include "platform/display/stage.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace sim {

namespace {

using platform::Color;
using platform::ReferencePoint;

// Draws the pictures anew on each call, replacing those of an earlier run. A picture that cannot
// be written is logged and the rest are still tried, but create_directories throws if the
// directory cannot be made.
void makePictures(const std::string& dir) {
    std::filesystem::create_directories(dir);
    auto save = [&](const std::string& name, const platform::Picture& p) {
        if (!platform::writePicture(dir + "/" + name, p))
            platform::log("Demo: cannot write " + name);
    };
    // k is the pixel scale: 320 x 568 for k = 1 and 640 x 1136 for k = 2. Coordinates and the line
    // width are multiplied by it, so both files show the same drawing.
    for (int k : {1, 2}) {
        // A dark blue background with a grid, at 1x and 2x.
        save(k == 1 ? "demo_bg.jpg" : "demo_bg@2x.jpg",
             platform::drawPicture(320 * k, 568 * k, [k](void* c) {
                 auto* cr = static_cast<cairo_t*>(c);
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 568 * k);
                 cairo_pattern_add_color_stop_rgb(g, 0, 0.05, 0.10, 0.22);
                 cairo_pattern_add_color_stop_rgb(g, 1, 0.01, 0.02, 0.06);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 // The context holds its own reference to the source pattern, so this gives up
                 // just ours.
                 cairo_pattern_destroy(g);
                 cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
                 cairo_set_line_width(cr, k);
                 for (int x = 0; x <= 320; x += 20) {
                     cairo_move_to(cr, x * k, 0);
                     cairo_line_to(cr, x * k, 568 * k);
                 }
                 // 568 is no multiple of 20, so the last horizontal line is at 560, while the
                 // vertical ones end exactly at 320.
                 for (int y = 0; y <= 568; y += 20) {
                     cairo_move_to(cr, 0, y * k);
                     cairo_line_to(cr, 320 * k, y * k);
                 }
                 // The grid is stroked as one path, so the translucent lines do not add up to
                 // brighter dots where they cross.
                 cairo_stroke(cr);
             }));
    }
    for (int pressed : {0, 1}) {
        save(pressed ? "demo_button2.gif" : "demo_button1.gif",
             platform::drawPicture(85, 42, [pressed](void* c) {
                 auto* cr = static_cast<cairo_t*>(c);
                 // The outline is inset by 1 because the stroke of width 2 reaches 1 pixel beyond
                 // it, just to the edge of the 85 x 42 picture.
                 platform::addRoundedRect(cr, 1, 1, 83, 40, 8);
                 if (pressed)
                     cairo_set_source_rgb(cr, 0.8, 0.4, 0.0);
                 else
                     cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
                 // Keeps the path, which the white stroke below uses again.
                 cairo_fill_preserve(cr);
                 cairo_set_source_rgb(cr, 1, 1, 1);
                 cairo_set_line_width(cr, 2);
                 cairo_stroke(cr);
             }));
    }
    // An image sheet of two 40 x 40 pictures, stored trimmed to their 32 x 32 middle.
    save("demo_sheet.png", platform::drawPicture(64, 32, [](void* c) {
             auto* cr = static_cast<cairo_t*>(c);
             for (int i = 0; i < 2; ++i) {
                 // The centres are at x = 16 and 48, the middles of the two 32-pixel cells; radius
                 // 15 leaves 1 pixel free on each side.
                 cairo_arc(cr, 16 + 32 * i, 16, 15, 0, 2 * M_PI);
                 if (i)
                     cairo_set_source_rgb(cr, 1.0, 0.55, 0.1);
                 else
                     cairo_set_source_rgb(cr, 0.3, 0.8, 0.3);
                 cairo_fill(cr);
             }
         }));
    // The list's mask: white inside, fading to black at the top and bottom edges.
    save("demo_mask.png", platform::drawPicture(280, 160, [](void* c) {
             auto* cr = static_cast<cairo_t*>(c);
             // The black ground remains as a 4-pixel border around the 272 x 152 rectangle filled
             // below.
             cairo_set_source_rgb(cr, 0, 0, 0);
             cairo_paint(cr);
             cairo_pattern_t* g = cairo_pattern_create_linear(0, 4, 0, 156);
             cairo_pattern_add_color_stop_rgb(g, 0, 0, 0, 0);
             // The gradient spans 152 pixels, so each fade takes 0.15 * 152 = 22.8 of them: full
             // white runs from about y = 26.8 to 133.2.
             cairo_pattern_add_color_stop_rgb(g, 0.15, 1, 1, 1);
             cairo_pattern_add_color_stop_rgb(g, 0.85, 1, 1, 1);
             cairo_pattern_add_color_stop_rgb(g, 1, 0, 0, 0);
             cairo_set_source(cr, g);
             cairo_rectangle(cr, 4, 4, 272, 152);
             cairo_fill(cr);
             cairo_pattern_destroy(g);
         }));
}

// State shared by the scene's callbacks. The items are filled in by demoScene(), and rt must
// outlive this object.
struct Demo {
    platform::Runtime& rt;
    std::shared_ptr<platform::Text> speed, taps;
    std::shared_ptr<platform::Rect> runner;
    std::shared_ptr<platform::TextField> field;
    int tapCount = 0;
    bool forward = true;

    explicit Demo(platform::Runtime& r) : rt(r) {}

    // Moves the marker to one end and, on completion, starts the way back, without end. runner
    // must be set before the first call. The callback holds a plain this, so the object must stay
    // alive while the transition runs.
    void bounce() {
        auto& tr = rt.stage->transitions();
        tr.to(runner,
              {.time = 1200,
               .x = forward ? 290.0 : 30.0,
               .transition = forward ? platform::easing::inOutCubic : platform::easing::outQuad,
               .onComplete = [this] {
                   // The direction is flipped first; otherwise the next move would aim at the end
                   // the marker has just reached.
                   forward = !forward;
                   bounce();
               }});
    }
};

} // namespace

void demoScene(platform::Runtime& rt, const std::string& pictureDir) {
    platform::Stage& stage = *rt.stage;
    const std::string dir = pictureDir + "/demo";
    makePictures(dir);
    // Lets the picture names below be given without their directory.
    stage.addResourceDir(dir);
    auto demo = std::make_shared<Demo>(rt);
    auto& root = stage.root();

    auto bg = root.newImageRect("demo_bg.jpg", 320, 568);
    bg->setReferencePoint(ReferencePoint::TopLeft);
    bg->setPosition(0, 0);
    bg->name = "background";

    auto title = root.newText("Velmora engine", 0, 0, "HelveticaNeue-Bold", 22);
    title->setPosition(160, 24);
    title->name = "title";

    // A readout placed by its bottom-right corner, with its unit beside it.
    auto panel = root.newRoundedRect(20, 120, 280, 150, 12);
    panel->setFillColor({255, 255, 255, 40});
    panel->setStrokeWidth(2);
    panel->setStrokeColor({255, 255, 204, 255});
    demo->speed = root.newText("0.00", 0, 0, platform::systemFontBold, 45);
    demo->speed->setTextColor({255, 255, 204});
    // With the bottom-right corner fixed at x = 258, a longer number grows to the left and never
    // runs into the unit, which starts at 259.
    demo->speed->setReferencePoint(ReferencePoint::BottomRight);
    demo->speed->setPosition(258, 200);
    demo->speed->name = "speed";
    auto unit = root.newText("km/h", 0, 0, platform::systemFontBold, 10);
    unit->setReferencePoint(ReferencePoint::BottomLeft);
    unit->setPosition(259, 193);
    auto label = root.newText("CURRENT", 0, 0, platform::systemFontBold, 10);
    label->setReferencePoint(ReferencePoint::CenterLeft);
    label->setPosition(40, 170);
    auto note =
        root.newText("Wrapped text in Verdana-Bold: the readout follows the location events "
                     "of the script, and every location error opens its own alert.",
                     30, 210, 260, 0, "Verdana-Bold", 10);
    note->setTextColor({204, 204, 204});

    // A masked list of monospaced rows.
    auto list = root.newGroup();
    list->name = "list";
    auto rows = list->newGroup();
    // Twelve rows of 24 reach from -80 to 208, or 288 in height, against 160 for the mask picture,
    // so the list is longer than what can show.
    for (int i = 0; i < 12; ++i) {
        auto row = rows->newRect(-140, -80 + i * 24, 280, 24);
        row->setFillColor(i % 2 ? Color{48, 48, 48, 255} : Color{38, 38, 38, 255});
        char text[64];
        // Every third row from the first on is a "racer" (1, 4, 7, 10). The speeds fall from
        // 300.00 by 17.25 a row to 112.75. The fixed field widths line up the columns in the
        // monospaced font, and a line is about 30 characters, well within the buffer.
        std::snprintf(text, sizeof text, "%-3d %-12s %8.2f km/h", i + 1, i % 3 ? "driver" : "racer",
                      300.0 - i * 17.25);
        auto t = rows->newText(text, -130, -76 + i * 24, "AverageMono-Bold", 12);
        t->setTextColor({255, 255, 255});
    }
    // The rows are laid out around the group's origin, from -140 to 140 across, so this puts them
    // at x = 20 to 300, in line with the panel.
    list->setPosition(160, 370);
    list->setMask("demo_mask.png");

    // A push button with a label, a picture button from the sheet.
    platform::newButton(root, {.defaultFile = "demo_button1.gif",
                               .overFile = "demo_button2.gif",
                               .label = "ALERT",
                               .fontSize = 12,
                               .emboss = true,
                               .onRelease =
                                   [&rt](const platform::TouchEvent&) {
                                       rt.ui->showAlert(
                                           "Demo", "A native alert with two buttons.",
                                           {"OK", "Cancel"}, [](const platform::AlertEvent& e) {
                                               platform::log("alert: " + e.action + " " +
                                                             std::to_string(e.index));
                                           });
                                       return true;
                                   }})
        ->setPosition(70, 80);
    // Each stored 32 x 32 picture sits 4 pixels in from the left and top of its 40 x 40 original,
    // as (40 - 32) / 2 = 4. The second starts at x = 32 in the sheet.
    const platform::SheetFrame trimmed0{0, 0, 32, 32, 4, 4, 40, 40};
    const platform::SheetFrame trimmed1{32, 0, 32, 32, 4, 4, 40, 40};
    auto sheet = stage.newImageSheet("demo_sheet.png", {.frames = {trimmed0, trimmed1}});
    // Frames are counted from 1 here: 1 is the green disc and 2 the orange one shown while
    // pressed.
    auto pic = platform::newButton(root, {.sheet = sheet,
                                          .defaultFrame = 1,
                                          .overFrame = 2,
                                          .onRelease = [demo](const platform::TouchEvent&) {
                                              // The count is raised before it is shown, so the
                                              // first tap gives "taps: 1". demo->taps is created
                                              // further down, which works because this runs on a
                                              // later touch; the closure keeps demo alive.
                                              demo->taps->setText("taps: " +
                                                                  std::to_string(++demo->tapCount));
                                              return true;
                                          }});
    pic->setPosition(250, 80);
    demo->taps = root.newText("taps: 0", 0, 0, platform::systemFont, 12);
    demo->taps->setPosition(250, 112);
    demo->taps->name = "taps";

    // A translucent bar with a moving marker.
    auto bar = root.newRect(20, 470, 280, 16);
    bar->setFillColor({69, 69, 69, 255});
    bar->setAlpha(0.7);
    demo->runner = root.newRoundedRect(20, 470, 20, 16, 6);
    demo->runner->setFillColor({244, 126, 32, 255});
    // This is the marker's centre. At 30 its left edge meets the bar's at 20, and at the far end,
    // 290, its right edge meets the bar's at 300, which is why bounce() uses these two numbers.
    demo->runner->setPosition(30, 478);
    demo->bounce();

    demo->field = rt.ui->newTextField(70, 500, 180, 30, [](const platform::UserInputEvent& e) {
        platform::log("text field: " + e.phase + " " + e.text);
    });
    demo->field->placeholder = "Name";

    // A runtime may come without a location service; the readout then stays at 0.00.
    if (rt.location) {
        rt.location->setListener([demo](const platform::LocationEvent& e) {
            // An error leaves the last speed on the screen and opens an alert instead.
            if (e.isError) {
                demo->rt.ui->showAlert("GPS Location Error", e.errorMessage, {"OK"}, {});
                return;
            }
            char text[32];
            // Converts metres per second to km/h: 10 m/s gives 36.00.
            std::snprintf(text, sizeof text, "%.2f", e.speed * 3.6);
            demo->speed->setText(text);
        });
    }
    stage.addOrientationListener(
        [](const platform::OrientationEvent& e) { platform::log("orientation: " + e.type); });
    // The scene lives as long as its objects' callbacks hold it.
    stage.root().name = "demo";
    // The static pointer keeps the Demo alive for the plain this in bounce(), even if the other
    // callbacks are dropped. Another call of demoScene() replaces it, and the earlier object then
    // lives just as long as its remaining callbacks.
    static std::shared_ptr<Demo> keep;
    keep = demo;
}

} // namespace sim
