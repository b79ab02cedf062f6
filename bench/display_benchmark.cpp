// The display engine's costs: a main-screen-like frame at 640 x 1136 beside the same scene
// drawn by hand with Cairo and Pango (the baseline), touch dispatch and hit testing over
// 1,000 objects, 100 animations per frame, and an idle headless run beside an empty loop.
#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/animation.h"
#include "platform/display/display.h"
#include "platform/display/picture_files.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pictures are written on the first call only, through the function-local static; later
// callers get the same path. The benchmarks call this before their timed loops, so writing the
// files is never measured.
const std::string& assetDir() {
    static const std::string dir = [] {
        const std::string d = (std::filesystem::temp_directory_path() / "velmora-bench").string();
        std::filesystem::create_directories(d);
        auto grad = [](int w, int h) {
            // The drawing callback receives its cairo_t as a void pointer. The gradient runs from
            // the top left corner to the bottom right one, so both background sizes show the same
            // picture.
            return platform::drawPicture(w, h, [w, h](void* c) {
                auto* cr = static_cast<cairo_t*>(c);
                cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
                cairo_pattern_add_color_stop_rgb(g, 0, 0.1, 0.2, 0.4);
                cairo_pattern_add_color_stop_rgb(g, 1, 0.0, 0.0, 0.1);
                cairo_set_source(cr, g);
                cairo_paint(cr);
                // The context holds its own reference to the pattern, so this gives up only ours.
                cairo_pattern_destroy(g);
            });
        };
        (void)platform::writePicture(d + "/bg.jpg", grad(320, 568));
        (void)platform::writePicture(d + "/bg@2x.jpg", grad(640, 1136));
        // 560 x 600 pixels are 280 x 300 units at scale 2. The white rectangle leaves 8 pixels
        // unpainted on each side (8 + 544 + 8 = 560), so the masked group loses its rim.
        platform::Picture mask = platform::drawPicture(560, 600, [](void* c) {
            auto* cr = static_cast<cairo_t*>(c);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 8, 8, 544, 584);
            cairo_fill(cr);
        });
        (void)platform::writePicture(d + "/mask@2x.png", mask);
        return d;
    }();
    return dir;
}

// Pixels per stage unit: 320 x 568 units become the 640 x 1136 pixels that the Cairo baseline
// draws.
constexpr double SCALE = 2;

// The scene: background, 15 rounded rectangles, 40 texts (10 of them in the masked group),
// every third object at 70 % opacity.
void buildScene(platform::Stage& stage) {
    auto& root = stage.root();
    auto bg = root.newImageRect("bg.jpg", 320, 568);
    bg->setPosition(160, 284);
    int n = 0;
    // The count is captured by reference and runs on through all three loops: of 15 + 30 + 10 = 55
    // objects, the 3rd, 6th and so on up to the 54th are translucent. The baseline counts in the
    // same order, so creation order must match there.
    auto translucent = [&n](platform::DisplayObject& o) {
        if (++n % 3 == 0) o.setAlpha(0.7);
    };
    for (int i = 0; i < 15; ++i) {
        // Three columns and five rows: i = 7 is column 1, row 2, which gives x 110 and y 140.
        auto r = root.newRoundedRect(10 + (i % 3) * 100, 20 + (i / 3) * 60, 95, 50, 10);
        r->setFillColor({48, 48, 48, 255});
        r->setStrokeWidth(1);
        r->setStrokeColor({153, 153, 153, 255});
        translucent(*r);
    }
    for (int i = 0; i < 30; ++i) {
        auto t = root.newText("Speed " + std::to_string(i * 7) + ".25 km/h", 12 + (i % 3) * 100,
                              24 + (i / 3) * 30, "HelveticaNeue-Bold", 12);
        translucent(*t);
    }
    // The rows are placed relative to the group: the first, at (-130, -140), lands on (160 - 130,
    // 420 - 140) = (30, 280), where the baseline draws it.
    auto list = root.newGroup();
    list->setPosition(160, 420);
    for (int i = 0; i < 10; ++i) {
        auto t = list->newText(std::to_string(i + 1) + ".  driver          123.45 km/h", -130,
                               -140 + i * 28, "AverageMono-Bold", 14);
        translucent(*t);
    }
    list->setMask("mask.png");
}

