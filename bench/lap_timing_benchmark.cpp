// The lap timing of a 1-hour outing at 25 Hz (90,000 fixes, NMEA RMC and GGA as a fast
// receiver writes them, on a 1.4 km stadium with two sector lines) beside merely reading the
// same fixes with the replay's reader, in one run. Target: reading and timing together at most
// 1.5 times the reading alone (the ratio counter of BM_ReadAndTime, against BM_ReadOnly).
//
//   build/release/bench/lap_timing_benchmark
#include "platform/base/location/nmea_reader.h"
#include "timing/fix.h"
#include "timing/lap_timer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

constexpr double HZ = 25, SECONDS = 3600;
const timing::LocalPlane PLANE({46.5, 6.6});

// A stadium: straights of 400 m joined by half circles of 80 m, driven at 30 to 50 m/s.
timing::PlanePoint stadium(double s) {
    constexpr double L = 400, R = 80, ARC = std::numbers::pi * R, LAP = 2 * L + 2 * ARC;
    s = std::fmod(s, LAP);
    if (s < L) return {-L / 2 + s, -R};
    s -= L;
    if (s < ARC) return {L / 2 + R * std::sin(s / R), -R * std::cos(s / R)};
    s -= ARC;
    if (s < L) return {L / 2 - s, R};
    s -= L;
    return {-L / 2 - R * std::sin(s / R), R * std::cos(s / R)};
}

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
        double s = 0;
        for (long k = 0; k < static_cast<long>(HZ * SECONDS); ++k) {
            const double t = k / HZ;
            const double v = 40 + 10 * std::sin(t / 20);
            s += v / HZ;
            const timing::GeoPoint g = PLANE.toGeo(stadium(s));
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
        }
        return out;
    }();
    return text;
}

timing::Circuit circuit() {
    auto across = [](double s) {
        const timing::PlanePoint p = stadium(s);
        return timing::Line{PLANE.toGeo({p.east, p.north - 20}),
                            PLANE.toGeo({p.east, p.north + 20})};
    };
    timing::Circuit c;
    c.name = "Bench";
    c.startFinish = across(200);
    c.sectors = {across(320), across(400 + 80 * std::numbers::pi + 200)};
    return c;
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
        timing::LapTimer timer(circuit());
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
