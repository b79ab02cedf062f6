// velmora-track on a 1-hour outing at 25 Hz (90,000 fixes, GPX as the track log writes it,
// with the receiver's speed error and a spike now and then, on a 1.4 km stadium with two sector
// lines), each beside merely reading the same file with the same reader in the same
// iteration: the summary (its figures, windowed speeds and gates, laps and runs, the JSON
// text) at most 1.5 times the reading (counter "ratio" of BM_Summary); the picture (PNG at
// 1280 x 800) in under a second whole (counter "whole_ms" of BM_Plot, with "read_ms" beside).
//
//   build/release/bench/outing_tool_benchmark       (bench/outing-compare checks the goals)
#include "bench/stadium_outing.h"
#include "timing/circuit.h"
#include "tools/velmora-track/outing.h"
#include "tools/velmora-track/plot.h"
#include "tools/velmora-track/summary.h"
#include "tools/velmora-track/timed_outing.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

struct Files {
    std::string dir, track, circuit;
    Files() {
        char pattern[] = "/tmp/velmora-outing-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dir = pattern;
        track = dir + "/outing.gpx";
        circuit = dir + "/bench.json";
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0, 0.15);
        std::uniform_real_distribution<double> unit(0, 1);
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" "
                          "creator=\"Velmora\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                          "xmlns:velmora=\"https://velmora.example/xmlns/track/1\">\n"
                          "<trk><trkseg>\n";
        bench::forEachStadiumFix([&](double t, double v, const timing::GeoPoint& g) {
            const double spike = unit(random) < 1.0 / 5000 ? 25 : 0;
            const double error = unit(random) < 1.0 / 3000 ? 2.0 : 0.3;
            const long ms = std::lround(t * 1000);
            char point[512];
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"%.9f\" lon=\"%.9f\"><ele>412.00</ele>"
                          "<time>2026-12-23T%02ld:%02ld:%02ld.%03ldZ</time><extensions>"
                          "<velmora:speed>%.4f</velmora:speed><velmora:speedError>%.3f"
                          "</velmora:speedError></extensions></trkpt>\n",
                          g.latitude, g.longitude, 10 + ms / 3600000, ms / 60000 % 60,
                          ms / 1000 % 60, ms % 1000, v + noise(random) + spike, error);
            out += point;
        });
        out += "</trkseg></trk>\n</gpx>\n";
        std::ofstream(track, std::ios::binary) << out;
        std::ofstream(circuit) << timing::formatCircuit(bench::stadiumCircuit());
    }
    ~Files() {
        std::remove(track.c_str());
        std::remove(circuit.c_str());
        std::remove((dir + "/outing.png").c_str());
        ::rmdir(dir.c_str());
    }
};

const Files& files() {
    static const Files f;
    return f;
}

velmora_track::Outing read() {
    auto read = velmora_track::readOuting(files().track, files().circuit, {});
    if (auto* failure = std::get_if<velmora_track::OutingFailure>(&read)) {
        std::fprintf(stderr, "%s\n", failure->message.c_str());
        std::abort();
    }
    return std::get<velmora_track::Outing>(std::move(read));
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_ReadOnly(benchmark::State& state) {
    (void)files();
    for (auto _ : state) {
        const velmora_track::Outing outing = read();
        benchmark::DoNotOptimize(outing.fixes.data());
        state.counters["fixes"] = static_cast<double>(outing.fixes.size());
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

// What `summary --json` does, the reading timed apart within each iteration.
void BM_Summary(benchmark::State& state) {
    (void)files();
    double readS = 0, restS = 0;
    std::size_t laps = 0, excluded = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        const velmora_track::Outing outing = read();
        readS += since(a);
        const auto b = std::chrono::steady_clock::now();
        const velmora_track::Summary summary = velmora_track::summarize(outing);
        const std::string text = velmora_track::summaryJson(summary).dump(1, '\t');
        restS += since(b);
        benchmark::DoNotOptimize(text.data());
        laps = summary.laps.laps.size();
        excluded = summary.figures.excluded.accuracy + summary.figures.excluded.jump;
    }
    state.counters["laps"] = static_cast<double>(laps);
    state.counters["excluded"] = static_cast<double>(excluded);
    // The summary whole over its reading alone, the goal's figure (at most 1.5).
    state.counters["ratio"] = (readS + restS) / readS;
    state.counters["read_ms"] = readS * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->MinTime(2);

// What `plot --out outing.png` does, the reading timed apart within each iteration.
void BM_Plot(benchmark::State& state) {
    (void)files();
    const std::string picture = files().dir + "/outing.png";
    double readS = 0, restS = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        const velmora_track::Outing outing = read();
        readS += since(a);
        const auto b = std::chrono::steady_clock::now();
        const auto timed = velmora_track::timeOuting(outing.path, outing.fixes, outing.circuit, {});
        if (!velmora_track::plotOuting(timed, {.path = picture})) std::abort();
        restS += since(b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readS * 1000 / n;
    state.counters["whole_ms"] = (readS + restS) * 1000 / n; // the goal: under 1,000
}
BENCHMARK(BM_Plot)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
