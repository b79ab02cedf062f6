// Location event to refreshed readouts, beside baselines measured in the same run:
//   Average                    the smoothing alone (baseline of the steady path)
//   LocationSteady             an event that changes no record (target: median under 20 us)
//   SavesAlone/<store>         the three preference saves of a rising record
//   LocationRising/<store>     an event whose record rises: those saves, two submissions
//                              queued, the refresh (target: at most 50 us above SavesAlone)
// <store> is Memory (the cost of the app's own work) or File (a durable, fsync'ed save).
// bench/app-compare runs this and checks both targets on the medians.
#include "app/main.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/storage/preferences.h"
#include "platform/display/native_ui.h"
#include "platform/display/stage.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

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
            dir = std::filesystem::temp_directory_path() /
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
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, platform::StageConfig{320, 568, 1, {VELMORA_BINARY_DIR "/assets"}}};
    platform::NativeUi ui{stage};
    DroppingHttp http;
    Store store;
    platform::MemoryCredentialStore credentials;
    platform::ScriptedLocationSource location;
    platform::Runtime rt{loop, &stage, &ui, &http, nullptr, &credentials, nullptr, &location};
    std::unique_ptr<app::Main> main;

    explicit App(bool durable) : store(durable) {
        rt.preferences = store.prefs.get();
        platform::setLogSink([](std::string_view) {});
        main = std::make_unique<app::Main>(rt, app::Settings{});
        main->start();
        (void)ui.press(1);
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
    }
    state.counters["submitted"] = double(a.http.count);
}
BENCHMARK(LocationSteady);

void SavesAlone(benchmark::State& state) {
    Store s(state.range(0) == 1);
    double v = 1;
    for (auto _ : state) {
        v += 0.001;
        (void)s.prefs->save({{app::maxSpeedTodayPreference, v}});
        (void)s.prefs->save({{app::dateOfTodayRecordPreference, std::string("2026-12-23")}});
        (void)s.prefs->save({{app::maxSpeedEverPreference, v}});
    }
}
BENCHMARK(SavesAlone)->ArgName("durable")->Arg(0)->Arg(1);

void LocationRising(benchmark::State& state) {
    App a(state.range(0) == 1);
    double v = 1;
    for (int i = 0; i < 10; ++i)
        a.location.pushSpeed(v);
    for (auto _ : state) {
        // Rising samples raise the trimmed mean, and with it both records, at every event.
        v += 0.001;
        a.location.pushSpeed(v);
    }
    state.counters["submitted"] = double(a.http.count);
}
BENCHMARK(LocationRising)->ArgName("durable")->Arg(0)->Arg(1);

} // namespace