void BM_FrameRender(benchmark::State& state) {
    // Log lines are dropped while this runs, so that writing them does not count as drawing time.
    // The sink is reset at the end because it outlives this function.
    platform::setLogSink([](std::string_view) {});
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {320, 568, SCALE, {assetDir()}});
    buildScene(stage);
    // One frame is drawn before timing, which keeps first-use work such as loading pictures out of
    // the result.
    stage.render();
    for (auto _ : state) {
        // Nothing in the scene changes between passes, so each one has to ask for a redraw itself.
        stage.invalidate();
        stage.render();
        benchmark::DoNotOptimize(stage.pixels());
    }
    platform::setLogSink({});
}
// The baseline is registered with the same minimum time and repetitions; keep the two alike so
// that their aggregates can be compared.
BENCHMARK(BM_FrameRender)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same drawing done by hand: the layouts and pictures are made once, as the engine caches them.
void BM_FrameRenderCairoBaseline(benchmark::State& state) {
    cairo_surface_t* bg =
        cairo_image_surface_create_from_png((assetDir() + "/mask@2x.png").c_str());
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 1136);
    {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_rgb(cr, 0.1, 0.2, 0.4);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // An A8 surface stores only coverage: the default opaque source sets it to full inside the
    // rectangle, and the rest stays zero. The shape is that of the mask picture.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 560, 600);
    {
        cairo_t* cr = cairo_create(mask);
        cairo_rectangle(cr, 8, 8, 544, 584);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    PangoFontMap* fm = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fm), 72);
    PangoContext* ctx = pango_font_map_create_context(fm);
    std::vector<PangoLayout*> layouts;
    for (int i = 0; i < 40; ++i) {
        PangoLayout* l = pango_layout_new(ctx);
        PangoFontDescription* d = pango_font_description_from_string(
            i < 30 ? "Liberation Sans Bold 12px" : "Liberation Mono Bold 14px");
        // Pango copies the description, so it can be freed at once.
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        // Layouts 0 to 29 are the speed texts and 30 to 39 the list rows, so i = 30 gives row
        // "1.". The drawing loops below rely on this split.
        const std::string text = i < 30 ? "Speed " + std::to_string(i * 7) + ".25 km/h"
                                        : std::to_string(i - 29) + ".  driver          123.45 km/h";
        pango_layout_set_text(l, text.c_str(), -1);
        layouts.push_back(l);
    }
    for (auto _ : state) {
        cairo_t* cr = cairo_create(target);
        cairo_scale(cr, SCALE, SCALE);
        cairo_save(cr);
        // Halving cancels the scale of 2, so the 640 x 1136 picture is copied pixel for pixel. It
        // is opaque and covers the whole target, which therefore needs no clearing between frames.
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        // Restarts with each frame, so the same objects are translucent every time.
        int n = 0;
        for (int i = 0; i < 15; ++i) {
            const double a = ++n % 3 == 0 ? 0.7 : 1.0;
            const double x = 10 + (i % 3) * 100, y = 20 + (i / 3) * 60, w = 95, h = 50, r = 10;
            cairo_new_path(cr);
            // cairo_arc joins each corner to the end of the previous one with a straight line, so
            // only the corners are spelled out; closing the path adds the top edge.
            cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
            cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.19, 0.19, 0.19, a);
            // The path is kept for the stroke that follows. The greys match the scene's: 48 / 255
            // is about 0.19 and 153 / 255 is 0.6.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, a);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        for (int i = 0; i < 30; ++i) {
            cairo_move_to(cr, 12 + (i % 3) * 100, 24 + (i / 3) * 30);
            cairo_set_source_rgba(cr, 1, 1, 1, ++n % 3 == 0 ? 0.7 : 1.0);
            pango_cairo_show_layout(cr, layouts[std::size_t(i)]);
        }
        cairo_save(cr);
        // The group's box: 280 x 300 units centred on (160, 420) start at (20, 270).
        cairo_rectangle(cr, 20, 270, 280, 300);
        cairo_clip(cr);
        // The rows are collected on a temporary surface, so that the mask is applied once to all
        // ten together and not to each text.
        cairo_push_group(cr);
        for (int i = 0; i < 10; ++i) {
            cairo_move_to(cr, 30, 280 + i * 28);
            cairo_set_source_rgba(cr, 1, 1, 1, ++n % 3 == 0 ? 0.7 : 1.0);
            pango_cairo_show_layout(cr, layouts[std::size_t(30 + i)]);
        }
        // The source keeps the coordinates in force at this call. The translation and scaling
        // below therefore place only the mask; done earlier, they would shift the texts too.
        cairo_pop_group_to_source(cr);
        cairo_translate(cr, 20, 270);
        cairo_scale(cr, 0.5, 0.5);
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_restore(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the surface's pixels are read directly.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    for (auto* l : layouts)
        g_object_unref(l);
    g_object_unref(ctx);
    g_object_unref(fm);
    cairo_surface_destroy(mask);
    cairo_surface_destroy(picture);
    cairo_surface_destroy(target);
    cairo_surface_destroy(bg);
}
BENCHMARK(BM_FrameRenderCairoBaseline)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 1,000 objects in 10 groups; the touch lands on the bottom-most one, so every object is tested.
void BM_TouchDispatch1000(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {320, 568, 1, {}});
    int handled = 0;
    for (int g = 0; g < 10; ++g) {
        auto group = stage.root().newGroup();
        group->setPosition(g, g);
        for (int i = 0; i < 100; ++i) {
            // Only the very first rectangle covers the touch at (20, 20); the other 999 start near
            // (200, 400) and are missed.
            const bool bottom = g == 0 && i == 0;
            auto r = group->newRect(bottom ? 0 : 200, bottom ? 0 : 400, 50, 50);
            r->setTouchListener(
                [&handled](const platform::TouchEvent&) { return ++handled, true; });
        }
    }
    for (auto _ : state) {
        // Each pass ends the touch it began, so no touch stays open for the next one. That makes
        // two events per pass, hence the factor 2 in the item count.
        stage.dispatchTouch(platform::TouchPhase::Began, 20, 20);
        stage.dispatchTouch(platform::TouchPhase::Ended, 20, 20);
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TouchDispatch1000)->Unit(benchmark::kMicrosecond);

void BM_HitTest1000(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {320, 568, 1, {}});
    for (int i = 0; i < 1000; ++i) {
        // The multipliers scatter the rectangles the same way in every run: i = 10 lands on x 370
        // % 300 = 70 and y 530.
        auto r = stage.root().newRect((i * 37) % 300, (i * 53) % 540, 20, 20);
        r->setTouchListener([](const platform::TouchEvent&) { return true; });
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(stage.hitTest(150, 280));
}
BENCHMARK(BM_HitTest1000)->Unit(benchmark::kMicrosecond);

// One frame of 100 concurrent animations (the frame's drawing is left out).
void BM_Animations100PerFrame(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {320, 568, 1, {}});
    // Clearing the frame end hook is what leaves the drawing out.
    loop.setFrameEndHook(nullptr);
    std::vector<std::shared_ptr<platform::Rect>> objs;
    for (int i = 0; i < 100; ++i)
        objs.push_back(stage.root().newRect(i, i, 10, 10));
    // The long duration keeps all 100 animations running through the measurement: at 17 ms a step,
    // 1,000,000 ms last about 58,800 steps. The loop starts them anew only once none is left.
    auto restart = [&] {
        for (auto& o : objs)
            stage.transitions().to(o, {.time = 1000000,
                                       .x = 300.0,
                                       .alpha = 0.5,
                                       .transition = platform::easing::outQuad});
    };
    restart();
    for (auto _ : state) {
        loop.advance(17);
        if (stage.transitions().running() == 0) restart();
    }
    // Reads 100 when the full load was still running at the end.
    state.counters["animations"] = double(stage.transitions().running());
}
BENCHMARK(BM_Animations100PerFrame)->Unit(benchmark::kMicrosecond);

// CPU time used by the whole process, all threads included; time spent sleeping does not count.
// Only differences between two calls are used.
double cpuSeconds() {
    std::timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Ten virtual seconds of an idle headless run (a drawn, unchanging scene); the CPU share is
// CPU time over the ten seconds it stands for.
void BM_IdleTenVirtualSeconds(benchmark::State& state) {
    platform::setLogSink([](std::string_view) {});
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {320, 568, SCALE, {assetDir()}});
    buildScene(stage);
    // Lets the first frame and its one-off work pass before the measurement starts.
    loop.advance(100);
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        // The clock is virtual, so ten seconds pass without being waited for, and the CPU time
        // spent here is the cost of the loop's own work.
        loop.advance(10000);
        cpu += cpuSeconds() - t0;
    }
    // Average CPU seconds per pass, as a percentage of ten seconds: 0.02 s over 10 passes is 0.002
    // s each, or 0.02 %.
    state.counters["cpu_percent_of_10s"] = cpu / double(state.iterations()) / 10.0 * 100.0;
    platform::setLogSink({});
}
BENCHMARK(BM_IdleTenVirtualSeconds)->Unit(benchmark::kMicrosecond);

// The same measurement without a stage or scene. The counter has the same name, so the difference
// between the two is what the idle display engine adds to the bare loop.
void BM_IdleTenVirtualSecondsEmptyLoopBaseline(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        loop.advance(10000);
        cpu += cpuSeconds() - t0;
    }
    state.counters["cpu_percent_of_10s"] = cpu / double(state.iterations()) / 10.0 * 100.0;
}
BENCHMARK(BM_IdleTenVirtualSecondsEmptyLoopBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
