// A location event up to the pixels of the refreshed readouts, beside baselines measured in
// the same run, on the main screen at pixel scale 2 with the disclaimer dismissed:
//   WholeFrame                 the main screen drawn whole (the baseline of the readouts)
//   LocationSteady             an event that changes no record, its frame included (target:
//                              median at most 0.3 x WholeFrame)
//   SavesAlone/<store>         the preference saves of a rising record, alone
//   LocationRising/<store>     an event whose record rises, up to its frame's pixels, on the
//                              real clock as a window runs it (the saves wait for the frame,
//                              outside the time); target: File at most 50 us above Memory
// <store> is Memory or File (a durable, fsync'ed save in the build tree, on disk), so a rise
// whose saves ran before its pixels would be over by their whole cost.
// bench/app-compare runs this and checks both targets on the medians.
#include "app/main.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/storage/preferences.h"
#include "platform/display/native_ui.h"
#include "platform/display/stage.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// Takes requests and drops them: the submissions are queued and cost what the client costs.
struct DroppingHttp final : platform::HttpClient {
    std::size_t count = 0;
    void request(platform::HttpRequest, platform::HttpCompletion) override { ++count; }
    void download(std::string, std::string, std::string, platform::DownloadCompletion) override {}
};

struct Store {
    std::unique_ptr<platform::PreferenceStore> prefs;
    std::filesystem::path dir;
    explicit Store(bool durable) {
        if (durable) {
            // Not the temporary directory, which may be in memory, where a sync costs nothing.
            dir = std::filesystem::path(VELMORA_BINARY_DIR) /
                  ("velmora-bench-" + std::to_string(::getpid()));
            std::filesystem::create_directories(dir);
            prefs = std::make_unique<platform::FilePreferenceStore>((dir / "prefs.json").string());
        } else {
            prefs = std::make_unique<platform::MemoryPreferenceStore>();
        }
    }
    ~Store() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

struct App {
    platform::EventLoop loop;
    platform::Stage stage{loop, platform::StageConfig{320, 568, 2, {VELMORA_BINARY_DIR "/assets"}}};
    platform::NativeUi ui{stage};
    DroppingHttp http;
    Store store;
    platform::MemoryCredentialStore credentials;
    platform::ScriptedLocationSource location;
    platform::Runtime rt{loop, &stage, &ui, &http, nullptr, &credentials, nullptr, &location};
    std::unique_ptr<app::Main> main;

    explicit App(bool durable,
                 platform::EventLoop::ClockMode clock = platform::EventLoop::ClockMode::Virtual)
        : loop(clock), store(durable) {
        rt.preferences = store.prefs.get();
        platform::setLogSink([](std::string_view) {});
        main = std::make_unique<app::Main>(rt, app::Settings{});
        main->start();
        (void)ui.press(1);
        stage.render();
    }
    ~App() {
        main.reset();
        platform::setLogSink({});
    }
};

void Average(benchmark::State& state) {
    app::SpeedSmoother s;
    double v = 30;
    for (auto _ : state) {
        v = v > 40 ? 30 : v + 0.37;
        benchmark::DoNotOptimize(s.average(v));
    }
}
BENCHMARK(Average);

void WholeFrame(benchmark::State& state) {
    App a(false);
    for (auto _ : state) {
        a.stage.invalidate();
        a.stage.render();
        benchmark::DoNotOptimize(a.stage.pixels());
    }
}
BENCHMARK(WholeFrame);

void LocationSteady(benchmark::State& state) {
    App a(false);
    // A record far above what the samples reach, so neither record changes.
    for (int i = 0; i < 10; ++i)
        a.location.pushSpeed(90);
    a.location.pushSpeed(90);
    double v = 30;
    for (auto _ : state) {
        v = v > 40 ? 30 : v + 0.37;
        a.location.pushSpeed(v);
        a.stage.render();
        benchmark::DoNotOptimize(a.stage.pixels());
    }
    state.counters["submitted"] = double(a.http.count);
}
BENCHMARK(LocationSteady);

void SavesAlone(benchmark::State& state) {
    Store s(state.range(0) == 1);
    double v = 1;
    for (auto _ : state) {
        v += 0.001;
        (void)s.prefs->save({{app::maxSpeedTodayPreference, v},
                             {app::dateOfTodayRecordPreference, std::string("2026-12-23")},
                             {app::maxSpeedEverPreference, v}});
    }
}
BENCHMARK(SavesAlone)->ArgName("durable")->Arg(0)->Arg(1);

void LocationRising(benchmark::State& state) {
    App a(state.range(0) == 1, platform::EventLoop::ClockMode::Real);
    double v = 1;
    for (int i = 0; i < 10; ++i)
        a.location.pushSpeed(v);
    for (auto _ : state) {
        // Rising samples raise the trimmed mean, and with it both records, at every event.
        v += 0.001;
        const auto start = std::chrono::steady_clock::now();
        a.location.pushSpeed(v);
        a.stage.render();
        benchmark::DoNotOptimize(a.stage.pixels());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The loop's frame, and after it the saves.
        for (int i = 0; i < 10 && a.main->savesWaiting(); ++i)
            a.loop.runOnce(20);
    }
    state.counters["submitted"] = double(a.http.count);
    state.counters["savesLeft"] = a.main->savesWaiting() ? 1 : 0;
}
BENCHMARK(LocationRising)->ArgName("durable")->Arg(0)->Arg(1)->UseManualTime()->Iterations(300);

} // namespace
