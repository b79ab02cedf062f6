// Replays through the velmora executable: what real receivers' logs and a logger's GPX track
// leave on the three readouts and in the stored records once the track has played.
#include "outing_shell.h"
#include "platform/location/receiver_shapes.h"
#include "support/param_name.h"

#include <cstdio>
#include <fstream>

namespace {

using e2e::node;

class ReplayShell : public ::testing::Test {
protected:
    std::string root = e2e::scratch("run");
    std::string data = root + "/data";
    void SetUp() override { std::filesystem::create_directories(data); }

    // Replays track for waitMs of the virtual clock, then reads the readouts and the records.
    e2e::Run replay(const std::string& track, std::int64_t waitMs) {
        auto r = e2e::velmora(data,
                              "clock 2026-12-23T10:00:00\nalert 1\nwait " + std::to_string(waitMs) +
                                  "\ndump " + root + "/dump.json\npreferences " + root +
                                  "/prefs.json\nquit\n",
                              {"--replay", track});
        EXPECT_EQ(r.status, 0) << r.errors;
        const auto dump = e2e::readJson(root + "/dump.json");
        readouts.clear();
        for (const char* row : {"currentReadout", "todayReadout", "allTimeReadout"}) {
            const auto* n = node(dump["display"], row);
            readouts.push_back(n ? n->value("text", "?") : "missing");
        }
        prefs = e2e::readJson(root + "/prefs.json");
        return r;
    }
    std::vector<std::string> readouts;
    platform::Json prefs;
};

std::string kmh(double metresPerSecond) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", metresPerSecond * 3.6);
    return buf;
}

class ReceiverShapesInTheApp : public ReplayShell,
                               public ::testing::WithParamInterface<velmora_test::ReceiverShape> {};

TEST_P(ReceiverShapesInTheApp, EndOnTheirSpeed) {
    const auto& shape = GetParam();
    const std::string track = root + "/track.nmea";
    std::ofstream(track, std::ios::binary) << shape.text;
    replay(track, std::int64_t(shape.fixes + 1) * shape.intervalMs);
    const std::string speed = kmh(shape.speed);
    EXPECT_EQ(readouts, (std::vector<std::string>{speed, speed, speed}));
    EXPECT_NEAR(prefs.value("maxSpeedEverPreference", 0.0), shape.speed, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Logs, ReceiverShapesInTheApp,
                         ::testing::ValuesIn(velmora_test::receiverShapes()),
                         velmora_test::PrintedName());

const std::string FIXTURES = VELMORA_SOURCE_DIR "/tests/platform/fixtures/";

// GGA with the time, VTG without, RMC with the same time: 19.44 knots for 20 s.
TEST_F(ReplayShell, AGgaOpeningEachCycleKeepsItsSpeed) {
    replay(FIXTURES + "gga-vtg-rmc.nmea", 22000);
    EXPECT_EQ(readouts, (std::vector<std::string>{"36.00", "36.00", "36.00"}));
}

// The second session, 51 minutes earlier in the day, plays on after the first, and sets the
// records.
TEST_F(ReplayShell, ATimeGoingBackStartsASegmentWithOneLine) {
    auto r = replay(FIXTURES + "two-sessions.nmea", 26000);
    EXPECT_EQ(readouts, (std::vector<std::string>{"54.00", "54.00", "54.00"}));
    int lines = 0;
    for (const auto& l : r.lines)
        lines += l.starts_with("Replay: ");
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(r.logged("Replay: line 25: the time goes back from 10:51:11 to 10:00:00; a new "
                         "segment plays on 1000 ms after the fix before"));
}

// Speed elements of over 100 m/s on positions that move at 5 m/s: the positions tell.
TEST_F(ReplayShell, GpxSpeedsThatThePositionsContradictAreNotUsed) {
    auto r = replay(FIXTURES + "logger.gpx", 32000);
    EXPECT_EQ(readouts, (std::vector<std::string>{"18.00", "18.00", "18.00"}));
    EXPECT_TRUE(r.logged("Replay: the speeds of 40 of 40 GPX points are far above what their "
                         "positions allow; the track's speeds are worked out from its positions"));
}

} // namespace

namespace {

// The demo's outing recorded with --record, then replayed from the recording in a fresh data
// directory: the same readouts and the same stored records, and the last record waypoint is
// the top speed the run stored.
TEST_F(ReplayShell, ARecordedOutingReplaysToTheSameReadoutsAndRecords) {
    const std::string recording = root + "/outing.gpx";
    auto live = e2e::velmora(
        data,
        "clock 2026-12-23T10:00:00\nalert 1\nwait 170000\ndump " + root +
            "/dump.json\npreferences " + root + "/prefs.json\nquit\n",
        {"--replay", VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea", "--record", recording});
    ASSERT_EQ(live.status, 0) << live.errors;
    EXPECT_TRUE(live.logged("Track log: recording to " + recording));
    const auto liveDump = e2e::readJson(root + "/dump.json");
    const auto livePrefs = e2e::readJson(root + "/prefs.json");
    std::vector<std::string> liveReadouts;
    for (const char* row : {"currentReadout", "todayReadout", "allTimeReadout"})
        liveReadouts.push_back(node(liveDump["display"], row)->value("text", "?"));
    EXPECT_EQ(liveReadouts, (std::vector<std::string>{"0.00", "244.02", "244.02"}));

    data = root + "/replayed";
    std::filesystem::create_directories(data);
    replay(recording, 170000);
    EXPECT_EQ(readouts, liveReadouts);
    for (const char* key : {"maxSpeedTodayPreference", "maxSpeedEverPreference"})
        EXPECT_EQ(prefs[key], livePrefs[key]) << key;
    EXPECT_FALSE(std::filesystem::exists(data + "/documents/tracks")) << "a replay records nothing";

    const auto names = e2e::waypointNames(e2e::readText(recording), "record");
    ASSERT_FALSE(names.empty());
    char top[64];
    std::snprintf(top, sizeof top, "Top speed %.2f km/h",
                  livePrefs["maxSpeedEverPreference"].get<double>() * 3.6);
    EXPECT_EQ(names.back(), top);
    EXPECT_EQ(names.back(), "Top speed 244.02 km/h");
}

// A file to record into that cannot be made stops the run at its start, naming it.
TEST_F(ReplayShell, AFileThatCannotBeRecordedIntoStopsTheRun) {
    auto r = e2e::velmora(
        data, "quit\n",
        {"--replay", FIXTURES + "gga-vtg-rmc.nmea", "--record", root + "/no-such-dir/outing.gpx"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("cannot create the track " + root +
                            "/no-such-dir/outing.gpx: No such "
                            "file or directory"),
              std::string::npos)
        << r.errors;
}

// In mph the waypoints say mph.
TEST_F(ReplayShell, RecordWaypointsAreInTheUnitShown) {
    const std::string recording = root + "/outing.gpx";
    std::ofstream(data + "/preferences.json") << R"({"defaultSegmentUserPreference":2.0})";
    auto r = e2e::velmora(data, "clock 2026-12-23T10:00:00\nalert 1\nwait 22000\nquit\n",
                          {"--replay", FIXTURES + "gga-vtg-rmc.nmea", "--record", recording});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto names = e2e::waypointNames(e2e::readText(recording), "record");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "Top speed 22.50 mph");
}

} // namespace
