// Frames of a scrolling table view: a list of 1,000 leaderboard rows beside the same list of
// 10 rows, the baseline, in the same run (the goal is a ratio of at most 1.2). Each frame
// moves the rows 16 units, draws the rows that come into view and renders the stage at the
// pixel scale 2, in the dashboard's portrait list rectangle with its mask.
#include "platform/base/event_loop.h"
#include "platform/display/picture_files.h"
#include "platform/display/stage.h"
#include "platform/display/table_view.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& maskDir() {
    static const std::string dir = [] {
        const std::string d =
            (std::filesystem::temp_directory_path() / "velmora-bench-table-view").string();
        std::filesystem::create_directories(d);
        const platform::Picture mask = platform::drawPicture(560, 608, [](void* c) {
            auto* cr = static_cast<cairo_t*>(c);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 2, 2, 556, 604);
            cairo_fill(cr);
        });
        (void)platform::writePicture(d + "/mask@2x.png", mask);
        return d;
    }();
    return dir;
}

void scrollFrames(benchmark::State& state) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    platform::Stage stage(loop, {.pixelScale = 2, .resourceDirs = {maskDir()}});
    std::vector<platform::TableRow> rows;
    for (int i = 0; i < state.range(0); ++i)
        rows.push_back(
            {.height = 36,
             .color = i % 2 ? platform::Color{221, 221, 221} : platform::Color{191, 191, 191}});
    auto list = platform::newTableView(
        stage.root(), {.top = 150,
                       .left = 21,
                       .width = 278,
                       .height = 302,
                       .mask = "mask.png",
                       .rows = std::move(rows),
                       .onRowRender = [](int index, platform::Group& row) {
                           auto t = row.newText("Top speed " + std::to_string(index), 0, 0,
                                                "HelveticaNeue-Bold", 15);
                           t->setReferencePoint(platform::ReferencePoint::CenterLeft);
                           t->setPosition(10, 18);
                       }});
    stage.render();
    double offset = 0, step = 16;
    for (auto _ : state) {
        offset += step;
        if (offset < 0 || offset > list->maxOffset()) {
            step = -step;
            offset += 2 * step;
        }
        list->scrollToOffset(offset);
        stage.render();
    }
    state.counters["rowObjects"] = double(list->renderedRows().size());
}
BENCHMARK(scrollFrames)->ArgName("rows")->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
