// Frames of whole screens on the virtual clock at pixel scale 2, each beside its baseline in
// the same run, interleaved frame by frame (bench/frames-compare checks the goals):
//   mainScreenFrame      the speedometer's main screen drawn whole: the baseline of the two
//                        dashboard frames below
//   dashboardSlide       a frame of the 400 ms slide from the dashboard's menu to its
//                        leaderboards screen, over the main screen (goal: at most 2 x)
//   friendsDrag          a frame of dragging through the friends list of 1,000 friends, new
//                        rows coming into view at every frame (goal: 1.5 x)
//   alertReplay          a fix of a replay with the disclaimer up, its frame drawn, beside the
//                        same fix with the disclaimer dismissed (goal: at most 1.3 x)
//   readoutFrame         a readout change on the main screen beside the main screen drawn
//                        whole (goal: at most 0.3 x)
#include "bench_support.h"

#include "app/main.h"
#include "dashboard/cloud_dashboard.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/native_ui.h"
#include "platform/display/table_view.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Requests go nowhere and never complete.
class NoNetwork final : public platform::HttpClient {
public:
    void request(platform::HttpRequest, platform::HttpCompletion) override {}
    void download(std::string, std::string, std::string, platform::DownloadCompletion) override {}
};

// The speedometer on its own stage, and (when asked) the provider over it.
struct Run {
    explicit Run(bool dismiss = true) {
        platform::setLogSink([](std::string_view) {});
        rt.stage = &stage;
        rt.ui = &ui;
        rt.http = &http;
        rt.files = &files;
        rt.credentials = &credentials;
        rt.preferences = &prefs;
        rt.location = &location;
        main = std::make_unique<app::Main>(rt, app::Settings{});
        main->start();
        if (dismiss) (void)ui.press(1);
        stage.render();
    }
    ~Run() {
        provider.reset();
        main.reset();
        platform::setLogSink({});
    }
    provider::halvaneGameProvider& withProvider(int friends) {
        provider = bench::signedInProvider(rt, 12, friends);
        return *provider;
    }
    // A frame of the app clock, the drawing included; its time in microseconds.
    double frame(const std::function<void()>& before = {}) {
        return bench::timed([&] {
            if (before) before();
            loop.advance(17);
            stage.render();
        });
    }
    double wholeFrame() {
        return frame([this] { stage.invalidate(); });
    }
    platform::DisplayObject* named(const platform::Group& g, const std::string& name) {
        for (const auto& c : g.children()) {
            if (c->name == name && c->isVisible()) return c.get();
            if (auto* sub = dynamic_cast<const platform::Group*>(c.get()))
                if (auto* hit = named(*sub, name)) return hit;
        }
        return nullptr;
    }
    platform::DisplayObject* find(const platform::Group& g, int tag) {
        for (const auto& c : g.children()) {
            if (c->tag == tag && c->isVisible()) return c.get();
            if (auto* sub = dynamic_cast<const platform::Group*>(c.get()))
                if (auto* hit = find(*sub, tag)) return hit;
        }
        return nullptr;
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR "/assets", VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    NoNetwork http;
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    platform::MemoryPreferenceStore prefs;
    platform::ScriptedLocationSource location;
    platform::Runtime rt{loop};
    std::unique_ptr<app::Main> main;
    std::unique_ptr<provider::halvaneGameProvider> provider;
};

void dashboardSlide(benchmark::State& state) {
    Run main, dash;
    auto& p = dash.withProvider(10);
    bool sliding = false;
    int left = 0;
    const auto frames = bench::interleave(
        state, [&] { return main.wholeFrame(); },
        [&] {
            if (!sliding) {
                p.show("dashboard");
                dash.loop.advance(500);
                dash.stage.render();
                const auto* label = dash.find(dash.stage.root(),
                                              dashboard::halvaneCloudDashboard::LEADERBOARDS_TAG);
                if (!label) {
                    state.SkipWithError("no leaderboards label on the dashboard");
                    return 0.0;
                }
                const platform::Bounds b = label->contentBounds();
                const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
                // The tap starts the slide; its frames are the ones measured.
                dash.stage.dispatchTouch(platform::TouchPhase::Began, x, y);
                dash.stage.dispatchTouch(platform::TouchPhase::Ended, x, y);
                sliding = true;
                left = 400 / 17;
            }
            const double us = dash.frame();
            if (--left <= 0) sliding = false;
            return us;
        });
    bench::report(state, "slide", frames.measured, "mainScreen", frames.base);
}
BENCHMARK(dashboardSlide)->Unit(benchmark::kMicrosecond)->MinTime(1);

void friendsDrag(benchmark::State& state) {
    Run main, dash;
    auto& p = dash.withProvider(1000);
    p.show("friends");
    dash.loop.advance(500);
    dash.stage.render();
    auto* list = dynamic_cast<platform::TableView*>(dash.named(dash.stage.root(), "list"));
    if (!list) {
        state.SkipWithError("no friends list on the screen");
        return;
    }
    // Strokes through the rows, so that new rows come into view at every frame: the finger
    // moves 12 units a frame over 260 units, is lifted with the list held still, and goes
    // down again where it began; down the list to near its end, then back up to near its top.
    constexpr double TOP = 170, BOTTOM = 430, STEP = 12, MARGIN = 400;
    double direction = 1; // 1: the finger moves up, the rows scroll up
    double y = BOTTOM;
    const auto lift = [&] {
        dash.stage.dispatchTouch(platform::TouchPhase::Ended, 160, y);
        list->scrollToOffset(list->scrollOffset());
        if (list->scrollOffset() > list->maxOffset() - MARGIN) direction = -1;
        if (list->scrollOffset() < MARGIN) direction = 1;
        y = direction > 0 ? BOTTOM : TOP;
        dash.loop.advance(17);
        dash.stage.render();
        dash.stage.dispatchTouch(platform::TouchPhase::Began, 160, y);
    };
    dash.stage.dispatchTouch(platform::TouchPhase::Began, 160, y);
    const auto frames = bench::interleave(
        state, [&] { return main.wholeFrame(); },
        [&] {
            if (direction > 0 ? y - STEP < TOP : y + STEP > BOTTOM) lift();
            y -= direction * STEP;
            return dash.frame(
                [&] { dash.stage.dispatchTouch(platform::TouchPhase::Moved, 160, y); });
        });
    dash.stage.dispatchTouch(platform::TouchPhase::Ended, 160, y);
    bench::report(state, "drag", frames.measured, "mainScreen", frames.base);
}
BENCHMARK(friendsDrag)->Unit(benchmark::kMicrosecond)->MinTime(1);

// 4,000 fixes a run, alternately to the run with the disclaimer up and to the one without.
void alertReplay(benchmark::State& state) {
    std::vector<double> up, dismissed;
    for (auto _ : state) {
        Run withAlert(false), without(true);
        double v = 20;
        for (int i = 0; i < 4000; ++i) {
            v = v > 60 ? 20 : v + 0.37;
            up.push_back(withAlert.frame([&] { withAlert.location.pushSpeed(v); }));
            dismissed.push_back(without.frame([&] { without.location.pushSpeed(v); }));
        }
    }
    bench::report(state, "alertUp", up, "dismissed", dismissed);
}
BENCHMARK(alertReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

void readoutFrame(benchmark::State& state) {
    Run run;
    double v = 20;
    for (int i = 0; i < 11; ++i)
        run.location.pushSpeed(90);
    const auto frames = bench::interleave(
        state, [&] { return run.wholeFrame(); },
        [&] {
            v = v > 60 ? 20 : v + 0.37;
            return run.frame([&] { run.location.pushSpeed(v); });
        });
    bench::report(state, "readout", frames.measured, "wholeFrame", frames.base);
}
BENCHMARK(readoutFrame)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
