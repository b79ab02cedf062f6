// The GPX reader on the lap fixture, on times, impossible speeds, broken documents and
// oversized markup.
#include "platform/base/location/gpx_reader.h"
#include "support/log_capture.h"
#include "track_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using ::testing::HasSubstr;
using velmora_test::expectedLap;
using velmora_test::LogCapture;
using velmora_test::readFixture;

namespace {

TEST(GpxReader, LapFixtureSpeedsFromDistanceOverTime) {
    const auto expected = expectedLap("lap.gpx.expected");
    LogCapture log;
    const Track track = parseGpx(readFixture("lap.gpx"));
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
    // 0.0001 degree of longitude on the equator is 11.12 m. The last three points have no
    // position that could contradict their speeds.
    const std::string gpx = R"(<gpx><trk><trkseg>
        <trkpt lat="0" lon="0"><time>2026-06-14T10:00:00.000Z</time></trkpt>
        <trkpt lat="0" lon="0.0001"><time>2026-06-14T10:00:00.050Z</time></trkpt>
        <trkpt lat="0" lon="0.0002"><time>2026-06-14T10:00:01.000Z</time></trkpt>
        <trkpt lat="0" lon="0.1"><time>2026-06-14T10:00:02.000Z</time></trkpt>
        <trkpt lat="0" lon="0.1001"><time>2026-06-14T10:00:03.000Z</time></trkpt>
        <trkpt><time>2026-06-14T10:00:04.000Z</time><speed>600</speed></trkpt>
        <trkpt><time>2026-06-14T10:00:05.000Z</time><speed>1e308</speed></trkpt>
        <trkpt><time>2026-06-14T10:00:06.000Z</time><speed>515</speed></trkpt>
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
    std::string gpx = readFixture("lap.gpx");
    gpx.resize(gpx.find("10:00:10Z"));
    LogCapture log;
    const Track track = parseGpx(gpx);
    EXPECT_EQ(track.size(), 9u); // points 1 to 9 had ended
    ASSERT_FALSE(log.lines.empty());
    EXPECT_THAT(log.lines.back(), HasSubstr("not well-formed"));
    {
        // Cut in a comment, as a crash leaves it: the points before it, and the break said.
        LogCapture cut;
        EXPECT_EQ(parseGpx(gpx.substr(0, gpx.rfind("<trkpt")) + "<!-- x\n").size(), 9u);
        ASSERT_FALSE(cut.lines.empty());
        EXPECT_THAT(cut.lines.back(), HasSubstr("not well-formed"));
    }
    EXPECT_TRUE(parseGpx("<<<>>>").empty());
    EXPECT_TRUE(parseGpx("").empty());
}

// Long text between the tags, and comments and instructions of any size, stream through; one
// piece of markup longer than the limit ends the reading with the points before it; a time or speed of more than a few hundred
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
        {"a long comment", "<!--" + big + big + "-->", 2, nullptr},
        {"a long instruction", "<?note " + big + big + "?>", 2, nullptr},
        {"long blanks", std::string(2 * GPX_MARKUP_LIMIT, ' ') + "\n", 2, nullptr},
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

// Comments and instructions are taken out wherever the pieces are cut, never with what looks
// like them inside a value or a CDATA section, and the lines after them keep their numbers.
TEST(GpxReader, FillerIsSkippedWhereverThePiecesAreCut) {
    std::string manyLines;
    for (int i = 0; i < 3000; ++i)
        manyLines += "a line of an old room -> not its end\r\n";
    const std::string head = "<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"a.xsl\"?>\n"
                             "<!-- first -->\n<gpx><!---->\n<trk><trkseg>\n";
    const std::string before =
        head + R"(<trkpt lat="0" lon="0" note='a > b ?> --> c'><time>2026-06-14T10:00:00Z)" +
        "<!--\n-->" + "</time></trkpt>\n" +
        R"(<trkpt lat="0" lon="0.001"><desc><![CDATA[ <!-- --> <?x ?> ]]></desc>)" +
        "<time>2026-06-14T10:00:01Z</time></trkpt>\n<!--" + manyLines + "-->\n<?pad\r\n" +
        manyLines + "?>\n";
    const std::string gpx = before +
                            R"(<trkpt lat="0" lon="0.002"><time>not a time</time></trkpt>)" + "\n" +
                            R"(<trkpt lat="0" lon="0.002"><time>2026-06-14T10:00:02Z)" +
                            "</time></trkpt>\n</trkseg></trk></gpx>\n<!-- last -->\n";
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), gpx.size()}) {
        LogCapture log;
        GpxStream stream;
        for (std::size_t at = 0; at < gpx.size(); at += piece)
            stream.feed(std::string_view(gpx).substr(at, piece));
        const Track track = stream.finish();
        EXPECT_EQ(track.size(), 2u) << piece;
        ASSERT_EQ(log.lines.size(), 1u) << piece << log.all();
        EXPECT_THAT(log.lines[0],
                    HasSubstr("point at line " + std::to_string(line) + " skipped: no valid time"))
            << piece;
    }
}

