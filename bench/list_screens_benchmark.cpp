// Frames of the dashboard's leaderboards list while it scrolls: the real provider and screen,
// a list of 1,000 boards beside the same screen with 10 boards, the baseline, in the same run
// and interleaved frame by frame so that both see the same machine. A frame moves the list 16
// units (drawing the rows that come into view, each asking for its board's scores) and renders
// the stage at the pixel scale 2. Reported: the median frame of each and their ratio (goal:
// at most 1.2), and how many rows exist as display objects.
#include "dashboard/cloud_leaderboards.h"
#include "provider/built_in_windows.h"
#include "provider/halvane_game_provider.h"

#include "platform/base/event_loop.h"
#include "platform/display/native_ui.h"
#include "platform/display/table_view.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Requests go nowhere and never complete: the scores fetched while scrolling cost only their
// making.
class NoNetwork final : public platform::HttpClient {
public:
    void request(platform::HttpRequest, platform::HttpCompletion) override {}
    void download(std::string, std::string, std::string, platform::DownloadCompletion) override {}
};

// One provider showing its leaderboards list of `boards` boards.
struct Screen {
    explicit Screen(int boards) {
        rt.stage = &stage;
        rt.ui = &ui;
        rt.http = &http;
        rt.files = &files;
        rt.credentials = &credentials;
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
        for (int i = 1; i <= boards; ++i)
            record._leaderboardsCache.push_back(
                {{"_id", std::string("board").append(std::to_string(i))},
                 {"name", std::string("Top speed ").append(std::to_string(i))}});
        (void)provider->caches._saveCloudDataToFile(record);
        provider->show("leaderboards");
        for (const auto& c : provider->slots()._leaderboardsDisplayGroup->children())
            if (c->name == "list") list = std::dynamic_pointer_cast<platform::TableView>(c);
        stage.render();
    }
    ~Screen() { provider.reset(); }

    // One frame; its time in microseconds.
    double frame() {
        offset += step;
        if (offset < 0 || offset > list->maxOffset()) {
            step = -step;
            offset += 2 * step;
        }
        const auto start = std::chrono::steady_clock::now();
        list->scrollToOffset(offset);
        stage.render();
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    NoNetwork http;
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    platform::Runtime rt{loop};
    std::unique_ptr<provider::halvaneGameProvider> provider;
    std::shared_ptr<platform::TableView> list;
    double offset = 0, step = 16;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void leaderboardsScroll(benchmark::State& state) {
    Screen baseline(10), large(1000);
    std::vector<double> base, big;
    for (auto _ : state) {
        base.push_back(baseline.frame());
        big.push_back(large.frame());
    }
    const double b = median(base), l = median(big);
    state.counters["baseline_10_boards_us"] = b;
    state.counters["boards_1000_us"] = l;
    state.counters["ratio"] = b > 0 ? l / b : 0;
    state.counters["rowObjects_1000"] = double(large.list->renderedRows().size());
    state.SetLabel("median frame of 1,000 boards / of 10 boards (the baseline)");
}
BENCHMARK(leaderboardsScroll)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
