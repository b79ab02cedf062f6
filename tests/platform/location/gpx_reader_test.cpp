// The GPX reader on the lap fixture, on times, impossible speeds, broken documents and
// oversized markup.
#include "platform/base/location/gpx_reader.h"
#include "support/log_capture.h"
#include "track_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform;
using ::testing::HasSubstr;
using velmora_test::expectedLap;
using velmora_test::LogCapture;
using velmora_test::nmeaSentence;
using velmora_test::readFile;
using velmora_test::TRACK_FIXTURES;

namespace {

TEST(GpxReader, LapFixtureSpeedsFromDistanceOverTime) {
    const auto expected = expectedLap("lap.gpx.expected");
    LogCapture log;
    const Track track = parseGpx(readFile(TRACK_FIXTURES + "lap.gpx"));
    // The first point has nothing before it to measure from; point 20 does not parse.
    ASSERT_EQ(track.size(), expected.size());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr("skipped"));
    const std::int64_t start = track[0].timeMs - expected[0].first * 1000;
    for (std::size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(track[i].timeMs - start, expected[i].first * 1000) << i;
        // Straight lines between points cut the corners a little.
        EXPECT_NEAR(track[i].speed, expected[i].second, 0.025 * expected[i].second + 0.05)
            << "at " << expected[i].first << " s";
    }
}

TEST(GpxReader, TimesWithZonesAndFractions) {
    const std::string gpx = R"(<gpx><trk><trkseg>
        <trkpt lat="0" lon="0"><time>2026-06-14T12:00:00.250+02:00</time></trkpt>
        <trkpt lat="0" lon="0.001"><time>2026-06-14T10:00:01.250Z</time></trkpt>
        <trkpt lat="0" lon="0.002"><time>not a time</time></trkpt>
        <trkpt lat="0" lon="0.002"><time>2026-06-14T10:00:01.250Z</time></trkpt>
    </trkseg></trk></gpx>)";
    LogCapture log;
    const Track track = parseGpx(gpx);
    ASSERT_EQ(track.size(), 1u);
    // 0.001 degree of longitude on the equator is 111.2 m, covered in one second.
    EXPECT_NEAR(track[0].speed, 111.19, 0.05);
    EXPECT_EQ(log.lines.size(), 2u); // a point without a valid time; one not after the last
}

TEST(GpxReader, ImpossibleSpeedsAreSkippedOneLineEach) {
    // 0.0001 degree of longitude on the equator is 11.12 m.
    const std::string gpx = R"(<gpx><trk><trkseg>
        <trkpt lat="0" lon="0"><time>2026-06-14T10:00:00.000Z</time></trkpt>
        <trkpt lat="0" lon="0.0001"><time>2026-06-14T10:00:00.050Z</time></trkpt>
        <trkpt lat="0" lon="0.0002"><time>2026-06-14T10:00:01.000Z</time></trkpt>
        <trkpt lat="0" lon="0.1"><time>2026-06-14T10:00:02.000Z</time></trkpt>
        <trkpt lat="0" lon="0.1001"><time>2026-06-14T10:00:03.000Z</time></trkpt>
        <trkpt lat="0" lon="0.1002"><time>2026-06-14T10:00:04.000Z</time><speed>600</speed></trkpt>
        <trkpt lat="0" lon="0.1003"><time>2026-06-14T10:00:05.000Z</time><speed>1e308</speed></trkpt>
        <trkpt lat="0" lon="0.1004"><time>2026-06-14T10:00:06.000Z</time><speed>515</speed></trkpt>
    </trkseg></trk></gpx>)";
    LogCapture log;
    const Track track = parseGpx(gpx);
    // The point 50 ms on is skipped and the next one measured from the first; the 11 km jump
    // is skipped but the track goes on from there; the stated speeds above 515 m/s are skipped.
    ASSERT_EQ(track.size(), 3u);
    EXPECT_NEAR(track[0].speed, 22.24, 0.01);
    EXPECT_NEAR(track[1].speed, 11.12, 0.01);
    EXPECT_EQ(track[1].timeMs - track[0].timeMs, 2000);
    EXPECT_EQ(track[2].speed, 515);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_THAT(log.lines[0], HasSubstr("under 0.1 s"));
    EXPECT_THAT(log.lines[1], HasSubstr("impossible jump"));
    EXPECT_THAT(log.lines[2], HasSubstr("above 1,000 knots"));
    EXPECT_THAT(log.lines[3], HasSubstr("above 1,000 knots"));
}

TEST(GpxReader, BrokenDocumentKeepsThePointsBeforeTheBreak) {
    std::string gpx = readFile(TRACK_FIXTURES + "lap.gpx");
    gpx.resize(gpx.find("10:00:10Z"));
    LogCapture log;
    const Track track = parseGpx(gpx);
    EXPECT_EQ(track.size(), 9u); // points 1 to 9 had ended
    ASSERT_FALSE(log.lines.empty());
    EXPECT_THAT(log.lines.back(), HasSubstr("not well-formed"));
    EXPECT_TRUE(parseGpx("<<<>>>").empty());
    EXPECT_TRUE(parseGpx("").empty());
}

// Long text between the tags streams through; one piece of markup longer than the limit ends
// the reading with the points before it; a time or speed of more than a few hundred
// characters is none.
TEST(GpxReader, MarkupAndTextAreBounded) {
    const std::string point1 =
        R"(<trkpt lat="0" lon="0"><time>2026-06-14T10:00:00Z</time></trkpt>)";
    const std::string point2 =
        R"(<trkpt lat="0" lon="0.001"><time>2026-06-14T10:00:01Z</time></trkpt>)";
    const std::string point3 =
        R"(<trkpt lat="0" lon="0.002"><time>2026-06-14T10:00:02Z</time></trkpt>)";
    const std::string big(GPX_MARKUP_LIMIT + 1, 'x');
    struct Case {
        const char* what;
        std::string between; // stands between the second and the third point
        std::size_t points;
        const char* logged;
    } cases[] = {
        {"a long description", "<desc>" + big + big + "</desc>", 2, nullptr},
        {"a long attribute", R"(<trkpt lat="0" lon="0.0015" note=")" + big + R"("/>)", 1,
         "longer than 65536 bytes; the rest is skipped"},
        {"a long comment", "<!--" + big + "-->", 1, "longer than 65536 bytes; the rest is skipped"},
        {"a long name", "<" + big + "/>", 1, "longer than 65536 bytes; the rest is skipped"},
        {"a padded time",
         R"(<trkpt lat="0" lon="0.0015"><time>)" + std::string(300, ' ') +
             "2026-06-14T10:00:01.5Z</time></trkpt>",
         2, "skipped: no valid time"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const Track track = parseGpx("<gpx><trk><trkseg>" + point1 + point2 + c.between + point3 +
                                     "</trkseg></trk></gpx>");
        EXPECT_EQ(track.size(), c.points) << c.what;
        if (c.logged) {
            ASSERT_EQ(log.lines.size(), 1u) << c.what;
            EXPECT_THAT(log.lines[0], HasSubstr(c.logged)) << c.what;
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.what;
        }
    }
}

} // namespace
