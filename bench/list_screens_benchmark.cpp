// Frames of the dashboard's leaderboards list while it scrolls: the real provider and screen,
// a list of 1,000 boards beside the same screen with 100 boards, the baseline, both moved over
// the range of the 100 (so rows come into view in both), in the same run
// and interleaved frame by frame so that both see the same machine. A frame moves the list 16
// units (drawing the rows that come into view, each asking for its board's scores, whose
// answers arrive in the next frame) and renders the stage at the pixel scale 2. Reported: the
// median frame of each and their ratio (goal: at most 1.2), how many rows exist as display
// objects and how many answers arrived.
#include "bench_support.h"

#include "dashboard/cloud_leaderboards.h"

#include "platform/base/event_loop.h"
#include "platform/display/native_ui.h"
#include "platform/display/table_view.h"
#include "platform/testing/memory_stores.h"

#include <benchmark/benchmark.h>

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
        provider = bench::signedInProvider(rt, boards);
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
        return bench::timed([&] {
            http.answer();
            list->scrollToOffset(offset);
            stage.render();
        });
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

void leaderboardsScroll(benchmark::State& state) {
    Screen baseline(100);
    const double range = baseline.list->maxOffset();
    baseline.range = range;
    Screen large(1000, range);
    const auto frames = bench::interleave(
        state, [&] { return baseline.frame(); }, [&] { return large.frame(); });
    bench::report(state, "boards_1000", frames.measured, "baseline_100_boards", frames.base);
    state.counters["rowObjects_1000"] = double(large.list->renderedRows().size());
    state.counters["answers_1000"] = double(large.http.answered);
    state.SetLabel("median frame of 1,000 boards / of 100 boards (the baseline), same range");
}
BENCHMARK(leaderboardsScroll)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
