// Frames of whole screens on the virtual clock at pixel scale 2, each beside its baseline in
// the same run, interleaved frame by frame (bench/frames-compare checks the goals):
//   mainScreenFrame      the speedometer's main screen drawn whole: the baseline of the two
//                        dashboard frames below
//   dashboardSlide       a frame of the 400 ms slide from the dashboard's menu to its
//                        leaderboards screen, over the main screen (goal: at most 2 x)
//   friendsDrag          a frame of dragging the friends list of 1,000 friends (goal: 1.5 x)
//   alertReplay          a fix of a replay with the disclaimer up, its frame drawn, beside the
//                        same fix with the disclaimer dismissed (goal: at most 1.3 x)
//   readoutFrame         a readout change on the main screen beside the main screen drawn
//                        whole (goal: at most 0.3 x)
#include "app/main.h"
#include "dashboard/cloud_dashboard.h"
#include "provider/built_in_windows.h"
#include "provider/halvane_game_provider.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/native_ui.h"
#include "platform/display/table_view.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
        provider = std::make_unique<provider::halvaneGameProvider>(
            rt, provider::ProviderOptions{.serviceHost = "cloud.test",
                                          .windows = provider::builtInWindows()});
        (void)provider->init(
            "halvane", {.accessKey = std::string(40, 'a'), .secretKey = std::string(40, 'b')});
        provider->cc.isLoggedIn = true;
        dashboard::CacheRecord record;
        record._userCache = {{"username", "Simulator"}, {"points", 2500}};
        record._infoCache = {{"name", "Velmora"}};
        record._leaderboardsCache = platform::Json::array();
        for (int i = 1; i <= 12; ++i)
            record._leaderboardsCache.push_back(
                {{"_id", std::string("board").append(std::to_string(i))},
                 {"name", std::string("Top speed ").append(std::to_string(i))}});
        record._friendsCache = dashboard::FriendList{};
        record._friendDetailsCache = dashboard::FriendProfiles{};
        for (int i = 1; i <= friends; ++i) {
            const std::string id = std::string("f").append(std::to_string(i));
            record._friendsCache.push_back({{"friend_id", id}});
            record._friendDetailsCache.set(
                id, {{"_id", id}, {"username", std::string("Driver ").append(id)}});
        }
        (void)provider->caches._saveCloudDataToFile(record);
        provider->caches._cache = record;
        return *provider;
    }
    // A frame of the app clock, the drawing included; its time in microseconds.
    double frame(const std::function<void()>& before = {}) {
        const auto start = std::chrono::steady_clock::now();
        if (before) before();
        loop.advance(17);
        stage.render();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    }
    double wholeFrame() {
        return frame([this] { stage.invalidate(); });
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

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void report(benchmark::State& state, const char* name, const std::vector<double>& measured,
            const char* baseName, const std::vector<double>& base) {
    const double m = median(measured), b = median(base);
    state.counters[std::string(name) + "_us"] = m;
    state.counters[std::string(baseName) + "_us"] = b;
    state.counters["ratio"] = b > 0 ? m / b : 0;
}

void dashboardSlide(benchmark::State& state) {
    Run main, dash;
    auto& p = dash.withProvider(10);
    std::vector<double> base, slide;
    bool sliding = false;
    int left = 0;
    for (auto _ : state) {
        base.push_back(main.wholeFrame());
        if (!sliding) {
            p.show("dashboard");
            dash.loop.advance(500);
            dash.stage.render();
            const auto* label =
                dash.find(dash.stage.root(), dashboard::halvaneCloudDashboard::LEADERBOARDS_TAG);
            if (!label) {
                state.SkipWithError("no leaderboards label on the dashboard");
                return;
            }
            const platform::Bounds b = label->contentBounds();
            const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
            // The tap starts the slide; its frames are the ones measured.
            dash.stage.dispatchTouch(platform::TouchPhase::Began, x, y);
            dash.stage.dispatchTouch(platform::TouchPhase::Ended, x, y);
            sliding = true;
            left = 400 / 17;
        }
        slide.push_back(dash.frame());
        if (--left <= 0) sliding = false;
    }
    report(state, "slide", slide, "mainScreen", base);
}
BENCHMARK(dashboardSlide)->Unit(benchmark::kMicrosecond)->MinTime(1);

void friendsDrag(benchmark::State& state) {
    Run main, dash;
    auto& p = dash.withProvider(1000);
    p.show("friends");
    dash.loop.advance(500);
    dash.stage.render();
    std::vector<double> base, drag;
    double y = 300, step = -12;
    dash.stage.dispatchTouch(platform::TouchPhase::Began, 160, y);
    for (auto _ : state) {
        base.push_back(main.wholeFrame());
        y += step;
        if (y < 170 || y > 430) step = -step;
        drag.push_back(
            dash.frame([&] { dash.stage.dispatchTouch(platform::TouchPhase::Moved, 160, y); }));
    }
    dash.stage.dispatchTouch(platform::TouchPhase::Ended, 160, y);
    report(state, "drag", drag, "mainScreen", base);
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
    report(state, "alertUp", up, "dismissed", dismissed);
}
BENCHMARK(alertReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

void readoutFrame(benchmark::State& state) {
    Run run;
    std::vector<double> whole, readout;
    double v = 20;
    for (int i = 0; i < 11; ++i)
        run.location.pushSpeed(90);
    for (auto _ : state) {
        whole.push_back(run.wholeFrame());
        v = v > 60 ? 20 : v + 0.37;
        readout.push_back(run.frame([&] { run.location.pushSpeed(v); }));
    }
    report(state, "readout", readout, "wholeFrame", whole);
}
BENCHMARK(readoutFrame)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
