// Frames of a scrolling table view: a list of 1,000 leaderboard rows beside the same list of
// 100 rows, the baseline, both scrolled over the same range and interleaved frame by frame in
// the same run (the goal is a ratio of at most 1.2). Each frame moves the rows 16 units, draws
// the rows that come into view and renders the stage at the pixel scale 2, in the dashboard's
// portrait list rectangle with its mask.
#include "bench_support.h"

#include "platform/base/event_loop.h"
#include "platform/display/picture_files.h"
#include "platform/display/stage.h"
#include "platform/display/table_view.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <memory>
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

// One table view of `count` rows on its own stage, scrolled back and forth over `range` units.
struct Table {
    Table(int count, double range) : range(range) {
        std::vector<platform::TableRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(
                {.height = 36,
                 .color = i % 2 ? platform::Color{221, 221, 221} : platform::Color{191, 191, 191}});
        list = platform::newTableView(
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
    }
    // One frame; its time in microseconds.
    double frame() {
        offset += step;
        if (offset < 0 || offset > range) {
            step = -step;
            offset += 2 * step;
        }
        return bench::timed([&] {
            list->scrollToOffset(offset);
            stage.render();
        });
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {.pixelScale = 2, .resourceDirs = {maskDir()}}};
    std::shared_ptr<platform::TableView> list;
    double range, offset = 0, step = 16;
};

// 1,000 rows beside 100, both moved over the whole range of the 100 (3,298 units, so rows
// come into view in both), interleaved frame by frame.
void scrollFrames(benchmark::State& state) {
    Table probe(100, 0);
    const double range = probe.list->maxOffset();
    Table baseline(100, range), large(1000, range);
    const auto frames = bench::interleave(
        state, [&] { return baseline.frame(); }, [&] { return large.frame(); });
    bench::report(state, "rows_1000", frames.measured, "baseline_100_rows", frames.base);
    state.counters["range"] = range;
    state.counters["rowObjects_1000"] = double(large.list->renderedRows().size());
    state.SetLabel("median frame of 1,000 rows / of 100 rows (the baseline), same range");
}
BENCHMARK(scrollFrames)->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace
