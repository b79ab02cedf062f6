// The track log: which fixes a recorded source writes and passes on, the record waypoints at
// the last fix, the file per outing with its cap and the cut tracks completed at the start,
// and which runs record at all.
#include "platform/base/event_loop.h"
#include "platform/base/host_platform.h"
#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/track_log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using velmora_test::LogCapture;
using velmora_test::readText;

namespace {

FixDetails place(double lat, double lon, std::optional<std::int64_t> timeMs = std::nullopt) {
    FixDetails fix;
    fix.latitude = lat;
    fix.longitude = lon;
    fix.timeMs = timeMs;
    return fix;
}

struct Recorded {
    EventLoop loop{EventLoop::ClockMode::Virtual};
    ScriptedLocationSource* script = nullptr;
    std::unique_ptr<RecordedLocationSource> recorded;
    std::vector<LocationEvent> passed;

    explicit Recorded(TrackLogOptions options) {
        loop.setWallTime(1798020000); // 2026-12-23T10:00:00Z
        auto s = std::make_unique<ScriptedLocationSource>();
        script = s.get();
        recorded = std::make_unique<RecordedLocationSource>(loop, std::move(s), std::move(options));
        recorded->setListener([this](const LocationEvent& e) { passed.push_back(e); });
    }
};

TEST(TrackLog, WritesThePlacedPlausibleFixesAndPassesEveryEventOn) {
    testsupport::TempDir dir;
    LogCapture log;
    Recorded r({.file = dir / "outing.gpx"});
    r.recorded->markRecord("Top speed 1.00 km/h", {}); // before any fix: nowhere to put it
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.script->push(LocationEvent::fromSpeed(5.0, place(47.2, 8.8, 1798020000000)));
    r.recorded->markRecord("Top speed 18.00 km/h", "today's record");
    r.script->push(LocationEvent::fromSpeed(600.0, place(47.3, 8.8))); // dropped: too fast
    r.script->push(LocationEvent::fromSpeed(nan, place(47.3, 8.8)));   // dropped: no speed
    r.script->push(LocationEvent::fromSpeed(7.0));                     // no place to write
    r.recorded->markRecord("Top speed 25.20 km/h", {}); // not at an older fix's place
    r.script->pushError(LOCATION_UNAVAILABLE, "lost");
    r.loop.advance(1500);
    r.script->push(LocationEvent::fromSpeed(6.0, place(47.2001, 8.8)));
    EXPECT_EQ(r.passed.size(), 6u) << "the app sees every event, written or not";
    EXPECT_EQ(r.recorded->path(), dir / "outing.gpx");

    const std::string text = readText(dir / "outing.gpx");
    const Track track = parseGpx(text);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[0].speed, 5.0);
    EXPECT_EQ(track[1].speed, 6.0);
    // The first fix has the receiver's time; the last, without one, the run's clock.
    EXPECT_NE(text.find("<time>2026-12-23T10:00:00Z</time><extensions><velmora:speed>5<"),
              std::string::npos);
    EXPECT_NE(text.find("<time>2026-12-23T10:00:01.500Z</time><extensions><velmora:speed>6<"),
              std::string::npos);
    EXPECT_EQ(text.find("Top speed 1.00"), std::string::npos);
    EXPECT_EQ(text.find("Top speed 25.20"), std::string::npos);
    EXPECT_NE(text.find("<wpt lat=\"47.200000000\" lon=\"8.800000000\"><time>2026-12-23T10:00:"
                        "00Z</time><name>Top speed 18.00 km/h</name><desc>today&apos;s "
                        "record</desc><type>record</type></wpt>"),
              std::string::npos);
    EXPECT_TRUE(log.contains("Track log: fixes without a position are not written"));
}

// A new file per outing, named by its start; past the cap the oldest go first, one line each,
// and only track files count. A track that a cut left open is whole again at the start.
TEST(TrackLog, AFilePerOutingWithinTheCap) {
    testsupport::TempDir dir;
    const std::string tracks = dir / "tracks";
    std::filesystem::create_directories(tracks);
    const std::string whole = "<gpx><trk><trkseg>\n</trkseg></trk>\n</gpx>\n";
    for (const char* name :
         {"2026-12-20T08-00-00.gpx", "2026-12-21T08-00-00.gpx", "2026-12-22T08-00-00.gpx"})
        std::ofstream(tracks + "/" + name) << whole;
    std::ofstream(tracks + "/2026-12-22T09-00-00.gpx")
        << "<gpx><trk><trkseg>\n<trkpt lat=\"1\" lon=\"2\"><time>2026-12-22T09:00:00Z</time>"
           "</trkpt>\n<trkpt lat=\"1\" lo";
    std::ofstream(tracks + "/notes.txt") << "mine";
    LogCapture log;
    {
        Recorded r({.directory = tracks, .keepFiles = 3});
        EXPECT_TRUE(log.contains("Track log: completed the track 2026-12-22T09-00-00.gpx, which "
                                 "a cut had left open"));
        EXPECT_EQ(trackFiles(tracks).size(), 4u) << "nothing is removed before an outing";
        r.script->push(LocationEvent::fromSpeed(5.0, place(47.2, 8.8)));
        r.script->push(LocationEvent::fromSpeed(6.0, place(47.2001, 8.8)));
        EXPECT_EQ(r.recorded->path(), tracks + "/2026-12-23T10-00-00.gpx");
    }
    EXPECT_EQ(trackFiles(tracks),
              (std::vector<std::string>{"2026-12-22T08-00-00.gpx", "2026-12-22T09-00-00.gpx",
                                        "2026-12-23T10-00-00.gpx"}));
    EXPECT_TRUE(log.contains("Track log: removed the oldest track 2026-12-20T08-00-00.gpx "
                             "(keeping 3)"));
    EXPECT_TRUE(log.contains("Track log: removed the oldest track 2026-12-21T08-00-00.gpx "
                             "(keeping 3)"));
    EXPECT_TRUE(std::filesystem::exists(tracks + "/notes.txt"));
    const Track cut = parseGpx(readText(tracks + "/2026-12-22T09-00-00.gpx"));
    EXPECT_TRUE(cut.empty()); // one point and no speed, but a whole document
    EXPECT_TRUE(readText(tracks + "/2026-12-22T09-00-00.gpx")
                    .ends_with("</trkpt>\n</trkseg></trk>\n</gpx>\n"));

    // A second outing in the same second gets a name of its own.
    Recorded again({.directory = tracks, .keepFiles = 3});
    again.script->push(LocationEvent::fromSpeed(5.0, place(47.2, 8.8)));
    EXPECT_EQ(again.recorded->path(), tracks + "/2026-12-23T10-00-00-2.gpx");
}

// Live runs record into documents/tracks unless told not to; replays and scripts only into
// the file asked for.
TEST(TrackLog, WhichRunsRecord) {
    struct Case {
        const char* what;
        bool headless;
        bool replay;
        bool recordLive;
        bool recordFile;
        bool records;
    } cases[] = {
        {"a live run", false, false, true, false, true},
        {"a live run with --no-record", false, false, false, false, false},
        {"a replay", false, true, true, false, false},
        {"a replay with --record", false, true, true, true, true},
        {"a headless script", true, false, true, false, false},
        {"a headless script with --record", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        EventLoop loop(EventLoop::ClockMode::Virtual);
        HostOptions options;
        options.dataDir = dir.path();
        options.headless = c.headless;
        if (c.replay) options.replayFile = velmora_test::TRACK_FIXTURES + "lap.nmea";
        if (c.recordFile) options.recordFile = dir / "outing.gpx";
        options.recordLive = c.recordLive;
        options.gpsdPort = "1"; // never reached: nothing listens to the source here
        auto services = makeHostPlatform(loop, options);
        ASSERT_TRUE(services) << c.what << ": " << services.error();
        EXPECT_EQ(services->trackLog != nullptr, c.records) << c.what;
    }
}

} // namespace
