// The NMEA reader on the lap fixture and on broken and oversized lines.
#include "platform/base/location/nmea_reader.h"
#include "support/log_capture.h"
#include "track_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using namespace platform;
using ::testing::HasSubstr;
using velmora_test::expectedLap;
using velmora_test::LogCapture;
using velmora_test::nmeaSentence;
using velmora_test::readFixture;

namespace {

// Times are compared as distances from the first event, so the fixture's start time doesn't
// matter. The expected table holds seconds and the track milliseconds, hence the factor of 1000.
TEST(NmeaReader, LapFixtureGivesTheRecordedSpeeds) {
    const auto expected = expectedLap();
    // Pins the size of the table itself. Without it, an empty table and an empty track would agree
    // and the loop would check nothing.
    ASSERT_EQ(expected.size(), 41u);
    LogCapture log;
    const Track track = parseNmea(readFixture("lap.nmea"));
    // Stops the test on a mismatch, because the loop indexes both lists by the track's size.
    ASSERT_EQ(track.size(), expected.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(track[i].timeMs - track[0].timeMs, expected[i].first * 1000) << i;
        EXPECT_NEAR(track[i].speed, expected[i].second, 1e-6) << i;
    }
    // The sentence with a bad checksum and the one cut short, one line each; their fixes
    // still count through the VTG that follows.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_THAT(log.lines[0], HasSubstr("line 22"));
    EXPECT_THAT(log.lines[1], HasSubstr("line 37"));
}

// Five sentences make three fixes. The first takes 100.0 knots from its RMC, 100 * 1852 / 3600 =
// 51.44 m/s, and the VTG's 99.0 leaves that unchanged. The third has no RMC: its time comes from
// the GGA and its speed from the VTG's 36.0 km/h, which is 10 m/s.
TEST(NmeaReader, KnotsBecomeMetresPerSecondAndOneFixCountsOnce) {
    const std::string text =
        nmeaSentence("GPRMC,120000.00,A,4631.8,N,00636.6,E,100.0,0.0,010126,,,A") + "\n" +
        // Same fix time: the VTG repeats the fix and must not add a second event.
        nmeaSentence("GPVTG,0.0,T,,M,99.0,N,183.3,K,A") + "\n" +
        nmeaSentence("GNRMC,120001.00,A,4631.8,N,00636.6,E,1.0,0.0,010126,,,A") + "\n" +
        // A VTG with only km/h.
        nmeaSentence("GPGGA,120002.00,4631.8,N,00636.6,E,1,09,0.9,412.0,M,48.0,M,,") + "\n" +
        nmeaSentence("GPVTG,0.0,T,,M,,N,36.0,K,A") + "\n";
    const Track track = parseNmea(text);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_NEAR(track[0].speed, 100.0 * 1852.0 / 3600.0, 1e-9);
    EXPECT_NEAR(track[1].speed, 1852.0 / 3600.0, 1e-9);
    EXPECT_NEAR(track[2].speed, 10.0, 1e-9);
    // The first time comes from a dated RMC and the last from an undated GGA, so this also checks
    // that both land on one time line.
    EXPECT_EQ(track[2].timeMs - track[0].timeMs, 2000);
}

// The sentences of one fix count together: the RMC's speed over the VTG's whatever their
// order, and none when the RMC says the data is void.
TEST(NmeaReader, TheRmcOfAFixDecides) {
    // In the first two fixes the VTG arrives before the RMC, so a speed taken from it can't be
    // final until the RMC has been seen: 9.0 gives way to 10.0 in the first, and 11.0 is dropped
    // with the void second. The third is an RMC alone.
    const std::string text =
        nmeaSentence("GPGGA,120000.00,4631.8,N,00636.6,E,1,09,0.9,412.0,M,48.0,M,,") + "\n" +
        nmeaSentence("GPVTG,0.0,T,,M,9.0,N,,K,A") + "\n" +
        nmeaSentence("GPRMC,120000.00,A,4631.8,N,00636.6,E,10.0,0.0,010126,,,A") + "\n" +
        nmeaSentence("GPGGA,120001.00,4631.8,N,00636.6,E,1,09,0.9,412.0,M,48.0,M,,") + "\n" +
        nmeaSentence("GPVTG,0.0,T,,M,11.0,N,,K,A") + "\n" +
        nmeaSentence("GPRMC,120001.00,V,4631.8,N,00636.6,E,11.0,0.0,010126,,,N") + "\n" +
        nmeaSentence("GPRMC,120002.00,A,4631.8,N,00636.6,E,12.0,0.0,010126,,,A") + "\n";
    const Track track = parseNmea(text);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_NEAR(track[0].speed, 10.0 * METRES_PER_SECOND_PER_KNOT, 1e-9);
    EXPECT_NEAR(track[1].speed, 12.0 * METRES_PER_SECOND_PER_KNOT, 1e-9);
    // The void fix leaves a gap of two seconds; the later fix is not moved up into its place.
    EXPECT_EQ(track[1].timeMs - track[0].timeMs, 2000);
}

// GGA and VTG carry no date, so the step has to come from the clock alone: 23:59:59.50 is 86399500
// ms into the day and 00:00:00.50 is 500 ms. The plain difference is -86399000, and one day of
// 86400000 added makes it 1000.
TEST(NmeaReader, TimeRunsOnPastMidnightWithoutDates) {
    const std::string text = nmeaSentence("GPGGA,235959.50,4631.8,N,00636.6,E,1,09,0.9,4,M,4,M,,") +
                             "\n" + nmeaSentence("GPVTG,0.0,T,,M,10.0,N,,K,A") + "\n" +
                             nmeaSentence("GPGGA,000000.50,4631.8,N,00636.6,E,1,09,0.9,4,M,4,M,,") +
                             "\n" + nmeaSentence("GPVTG,0.0,T,,M,11.0,N,,K,A") + "\n";
    const Track track = parseNmea(text);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[1].timeMs - track[0].timeMs, 1000);
}

