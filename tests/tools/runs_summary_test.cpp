// velmora-track summary's runs: a drive with exact answers written by the app's own track
// writer, read back through the installed command as JSON and as text; the demo's outing.
#include "platform/base/json.h"
#include "platform/base/location/track_writer.h"
#include "support/scratch.h"
#include "timing/drive.h"
#include "timing/run_text.h"
#include "track_tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using velmora_test::Drive;
using velmora_test::kmh;

namespace {

using tools_test::ToolRun;

ToolRun summary(const std::string& file, const std::string& dir, bool json) {
    std::vector<std::string> args = {"summary", file, "--data-dir", dir + "/data"};
    if (json) args.push_back("--json");
    return tools_test::velmoraTrack(args, dir);
}

// The drive north along a meridian, each fix as the track log writes a live one; the height
// rises by `slope` a metre of road, or is left out.
// `tweak` may change a fix before it is written, by its number.
std::string writeDrive(
    const std::string& path, const Drive& drive, double hz, double slope,
    const std::function<void(std::size_t, timing::Fix&, platform::FixDetails&)>& tweak = {}) {
    constexpr std::int64_t START = 1798020000000;
    constexpr double METRES_PER_DEGREE = 111320;
    auto w = platform::GpxTrackWriter::create(path, START);
    if (!w) return w.error();
    std::size_t number = 0;
    for (timing::Fix f : drive.sample(hz, slope)) {
        platform::FixDetails d;
        d.latitude = 48 + drive.distance(f.timeS) / METRES_PER_DEGREE;
        d.longitude = 11;
        if (std::isfinite(f.altitude)) d.altitude = f.altitude;
        if (tweak) tweak(number++, f, d);
        if (auto s = (*w)->addPoint(START + std::llround(f.timeS * 1000), f.speed, d); !s)
            return s.error();
    }
    return {};
}

// From rest at 3.5 m/s^2 to 210 km/h, then 9 m/s^2 of braking to a stop.
Drive testDrive() {
    Drive d;
    d.hold(2.037).accelerate(3.5, kmh(210)).brake(9, 0).hold(2);
    return d;
}

TEST(SummaryRuns, JsonListsEveryRunWithItsKeys) {
    const std::string dir = velmora_test::scratchDir("json");
    ASSERT_EQ(writeDrive(dir + "/drive.gpx", testDrive(), 10, 0.02), "");
    const ToolRun run = summary(dir + "/drive.gpx", dir, true);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = platform::decodeJson(run.out);
    ASSERT_TRUE(json) << run.out;
    const auto& runs = (*json)["runs"];
    ASSERT_TRUE(runs.is_array()) << run.out;

    const double a = 3.5, b = 9, v100 = 100 / 3.6, v200 = 200 / 3.6;
    const double eighthS = std::sqrt(2 * 201.168 / a), quarterS = std::sqrt(2 * 402.336 / a);
    struct Want {
        const char* kind;
        double timeS, distanceM, trapKmh; // NaN: null
    };
    const double null = NAN;
    // In the order their marks were reached; 0-200 and 100-200 reach theirs at one moment.
    const Want want[] = {
        {"0-60 mph", 26.8224 / a, 26.8224 * 26.8224 / (2 * a), null},
        {"0-100 km/h", v100 / a, v100 * v100 / (2 * a), null},
        {"1/8 mile", eighthS, 201.168, a * eighthS * 3.6},
        {"1/4 mile", quarterS, 402.336, a * quarterS * 3.6},
        {"100-200 km/h", (v200 - v100) / a, (v200 * v200 - v100 * v100) / (2 * a), null},
        {"0-200 km/h", v200 / a, v200 * v200 / (2 * a), null},
        {"100-0 km/h", v100 / b, v100 * v100 / (2 * b), null},
    };
    ASSERT_EQ(runs.size(), std::size(want)) << run.out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& r = runs[i];
        const Want& w = want[i];
        SCOPED_TRACE(w.kind);
        std::vector<std::string> keys;
        for (const auto& [key, value] : r.items())
            keys.push_back(key);
        EXPECT_THAT(keys, ::testing::UnorderedElementsAre("kind", "time_s", "distance_m",
                                                          "trap_kmh", "rate_hz", "slope_pct"));
        EXPECT_EQ(r["kind"], w.kind);
        // The track keeps times to the millisecond and the speeds exactly: exact at 10 Hz, but
        // for the fixes' clock in seconds since 1970 (a double's step there is 0.24 us).
        EXPECT_NEAR(r["time_s"].get<double>(), w.timeS, 1e-6);
        EXPECT_NEAR(r["distance_m"].get<double>(), w.distanceM, 1e-4);
        if (std::isnan(w.trapKmh))
            EXPECT_TRUE(r["trap_kmh"].is_null());
        else
            EXPECT_NEAR(r["trap_kmh"].get<double>(), w.trapKmh, 1e-4);
        EXPECT_NEAR(r["rate_hz"].get<double>(), 10, 1e-6);
        // Heights are kept to the centimetre.
        EXPECT_NEAR(r["slope_pct"].get<double>(), 2, 0.05);
    }
}

