// velmora-track summary's own figures of an outing the app's track writer recorded: exact
// answers for a steady outing with one fix its receiver doubts and one multipath spike.
#include "platform/base/json.h"
#include "platform/base/location/track_writer.h"
#include "support/temp_dir.h"
#include "timing/stadium.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr double SPEED = 30; // m/s
constexpr int FIXES = 601;   // 60 s at 10 Hz
constexpr int DOUBTED = 200; // its receiver gives a speed error of 2.5 m/s
constexpr int SPIKE = 400;   // 25 m/s above its neighbours

std::string writeOuting(const std::string& path) {
    const timing_test::Stadium st;
    constexpr std::int64_t START = 1798020000000;
    auto w = platform::GpxTrackWriter::create(path, START);
    if (!w) return w.error();
    for (int i = 0; i < FIXES; ++i) {
        const timing::Fix f = st.fix(i / 10.0, SPEED * i / 10.0, SPEED);
        platform::FixDetails d;
        d.latitude = f.latitude;
        d.longitude = f.longitude;
        d.speedError = i == DOUBTED ? 2.5 : 0.3;
        const double speed = i == SPIKE ? SPEED + 25 : i == DOUBTED ? SPEED + 5 : SPEED;
        if (auto s = (*w)->addPoint(START + i * 100, speed, d); !s) return s.error();
    }
    return {};
}

platform::Json summary(const testsupport::TempDir& dir, const std::string& options) {
    const std::string cmd = VELMORA_BINARY_DIR "/tools/velmora-track/velmora-track summary " +
                            (dir / "outing.gpx") + " --data-dir " + (dir / "data") + " --json " +
                            options + " >" + (dir / "out") + " 2>" + (dir / "err");
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    std::ifstream in(dir / "out");
    std::stringstream text;
    text << in.rdbuf();
    auto json = platform::decodeJson(text.str());
    EXPECT_TRUE(json) << text.str();
    return json ? *json : platform::Json();
}

TEST(SummarySpeeds, ExactFiguresOfARecordedOuting) {
    testsupport::TempDir dir;
    ASSERT_EQ(writeOuting(dir / "outing.gpx"), "");
    const platform::Json s = summary(dir, "");
    EXPECT_EQ(s["fixes"], FIXES);
    EXPECT_NEAR(s["rate_hz"].get<double>(), 10, 1e-9);
    EXPECT_NEAR(s["duration_s"].get<double>(), 60, 1e-9);
    // The two left-out fixes are bridged by their neighbours: the speed stays 30 m/s.
    EXPECT_NEAR(s["distance_m"].get<double>(), 60 * SPEED, 1e-6);
    // The records' smoothing drops both from the middle four of ten.
    EXPECT_NEAR(s["top_speed_kmh"].get<double>(), SPEED * 3.6, 1e-9);
    EXPECT_NEAR(s["raw_max_kmh"].get<double>(), (SPEED + 25) * 3.6, 1e-9);
    // The times, seconds since 1970 as doubles, are exact to 0.24 µs.
    for (const char* key : {"best_2s_kmh", "best_10s_kmh", "best_500m_kmh"})
        EXPECT_NEAR(s[key].get<double>(), SPEED * 3.6, 1e-5) << key;
    EXPECT_EQ(s["excluded"], (platform::Json{{"accuracy", 1}, {"jump", 1}}));
}

// Looser gates keep the doubted fix (then its 5 m/s more shows in the short window) and the
// spike.
TEST(SummarySpeeds, GatesAreSettable) {
    testsupport::TempDir dir;
    ASSERT_EQ(writeOuting(dir / "outing.gpx"), "");
    const platform::Json s = summary(dir, "--max-speed-error 3 --max-acceleration 300");
    EXPECT_EQ(s["excluded"], (platform::Json{{"accuracy", 0}, {"jump", 0}}));
    EXPECT_GT(s["best_2s_kmh"].get<double>(), SPEED * 3.6);
    EXPECT_NEAR(s["top_speed_kmh"].get<double>(), SPEED * 3.6, 1e-9);
}

} // namespace
