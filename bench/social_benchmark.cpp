// The list view's momentum frame over lists of 99 and 10,000 rows (its cost must not grow with
// the rows), and building the 99 world records rows from a scores answer beside formatting the
// same 99 texts alone.
#include "app/score_rows.h"
#include "app/table_view.h"

#include "platform/display/stage.h"

#include <benchmark/benchmark.h>

namespace {

std::string scoresAnswer(int n) {
    platform::Json list = platform::Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"username", "driver" + std::to_string(i)}, {"value", 300.0 - i * 1.5}});
    return platform::encodeJson(list);
}

void momentumFrames(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {.resourceDirs = {VELMORA_BINARY_DIR "/assets"}});
    auto tv = app::tableView::create(stage);
    std::vector<std::string> rows(std::size_t(state.range(0)), "row");
    auto list = tv->newList({.data = rows,
                             .defaultImage = "listItemBg_white.png",
                             .over = "listItemBg_white.png",
                             .top = 60,
                             .callback = [](const std::string& item, platform::Group& row) {
                                 return row.newText(item, 10, 10, platform::systemFont, 14);
                             }});
    const double middle = tv->lowerLimit(*list, 0) / 2;
    std::int64_t t = 0;
    for (auto _ : state) {
        // Keep the list moving inside its bounds, so every frame does the full work.
        if (tv->velocity() == 0 || list->group->y() < middle - 1000 ||
            list->group->y() > middle + 1000) {
            state.PauseTiming();
            list->group->setY(middle);
            tv->setVelocity(0.5);
            tv->setLastScrollTime(t);
            state.ResumeTiming();
        }
        t += 16;
        benchmark::DoNotOptimize(tv->scrollList(t));
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(momentumFrames)->Arg(99)->Arg(10000);

// Baseline: the 99 row texts alone.
void formatRowsOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> rows;
        for (std::size_t i = 1; i <= 99; ++i)
            rows.push_back(
                app::formatScoreRow(i, "driver" + std::to_string(i), 300.0 - double(i), " km/h"));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(formatRowsOnly);

// The rows from the answer's text (decode and format), then the list built from them.
void buildRecordsList(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {.resourceDirs = {VELMORA_BINARY_DIR "/assets"}});
    auto tv = app::tableView::create(stage);
    const std::string answer = scoresAnswer(150);
    for (auto _ : state) {
        auto rows = app::scoreRowsFromResponse(answer, true);
        auto list = tv->newList({.data = *rows,
                                 .defaultImage = "listItemBg_white.png",
                                 .over = "listItemBg_white.png",
                                 .top = 60,
                                 .callback = [](const std::string& item, platform::Group& row) {
                                     return row.newText(item, 10, 20, "AverageMono-Bold", 14);
                                 }});
        benchmark::DoNotOptimize(list);
        list->group->removeSelf();
    }
}
BENCHMARK(buildRecordsList);

} // namespace