// Points along the equator, one a second, each at the given speed element (none when
// negative), moving east by the metres given for it.
std::string gpxAlongTheEquator(const std::vector<std::pair<double, double>>& metresAndSpeeds) {
    constexpr double DEGREES_PER_METRE = 180.0 / (3.14159265358979323846 * 6371008.8);
    std::string out = "<gpx><trk><trkseg>\n";
    double east = 0;
    int second = 0;
    for (const auto& [metres, speed] : metresAndSpeeds) {
        east += metres;
        char point[256];
        std::snprintf(point, sizeof point,
                      R"(<trkpt lat="0" lon="%.9f"><time>2026-06-14T10:%02d:%02dZ</time>)",
                      east * DEGREES_PER_METRE, second / 60, second % 60);
        out += point;
        if (speed >= 0) out += "<speed>" + std::to_string(speed) + "</speed>";
        out += "</trkpt>\n";
        ++second;
    }
    return out + "</trkseg></trk></gpx>\n";
}

// A speed element is used unless the positions on both sides plainly contradict it: then that
// point is worked out from them, and when that holds for many points, the whole track is.
TEST(GpxReader, SpeedsThatThePositionsContradict) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points; // metres moved, speed element
        std::vector<double> speeds;
        std::vector<std::string> logged; // the start of each debug line
    };
    const std::vector<std::pair<double, double>> steady(12, {10.0, 10.0});
    auto with = [&](std::vector<std::pair<std::size_t, std::pair<double, double>>> changes) {
        auto points = steady;
        for (const auto& [i, p] : changes)
            points[i] = p;
        return points;
    };
    const std::vector<double> tens(12, 10.0);
    const Case cases[] = {
        {"honest speeds", steady, tens, {}},
        {"one nonsense speed",
         with({{5, {10.0, 150.0}}}),
         tens,
         {"Replay: point at line 7: its speed 150.00 m/s is far above the 10.00 m/s its "
          "positions allow; worked out from them"}},
        // Braking hard between two points, and a position that jitters back: within reason.
        {"a fast point beside slow positions",
         with({{6, {4.0, 30.0}}}),
         [] {
             std::vector<double> v(12, 10.0);
             v[6] = 30;
             return v;
         }(),
         {}},
        // A receiver that holds its last position (a tunnel) while its speed goes on.
        {"positions that do not move",
         std::vector<std::pair<double, double>>(12, {0.0, 7.0}),
         std::vector<double>(12, 7.0),
         {}},
        // The only point that tells is one dropped later (its own speed is impossible), and
        // the points after it are already rewritten into its place: it is still the measure.
        {"judged by a dropped point",
         {{0.0, 600.0}, {100.0, 0.0}, {0.0, 0.0}, {0.0, 150.0}},
         {0.0, 0.0, 0.0},
         {"Replay: point at line 2 skipped: speed above 1,000 knots",
          "Replay: point at line 5: its speed 150.00 m/s is far above the 33.33 m/s its "
          "positions allow; worked out from them"}},
        {"nonsense on many points",
         with({{2, {10.0, 200.0}}, {5, {10.0, 180.0}}, {8, {10.0, 300.0}}}),
         std::vector<double>(11, 10.0),
         {"Replay: the speeds of 3 of 12 GPX points are far above what their positions allow; "
          "the track's speeds are worked out from its positions"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const Track track = parseGpx(gpxAlongTheEquator(c.points));
        ASSERT_EQ(track.size(), c.speeds.size()) << c.what;
        for (std::size_t i = 0; i < track.size(); ++i)
            EXPECT_NEAR(track[i].speed, c.speeds[i], 1e-4) << c.what << " at " << i;
        EXPECT_EQ(log.lines, c.logged) << c.what;
    }
}

// <ele> and the speed error beside the speed: a value that does not parse (or a negative error)
// is left out, and the point is kept with its speed.
TEST(GpxReader, HeightAndSpeedErrorWhereGiven) {
    struct Case {
        const char* inside;
        std::optional<double> altitude, speedError;
    };
    const Case cases[] = {
        {"<ele>412.5</ele>", 412.5, std::nullopt},
        {"<ele> -3 </ele><extensions><velmora:speedError>0.25</velmora:speedError></extensions>",
         -3.0, 0.25},
        {"<ele>high</ele>", std::nullopt, std::nullopt},
        {"<extensions><velmora:speedError>-1</velmora:speedError></extensions>", std::nullopt,
         std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string gpx =
            std::string("<gpx xmlns:velmora=\"https://velmora.example/xmlns/track/1\"><trk><trkseg>"
                        "<trkpt lat=\"46.5\" lon=\"6.6\"><time>2026-01-01T12:00:00Z</time>"
                        "<speed>10</speed>") +
            c.inside + "</trkpt></trkseg></trk></gpx>";
        const Track track = parseGpx(gpx);
        ASSERT_EQ(track.size(), 1u) << c.inside;
        EXPECT_EQ(track[0].speed, 10.0) << c.inside;
        EXPECT_EQ(track[0].altitude, c.altitude) << c.inside;
        EXPECT_EQ(track[0].speedError, c.speedError) << c.inside;
    }
}

} // namespace
