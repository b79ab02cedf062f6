// The lap timing of a 1-hour outing at 25 Hz (90,000 fixes, NMEA RMC and GGA as a fast
// receiver writes them, on a 1.4 km stadium with two sector lines) beside merely reading the
// same fixes with the replay's reader, in one run. Target: reading and timing together at most
// 1.5 times the reading alone (the ratio counter of BM_ReadAndTime, against BM_ReadOnly).
//
//   build/release/bench/lap_timing_benchmark
#include "bench/stadium_outing.h"
#include "platform/base/location/nmea_reader.h"
#include "timing/fix.h"
#include "timing/lap_timer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

std::string degrees(double v, int wholeDigits) {
    const double a = std::abs(v);
    const int whole = static_cast<int>(a);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d%09.6f", wholeDigits, whole, (a - whole) * 60);
    return buf;
}

const std::string& outing() {
    static const std::string text = [] {
        std::string out;
        bench::forEachStadiumFix([&](double t, double v, const timing::GeoPoint& g) {
            const long cs = std::lround(t * 100);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%02ld%02ld%02ld.%02ld", 10 + cs / 360000,
                          cs / 6000 % 60, cs / 100 % 60, cs % 100);
            char knots[32];
            std::snprintf(knots, sizeof knots, "%.3f", v / platform::METRES_PER_SECOND_PER_KNOT);
            const std::string lat = degrees(g.latitude, 2), lon = degrees(g.longitude, 3);
            out += sentence("GPGGA," + std::string(stamp) + "," + lat + ",N," + lon +
                            ",E,1,12,0.7,412.0,M,48.0,M,,");
            out += sentence("GPRMC," + std::string(stamp) + ",A," + lat + ",N," + lon + ",E," +
                            knots + ",0.0,231226,,,A");
        });
        return out;
    }();
    return text;
}

platform::Track readAll() {
    platform::NmeaStream stream;
    const std::string& text = outing();
    constexpr std::size_t PIECE = 64 * 1024;
    for (std::size_t at = 0; at < text.size(); at += PIECE)
        stream.feed(std::string_view(text).substr(at, PIECE));
    return stream.finish();
}

void BM_ReadOnly(benchmark::State& state) {
    (void)outing();
    for (auto _ : state) {
        platform::Track track = readAll();
        benchmark::DoNotOptimize(track.data());
        state.counters["fixes"] = static_cast<double>(track.size());
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReadAndTime(benchmark::State& state) {
    (void)outing();
    double readS = 0, timeS = 0;
    std::size_t laps = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        const platform::Track track = readAll();
        const auto b = std::chrono::steady_clock::now();
        timing::LapTimer timer(bench::stadiumCircuit());
        for (const platform::TrackPoint& p : track)
            (void)timer.feed(timing::fromTrackPoint(p));
        const timing::LapSummary summary = timer.finish();
        const auto c = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(summary.bestLapS);
        laps = summary.laps.size();
        readS += std::chrono::duration<double>(b - a).count();
        timeS += std::chrono::duration<double>(c - b).count();
    }
    state.counters["laps"] = static_cast<double>(laps);
    // Reading and timing over reading alone, the target's figure (at most 1.5).
    state.counters["ratio"] = (readS + timeS) / readS;
    state.counters["timing_ms"] = timeS * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadAndTime)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
