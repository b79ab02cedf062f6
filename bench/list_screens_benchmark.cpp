// Frames of the dashboard's leaderboards list while it scrolls: the real provider and screen,
// a list of 1,000 boards beside the same screen with 100 boards, the baseline, both moved over
// the range of the 100 (so rows come into view in both), in the same run
// and interleaved frame by frame so that both see the same machine. A frame moves the list 16
// units (drawing the rows that come into view, each asking for its board's scores, whose
// answers arrive in the next frame) and renders the stage at the pixel scale 2. Reported: the
// median frame of each and their ratio (goal: at most 1.2), how many rows exist as display
// objects and how many answers arrived.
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

// Every request is answered with a board of ten scores, one frame later: the answers to the
// scores that the rows coming into view asked for arrive while the list scrolls, as they do
// from the service, and their handling (the cache record and its file) is part of a frame.
class AnsweringNetwork final : public platform::HttpClient {
public:
    void request(platform::HttpRequest, platform::HttpCompletion done) override {
        _waiting.push_back(std::move(done));
    }
    void download(std::string, std::string, std::string, platform::DownloadCompletion) override {}
    // Answers what was asked for before this call.
    void answer() {
        auto now = std::move(_waiting);
        _waiting.clear();
        for (auto& done : now)
            done({.isError = false, .text = SCORES, .status = 200});
        answered += now.size();
    }
    std::size_t answered = 0;

private:
    static inline const std::string SCORES = [] {
        platform::Json scores = platform::Json::array();
        for (int i = 1; i <= 10; ++i)
            scores.push_back({{"_id", std::string("s").append(std::to_string(i))},
                              {"leaderboard_id", "board1"},
                              {"username", std::string("Driver ").append(std::to_string(i))},
                              {"value", 300.5 - i}});
        return scores.dump();
    }();
    std::vector<platform::HttpCompletion> _waiting;
};

// One provider showing its leaderboards list of `boards` boards.
struct Screen {
    Screen(int boards, double range = -1) : range(range) {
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
        if (offset < 0 || offset > (range < 0 ? list->maxOffset() : range)) {
            step = -step;
            offset += 2 * step;
        }
        const auto start = std::chrono::steady_clock::now();
        http.answer();
        list->scrollToOffset(offset);
        stage.render();
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    AnsweringNetwork http;
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    platform::Runtime rt{loop};
    std::unique_ptr<provider::halvaneGameProvider> provider;
    std::shared_ptr<platform::TableView> list;
    double range, offset = 0, step = 16;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void leaderboardsScroll(benchmark::State& state) {
    Screen baseline(100);
    const double range = baseline.list->maxOffset();
    baseline.range = range;
    Screen large(1000, range);
    std::vector<double> base, big;
    for (auto _ : state) {
        base.push_back(baseline.frame());
        big.push_back(large.frame());
    }
    const double b = median(base), l = median(big);
    state.counters["baseline_100_boards_us"] = b;
    state.counters["boards_1000_us"] = l;
    state.counters["ratio"] = b > 0 ? l / b : 0;
    state.counters["rowObjects_1000"] = double(large.list->renderedRows().size());
    state.counters["answers_1000"] = double(large.http.answered);
    state.SetLabel("median frame of 1,000 boards / of 100 boards (the baseline), same range");
}
BENCHMARK(leaderboardsScroll)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
