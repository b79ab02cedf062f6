// velmora-track summary, run as the installed command: the laps of synthetic outings written
// by the app's own track writer at 1, 10 and 25 Hz, exact to the millisecond; the circuit
// named or found; the exit statuses and messages of the user's mistakes.
#include "platform/base/json.h"
#include "platform/base/location/track_writer.h"
#include "support/scratch.h"
#include "timing/stadium.h"
#include "track_tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using timing_test::Stadium;

namespace {

using tools_test::ToolRun;

// Each argument is quoted for the shell by velmoraTrack, so a path may hold spaces. Standard error
// goes to a file in dir that the next run overwrites, but the returned ToolRun keeps its own copy.
ToolRun track(const std::vector<std::string>& args, const std::string& dir) {
    return tools_test::velmoraTrack(args, dir);
}

// The stadium driven at speed, written as the track log writes a live outing.
std::string writeOuting(const std::string& path, double speed, double hz, double laps) {
    const Stadium st;
    constexpr std::int64_t START = 1798020000000;
    auto w = platform::GpxTrackWriter::create(path, START);
    if (!w) return w.error();
    // Driving starts at time 0, so a fix's timeS is its offset from START in seconds.
    for (const timing::Fix& f : st.drive({.speed = speed, .hz = hz, .laps = laps, .startS = 0})) {
        platform::FixDetails d;
        d.latitude = f.latitude;
        d.longitude = f.longitude;
        // The writer is given whole milliseconds. Rounding matters: a cast would lose a full
        // millisecond whenever the product falls a hair below its integer, and the tests allow no
        // more than that.
        if (auto s = (*w)->addPoint(START + std::llround(f.timeS * 1000), f.speed, d); !s)
            return s.error();
    }
    // Empty text means success, which is what the tests assert; a failure gives the writer's own
    // message. The writer is destroyed on return, before the tool is run on the file.
    return {};
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// tool starts.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Speed in m/s and fixes per second. Together they set the gap between fixes: 35 m for {35, 1}, 5
// m for {50, 10} and 2.88 m for {72, 25}.
struct Rate {
    double speed, hz;
};

class SummaryRates : public ::testing::TestWithParam<Rate> {};

TEST_P(SummaryRates, LapsExactToTheMillisecond) {
    const Rate r = GetParam();
    const std::string dir = velmora_test::scratchDir("summary");
    // Three timed laps need four crossings of the start line, so the drive goes on beyond three
    // laps' length.
    ASSERT_EQ(writeOuting(dir + "/outing.gpx", r.speed, r.hz, 3.2), "");
    writeText(dir + "/stadium.json", timing::formatCircuit(Stadium().circuit()));
    const ToolRun run =
        track({"summary", dir + "/outing.gpx", "--circuit", dir + "/stadium.json", "--json"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = platform::decodeJson(run.out);
    ASSERT_TRUE(json) << run.out;
    const auto& laps = (*json)["laps"];
    // The loop below indexes three laps, so a wrong count has to stop the test here.
    ASSERT_EQ(laps.size(), 3u) << run.out;
    // At a steady speed a lap takes its length over the speed. At 35 m/s the allowed millisecond
    // is 3.5 cm of track while fixes lie 35 m apart, so a crossing must be placed between fixes,
    // not at the nearest one.
    const double lap = Stadium::LAP_M / r.speed;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(laps[i]["lap"], i + 1);
        EXPECT_NEAR(laps[i]["time_s"].get<double>(), lap, 1e-3);
        EXPECT_EQ(laps[i]["sectors_s"].size(), 3u);
        // The first sector runs from the start line to the first sector line, hence the difference
        // of the two positions along the track.
        EXPECT_NEAR(laps[i]["sectors_s"][0].get<double>(),
                    (Stadium::SECTOR1_M - Stadium::START_M) / r.speed, 1e-3);
        EXPECT_EQ(laps[i]["complete"], true);
        EXPECT_EQ(laps[i]["pit"], false);
    }
    EXPECT_NEAR((*json)["best_lap_s"].get<double>(), lap, 1e-3);
    // All laps have the same speed, so the best sectors add up to an ordinary lap whichever laps
    // they come from.
    EXPECT_NEAR((*json)["theoretical_best_s"].get<double>(), lap, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, SummaryRates,
                         ::testing::Values(Rate{35, 1}, Rate{50, 10}, Rate{72, 25}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Without --circuit the circuits of the data folder are searched: the first within 2 km of
// the first fix; a bad file among them is passed over and told.
TEST(Summary, FindsTheCircuitInTheDataFolder) {
    const std::string dir = velmora_test::scratchDir("search");
    ASSERT_EQ(writeOuting(dir + "/outing.gpx", 40, 2, 2.2), "");
    std::filesystem::create_directories(dir + "/data/circuits");
    // A name that is a number fails parseCircuit's first check on a key, which gives the message
    // looked for below.
    writeText(dir + "/data/circuits/a-broken.json", "{\"name\": 3}");
    timing::Circuit far = Stadium().circuit();
    far.name = "Far away";
    for (auto& end : far.startFinish)
        end.latitude += 0.1;
    writeText(dir + "/data/circuits/b-far.json", timing::formatCircuit(far));
    writeText(dir + "/data/circuits/c-stadium.json", timing::formatCircuit(Stadium().circuit()));
    const ToolRun run = track({"summary", dir + "/outing.gpx", "--data-dir", dir + "/data"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Circuit: Stadium (" + dir + "/data/circuits/c-stadium.json)"));
    EXPECT_THAT(run.out, HasSubstr("LAP  TIME      S1        S2        S3\n"));
    // At 40 m/s the three sectors add up to the lap: 3.000 + 13.283 + 16.283 = 32.566 s. The
    // leading newline ties the match to the start of a row.
    EXPECT_THAT(run.out, HasSubstr("\n1    0:32.566  0:03.000  0:13.283  0:16.283"));
    EXPECT_THAT(run.err, HasSubstr("a-broken.json: \"name\""));
    // Nothing near: no laps, and the object says so.
    std::filesystem::remove(dir + "/data/circuits/c-stadium.json");
    // The broken file and the far circuit are still there, so the search has candidates and must
    // turn both down. That is no error: the status stays 0.
    const ToolRun none =
        track({"summary", dir + "/outing.gpx", "--data-dir", dir + "/data", "--json"}, dir);
    ASSERT_EQ(none.status, 0) << none.err;
    const auto json = platform::decodeJson(none.out);
    ASSERT_TRUE(json) << none.out;
    EXPECT_TRUE((*json)["circuit"].is_null());
    EXPECT_TRUE((*json)["laps"].empty());
    EXPECT_TRUE((*json)["best_lap_s"].is_null());
}

TEST(Summary, UserErrorsExitTwoNamingTheFile) {
    const std::string dir = velmora_test::scratchDir("errors");
    ASSERT_EQ(writeOuting(dir + "/outing.gpx", 40, 2, 1.5), "");
    writeText(dir + "/notes.txt", "shopping list\nmilk\n");
    // The name passes, but start_finish holds one place where a line needs two.
    writeText(dir + "/bad.json", "{\"name\": \"x\", \"start_finish\": [[1, 2]]}");
    writeText(dir + "/void.nmea", "$GPRMC,120000.00,V,,,,,,,010126,,,N*7A\n");
    // A plain open for reading waits on a pipe without a writer, so the tool has to refuse it by
    // its kind; otherwise this test would hang.
    ASSERT_EQ(::mkfifo((dir + "/pipe.gpx").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 2 is for a wrong command line or an unusable file; 1 is for a readable track without
    // a fix. The misspelt command in the last row is deliberate.
    const Case cases[] = {
        {{"summary", dir + "/missing.gpx"}, 2, dir + "/missing.gpx"},
        {{"summary", dir + "/notes.txt"}, 2, dir + "/notes.txt: not an NMEA or GPX track"},
        {{"summary", dir}, 2, dir + ": not a track file"},
        {{"summary", dir + "/pipe.gpx"}, 2, dir + "/pipe.gpx: not a track file"},
        {{"summary", dir + "/outing.gpx", "--circuit", dir + "/bad.json"},
         2,
         dir + "/bad.json: \"start_finish\""},
        {{"summary", dir + "/outing.gpx", "--circuit", dir + "/none.json"}, 2, dir + "/none.json"},
        {{"summary", dir + "/void.nmea"}, 1, dir + "/void.nmea: the track holds no fix"},
        {{"summary"}, 2, "a track file is needed"},
        {{"summary", dir + "/outing.gpx", "--circuit"}, 2, "--circuit takes one value"},
        {{"summary", dir + "/outing.gpx", "--fast"}, 2, "unknown option --fast"},
        {{"sumary", dir + "/outing.gpx"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        const ToolRun run = track(c.args, dir);
        EXPECT_EQ(run.status, c.status) << c.says << "\n" << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.says));
        // Results and messages are kept apart: a failed run writes nothing to standard output.
        EXPECT_EQ(run.out, "") << c.says;
    }
}

// The demo's outing finds the demo's circuit among the installed ones: two laps.
TEST(Summary, TheDemoOutingOnItsCircuit) {
    const std::string dir = velmora_test::scratchDir("demo");
    const ToolRun run = track({"summary", VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea",
                               "--data-dir", dir + "/data", "--json"},
                              dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = platform::decodeJson(run.out);
    ASSERT_TRUE(json) << run.out;
    EXPECT_EQ((*json)["circuit"], "Velmora Ring");
    ASSERT_EQ((*json)["laps"].size(), 2u);
    for (const auto& lap : (*json)["laps"]) {
        // The demo has no formula for its lap time as the stadium has, so a range has to do.
        EXPECT_GT(lap["time_s"].get<double>(), 60);
        EXPECT_LT(lap["time_s"].get<double>(), 80);
        EXPECT_EQ(lap["complete"], true);
    }
}

} // namespace