TEST(SummaryRuns, TextRowsAndNulls) {
    const std::string dir = velmora_test::scratchDir("text");
    // No height in the track: no slope, and nothing to flag at 10 Hz.
    ASSERT_EQ(writeDrive(dir + "/flat.gpx", testDrive(), 10, NAN), "");
    const ToolRun text = summary(dir + "/flat.gpx", dir, false);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out,
                HasSubstr("\nRuns:\n0-60 mph  7.66 s  (10 Hz)\n0-100 km/h  7.94 s  (10 Hz)\n"
                          "1/8 mile  10.72 s  135.1 km/h  (10 Hz)\n"));
    EXPECT_THAT(text.out, HasSubstr("\n100-0 km/h  3.09 s  42.9 m  (10 Hz)\n"));
    const ToolRun json = summary(dir + "/flat.gpx", dir, true);
    const auto parsed = platform::decodeJson(json.out);
    ASSERT_TRUE(parsed) << json.out;
    for (const auto& r : (*parsed)["runs"])
        EXPECT_TRUE(r["slope_pct"].is_null()) << r.dump();

    // A drive that never reaches 60 mph and never brakes from 100 has no run.
    Drive slow;
    slow.hold(2).accelerate(2, kmh(80)).brake(4, 0).hold(1);
    ASSERT_EQ(writeDrive(dir + "/slow.gpx", slow, 5, 0.01), "");
    const ToolRun none = summary(dir + "/slow.gpx", dir, false);
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_THAT(none.out, HasSubstr("\nNo run.\n"));
    const auto noneJson = platform::decodeJson(summary(dir + "/slow.gpx", dir, true).out);
    ASSERT_TRUE(noneJson);
    EXPECT_TRUE((*noneJson)["runs"].is_array());
    EXPECT_TRUE((*noneJson)["runs"].empty());
}

// Runs trust only the fixes the quality gates keep: a speed spike and a fix whose receiver
// doubts its speed, both inside the pull, leave every result what the clean drive gives.
TEST(SummaryRuns, FixesTheGatesLeaveOutTimeNoRun) {
    const std::string dir = velmora_test::scratchDir("gated");
    ASSERT_EQ(writeDrive(dir + "/clean.gpx", testDrive(), 10, NAN), "");
    // Fix 60 is 4 s into the pull (about 50 km/h), fix 85 about 6.5 s in (about 82 km/h).
    ASSERT_EQ(writeDrive(dir + "/spiked.gpx", testDrive(), 10, NAN,
                         [](std::size_t n, timing::Fix& f, platform::FixDetails& d) {
                             if (n == 60) f.speed += 20;
                             if (n == 85) {
                                 f.speed += 8;
                                 d.speedError = 3;
                             }
                         }),
              "");
    const auto clean = platform::decodeJson(summary(dir + "/clean.gpx", dir, true).out);
    const ToolRun spikedRun = summary(dir + "/spiked.gpx", dir, true);
    const auto spiked = platform::decodeJson(spikedRun.out);
    ASSERT_TRUE(clean && spiked) << spikedRun.out;
    EXPECT_EQ((*spiked)["excluded"]["jump"], 1) << spikedRun.out;
    EXPECT_EQ((*spiked)["excluded"]["accuracy"], 1) << spikedRun.out;
    const auto& want = (*clean)["runs"];
    const auto& got = (*spiked)["runs"];
    ASSERT_EQ(got.size(), want.size()) << spikedRun.out;
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]["kind"].get<std::string>());
        EXPECT_EQ(got[i]["kind"], want[i]["kind"]);
        // Constant acceleration: the speed is linear between the fixes either side of the
        // one left out, so the times and distances stay exact.
        EXPECT_NEAR(got[i]["time_s"].get<double>(), want[i]["time_s"].get<double>(), 1e-6);
        EXPECT_NEAR(got[i]["distance_m"].get<double>(), want[i]["distance_m"].get<double>(), 1e-4);
    }
}

// The demo's outing starts from half a second at rest and ends in a stop: its 0-100 km/h,
// 0-200 km/h and its braking from 100 are there, flagged for the demo receiver's 2 Hz.
TEST(SummaryRuns, TheDemoOuting) {
    const std::string dir = velmora_test::scratchDir("demo");
    const ToolRun run = summary(VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea", dir, true);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = platform::decodeJson(run.out);
    ASSERT_TRUE(json) << run.out;
    std::vector<std::string> kinds;
    for (const auto& r : (*json)["runs"]) {
        kinds.push_back(r["kind"].get<std::string>());
        EXPECT_NEAR(r["rate_hz"].get<double>(), 2, 1e-9);
    }
    EXPECT_THAT(kinds, ::testing::IsSupersetOf({"0-100 km/h", "0-200 km/h", "100-0 km/h"}));
}

} // namespace