// The accepted side of the speed bound. The case speedAbove1000Knots below, at 1002.0, is the
// refused side.
TEST(NmeaReader, AThousandKnotsIsStillAFix) {
    const Track track =
        parseNmea(nmeaSentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,1000.0,0,140626,,,A") + "\n");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_NEAR(track[0].speed, 1000 * METRES_PER_SECOND_PER_KNOT, 1e-9);
}

struct BadLine {
    // Also becomes the last part of the test's name, so it must be unique in the list and hold
    // just letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // A std::string, not a C string, because the binary case has a zero byte in the middle. It
    // carries no line ending; the test adds that.
    std::string line;
    int debugLines; // lines that are not errors (no fix, other sentences) are skipped quietly
    // GoogleTest finds this by argument-dependent lookup and prints the name on a failure instead
    // of the object's bytes.
    friend void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }
};

class NmeaBadLines : public ::testing::TestWithParam<BadLine> {};

// The bad line stands between good fixes at 10.0 and 20.0 knots. Most RMC cases are stamped one
// second after the first fix, so one wrongly accepted would show as a third event.
TEST_P(NmeaBadLines, AreSkippedAndTheRestIsRead) {
    const std::string before =
        nmeaSentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,010.0,0,140626,,,A");
    const std::string after =
        nmeaSentence("GPRMC,100002.00,A,4631.8,N,00636.6,E,020.0,0,140626,,,A");
    LogCapture log;
    const Track track = parseNmea(before + "\r\n" + GetParam().line + "\r\n" + after + "\r\n");
    ASSERT_EQ(track.size(), 2u);
    EXPECT_NEAR(track[1].speed, 20.0 * METRES_PER_SECOND_PER_KNOT, 1e-9);
    EXPECT_EQ(static_cast<int>(log.lines.size()), GetParam().debugLines);
    // Cases that expect no debug line have no first entry to look at.
    if (GetParam().debugLines) {
        EXPECT_THAT(log.lines[0], HasSubstr("line 2"));
    }
}

