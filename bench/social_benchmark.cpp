// The list view's momentum frame, the scroll step and the drawing of the frame it moved, over
// the world records list of 10,000 rows beside the same list of 99 rows (the baseline: the
// cost must not grow with the rows, target ratio <= 1.2; bench/list-compare checks it), and
// building the 99 world records rows from a scores answer beside formatting the same 99 texts
// alone.
#include "app/records_table_view.h"
#include "app/score_rows.h"

#include "platform/base/log.h"
#include "platform/display/stage.h"

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

std::string scoresAnswer(int n) {
    platform::Json list = platform::Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"username", "driver" + std::to_string(i)}, {"value", 300.0 - i * 1.5}});
    return platform::encodeJson(list);
}

// The records screen as the app builds it (background, navigation bar, rows of a background
// picture and a monospaced text), at the pixel scale of a 2x phone.
void momentumFrames(benchmark::State& state) {
    platform::setLogSink([](std::string_view) {});
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {.pixelScale = 2, .resourceDirs = {VELMORA_BINARY_DIR "/assets"}});
    stage.root().newImage("bg.jpg", 0, 0);
    auto tv = app::tableView::create(stage);
    std::vector<std::string> rows;
    for (int i = 1; i <= state.range(0); ++i)
        rows.push_back(app::formatScoreRow(std::size_t(i), "driver" + std::to_string(i),
                                           300.0 - i * 0.01, " km/h"));
    auto list = tv->newList({.data = rows,
                             .defaultImage = "listItemBg_white.png",
                             .over = "listItemBg_white.png",
                             .top = 60,
                             .callback = [](const std::string& item, platform::Group& row) {
                                 auto text = row.newText(item, 0, 0, "AverageMono-Bold", 14);
                                 text->setReferencePoint(platform::ReferencePoint::CenterLeft);
                                 text->setPosition(10, 20);
                                 return text;
                             }});
    stage.root().newImage("navBar.png", 0, 0);
    // The list moves between its top and the lowest place of the shorter list, so both lists
    // move over the same rows and draw the same amount.
    const double high = 60, low = std::max(tv->lowerLimit(*list, 0), 60.0 - 99 * 40 + 568);
    auto restart = [&](std::int64_t t) {
        list->group->setY(high);
        tv->setVelocity(-1.5);
        tv->setLastScrollTime(t);
    };
    std::int64_t t = 0;
    restart(t);
    stage.render();
    for (auto _ : state) {
        if (tv->velocity() == 0 || list->group->y() < low) {
            state.PauseTiming();
            restart(t);
            stage.render();
            state.ResumeTiming();
        }
        t += 16;
        benchmark::DoNotOptimize(tv->scrollList(t));
        stage.render();
        benchmark::DoNotOptimize(stage.pixels());
    }
    state.counters["rows"] = double(state.range(0));
    state.counters["frames_drawn"] = double(stage.framesDrawn());
    platform::setLogSink({});
}
BENCHMARK(momentumFrames)
    ->ArgName("rows")
    ->Arg(99)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);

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