// Lines built by nmeaSentence are refused for their content, while the literal ones are wrong in
// their framing or checksum. The binary case passes its length, 4 bytes and the 7 of "garbage",
// because a string built from the bare literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, NmeaBadLines,
    ::testing::Values(
        BadLine{"badChecksum", "$GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A*00", 1},
        BadLine{"noDollar", "GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A", 1},
        BadLine{"truncated", nmeaSentence("GPRMC,100001.00,A,4631.8"), 1},
        BadLine{"speedNotANumber",
                nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,fast,0,140626,,,A"), 1},
        BadLine{"speedNegative",
                nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,-5.0,0,140626,,,A"), 1},
        BadLine{"speedInfinite",
                nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,inf,0,140626,,,A"), 1},
        // A civilian receiver reports at most 1,000 knots.
        BadLine{"speedAbove1000Knots",
                nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,1002.0,0,140626,,,A"), 1},
        BadLine{"speedHuge",
                nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,1e308,0,140626,,,A"), 1},
        BadLine{"vtgSpeedHuge", nmeaSentence("GPVTG,0.0,T,,M,,N,1e300,K,A"), 1},
        BadLine{"badTime", nmeaSentence("GPRMC,1x0001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A"),
                1},
        BadLine{"badDate", nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,991326,,,A"),
                1},
        BadLine{"binary", std::string("\x01\x02\xff\x00garbage", 11), 1},
        BadLine{"checksumNotHex", "$GPRMC,1*ZZ", 1},
        BadLine{"noFix", nmeaSentence("GPRMC,100001.00,V,,,,,,,140626,,,N"), 0},
        BadLine{"otherSentence",
                nmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00"), 0},
        BadLine{"empty", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NmeaReader, LinesLongerThanTheLimitAreSkippedWhole) {
    const std::string first =
        nmeaSentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,010.0,0,140626,,,A");
    // Stamped between the other two, so reading it gives three points and skipping it two.
    const std::string fix = nmeaSentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A");
    const std::string last =
        nmeaSentence("GPRMC,100002.00,A,4631.8,N,00636.6,E,020.0,0,140626,,,A");
    // The padding is computed unsigned, so the fix must stay shorter than the limit. The carriage
    // return and line feed are added later and don't count: a line of exactly the limit is still
    // read.
    struct Case {
        const char* what;
        std::string line;
        std::size_t points;
    } cases[] = {
        // Trailing blanks are no part of a sentence, so these two differ only in length.
        {"at the limit", fix + std::string(NMEA_LINE_LIMIT - fix.size(), ' '), 3},
        {"one past it", fix + std::string(NMEA_LINE_LIMIT + 1 - fix.size(), ' '), 2},
        // Once split into three million fields.
        {"commas", "$GPRMC" + std::string(3000000, ','), 2},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that messages of an earlier one are not counted again.
        LogCapture log;
        const Track track = parseNmea(first + "\r\n" + c.line + "\r\n" + last + "\r\n");
        EXPECT_EQ(track.size(), c.points) << c.what;
        if (c.points == 3) {
            EXPECT_TRUE(log.lines.empty()) << c.what;
        } else {
            // Comparing the whole list also proves that an oversized line gives one message,
            // however long it is, and counts as one line.
            EXPECT_EQ(log.lines,
                      (std::vector<std::string>{"Replay: line 2 skipped: longer than 1024 bytes"}))
                << c.what;
        }
    }
}

// The altitude of a fix is its GGA's, in whatever order the fix's sentences come; a GGA of
// another time, one without a fix or one in another unit gives none.
TEST(NmeaReader, AltitudeFromTheGgaOfTheSameTime) {
    const std::string rmc0 =
        nmeaSentence("GPRMC,120000.00,A,4631.8,N,00636.6,E,10.0,0.0,010126,,,A");
    const std::string rmc1 =
        nmeaSentence("GPRMC,120001.00,A,4631.8,N,00636.6,E,10.0,0.0,010126,,,A");
    struct Case {
        std::string text;
        std::optional<double> first, second;
    };
    // In the third case the GGA directly follows the first RMC but has the second one's time, so
    // its altitude goes to the second fix. The -7.0 shows that heights below zero are kept. The
    // last two are refused for fix quality 0 and for the unit F.
    const Case cases[] = {
        {nmeaSentence("GPGGA,120000.00,4631.8,N,00636.6,E,1,09,0.9,412.5,M,48.0,M,,") + "\n" +
             rmc0 + "\n" + rmc1 + "\n",
         412.5, std::nullopt},
        {rmc0 + "\n" + nmeaSentence("GPGGA,120000.00,4631.8,N,00636.6,E,1,09,0.9,-7.0,M,48.0,M,,") +
             "\n" + rmc1 + "\n",
         -7.0, std::nullopt},
        {rmc0 + "\n" +
             nmeaSentence("GPGGA,120001.00,4631.8,N,00636.6,E,1,09,0.9,412.5,M,48.0,M,,") + "\n" +
             rmc1 + "\n",
         std::nullopt, 412.5},
        {nmeaSentence("GPGGA,120000.00,4631.8,N,00636.6,E,0,00,,412.5,M,48.0,M,,") + "\n" + rmc0 +
             "\n" + rmc1 + "\n",
         std::nullopt, std::nullopt},
        {nmeaSentence("GPGGA,120000.00,4631.8,N,00636.6,E,1,09,0.9,1353.3,F,48.0,M,,") + "\n" +
             rmc0 + "\n" + rmc1 + "\n",
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Track track = parseNmea(c.text);
        ASSERT_EQ(track.size(), 2u) << c.text;
        // Exact comparison is fine here: 412.5 and -7.0 have exact binary forms, and an absent
        // altitude equals std::nullopt.
        EXPECT_EQ(track[0].altitude, c.first) << c.text;
        EXPECT_EQ(track[1].altitude, c.second) << c.text;
        EXPECT_FALSE(track[0].speedError);
    }
}

} // namespace
