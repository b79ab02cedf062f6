// Location: the NMEA and GPX readers on the lap fixtures and on broken input, replay paced by
// the track's time stamps on the virtual clock, the scripted source, and gpsd (unreachable,
// and a real one fed by gpsfake).
#include "platform/base/event_loop.h"
#include "platform/base/gpsd_location.h"
#include "platform/base/location_track.h"
#include "platform/base/log.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace platform;
using ::testing::HasSubstr;

namespace {

const std::string FIXTURES = VELMORA_SOURCE_DIR "/tests/platform/fixtures/";

using velmora_test::LogCapture;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "seconds speed" lines written beside the fixtures by make_lap.py.
std::vector<std::pair<int, double>> expectedLap(const std::string& name = "lap.expected") {
    std::vector<std::pair<int, double>> out;
    std::istringstream in(readFile(FIXTURES + name));
    int t;
    double v;
    while (in >> t >> v)
        out.emplace_back(t, v);
    return out;
}

std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

TEST(NmeaReader, LapFixtureGivesTheRecordedSpeeds) {
    const auto expected = expectedLap();
    ASSERT_EQ(expected.size(), 41u);
    LogCapture log;
    const Track track = parseNmea(readFile(FIXTURES + "lap.nmea"));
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

TEST(NmeaReader, KnotsBecomeMetresPerSecondAndOneFixCountsOnce) {
    const std::string text =
        sentence("GPRMC,120000.00,A,4631.8,N,00636.6,E,100.0,0.0,010126,,,A") + "\n" +
        // Same fix time: the VTG repeats the fix and must not add a second event.
        sentence("GPVTG,0.0,T,,M,99.0,N,183.3,K,A") + "\n" +
        sentence("GNRMC,120001.00,A,4631.8,N,00636.6,E,1.0,0.0,010126,,,A") + "\n" +
        // A VTG with only km/h.
        sentence("GPGGA,120002.00,4631.8,N,00636.6,E,1,09,0.9,412.0,M,48.0,M,,") + "\n" +
        sentence("GPVTG,0.0,T,,M,,N,36.0,K,A") + "\n";
    const Track track = parseNmea(text);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_NEAR(track[0].speed, 100.0 * 1852.0 / 3600.0, 1e-9);
    EXPECT_NEAR(track[1].speed, 1852.0 / 3600.0, 1e-9);
    EXPECT_NEAR(track[2].speed, 10.0, 1e-9);
    EXPECT_EQ(track[2].timeMs - track[0].timeMs, 2000);
}

TEST(NmeaReader, TimeRunsOnPastMidnightWithoutDates) {
    const std::string text = sentence("GPGGA,235959.50,4631.8,N,00636.6,E,1,09,0.9,4,M,4,M,,") +
                             "\n" + sentence("GPVTG,0.0,T,,M,10.0,N,,K,A") + "\n" +
                             sentence("GPGGA,000000.50,4631.8,N,00636.6,E,1,09,0.9,4,M,4,M,,") +
                             "\n" + sentence("GPVTG,0.0,T,,M,11.0,N,,K,A") + "\n";
    const Track track = parseNmea(text);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[1].timeMs - track[0].timeMs, 1000);
}

struct BadLine {
    const char* name;
    std::string line;
    int debugLines; // lines that are not errors (no fix, other sentences) are skipped quietly
    friend void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }
};

class NmeaBadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(NmeaBadLines, AreSkippedAndTheRestIsRead) {
    const std::string before = sentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,010.0,0,140626,,,A");
    const std::string after = sentence("GPRMC,100002.00,A,4631.8,N,00636.6,E,020.0,0,140626,,,A");
    LogCapture log;
    const Track track = parseNmea(before + "\r\n" + GetParam().line + "\r\n" + after + "\r\n");
    ASSERT_EQ(track.size(), 2u);
    EXPECT_NEAR(track[1].speed, 20.0 * METRES_PER_SECOND_PER_KNOT, 1e-9);
    EXPECT_EQ(static_cast<int>(log.lines.size()), GetParam().debugLines);
    if (GetParam().debugLines) {
        EXPECT_THAT(log.lines[0], HasSubstr("line 2"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NmeaBadLines,
    ::testing::Values(
        BadLine{"badChecksum", "$GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A*00", 1},
        BadLine{"noDollar", "GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A", 1},
        BadLine{"truncated", sentence("GPRMC,100001.00,A,4631.8"), 1},
        BadLine{"speedNotANumber",
                sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,fast,0,140626,,,A"), 1},
        BadLine{"speedNegative", sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,-5.0,0,140626,,,A"),
                1},
        BadLine{"speedInfinite", sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,inf,0,140626,,,A"),
                1},
        // A civilian receiver reports at most 1,000 knots.
        BadLine{"speedAbove1000Knots",
                sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,1002.0,0,140626,,,A"), 1},
        BadLine{"speedHuge", sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,1e308,0,140626,,,A"),
                1},
        BadLine{"vtgSpeedHuge", sentence("GPVTG,0.0,T,,M,,N,1e300,K,A"), 1},
        BadLine{"badTime", sentence("GPRMC,1x0001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A"), 1},
        BadLine{"badDate", sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,991326,,,A"), 1},
        BadLine{"binary", std::string("\x01\x02\xff\x00garbage", 11), 1},
        BadLine{"checksumNotHex", "$GPRMC,1*ZZ", 1},
        BadLine{"noFix", sentence("GPRMC,100001.00,V,,,,,,,140626,,,N"), 0},
        BadLine{"otherSentence", sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00"),
                0},
        BadLine{"empty", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NmeaReader, LinesLongerThanTheLimitAreSkippedWhole) {
    const std::string first = sentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,010.0,0,140626,,,A");
    const std::string fix = sentence("GPRMC,100001.00,A,4631.8,N,00636.6,E,015.0,0,140626,,,A");
    const std::string last = sentence("GPRMC,100002.00,A,4631.8,N,00636.6,E,020.0,0,140626,,,A");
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
        LogCapture log;
        const Track track = parseNmea(first + "\r\n" + c.line + "\r\n" + last + "\r\n");
        EXPECT_EQ(track.size(), c.points) << c.what;
        if (c.points == 3) {
            EXPECT_TRUE(log.lines.empty()) << c.what;
        } else {
            EXPECT_EQ(log.lines,
                      (std::vector<std::string>{"Replay: line 2 skipped: longer than 1024 bytes"}))
                << c.what;
        }
    }
}

TEST(GpxReader, LapFixtureSpeedsFromDistanceOverTime) {
    const auto expected = expectedLap("lap.gpx.expected");
    LogCapture log;
    const Track track = parseGpx(readFile(FIXTURES + "lap.gpx"));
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

TEST(NmeaReader, AThousandKnotsIsStillAFix) {
    const Track track =
        parseNmea(sentence("GPRMC,100000.00,A,4631.8,N,00636.6,E,1000.0,0,140626,,,A") + "\n");
    ASSERT_EQ(track.size(), 1u);
    EXPECT_NEAR(track[0].speed, 1000 * METRES_PER_SECOND_PER_KNOT, 1e-9);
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
    std::string gpx = readFile(FIXTURES + "lap.gpx");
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

TEST(LoadTrack, PicksTheReaderByContent) {
    auto nmea = loadTrack(FIXTURES + "lap.nmea");
    auto gpx = loadTrack(FIXTURES + "lap.gpx");
    ASSERT_TRUE(nmea);
    ASSERT_TRUE(gpx);
    EXPECT_EQ(nmea->size(), 41u);
    EXPECT_EQ(gpx->size(), 39u);
    LogCapture log;
    EXPECT_FALSE(loadTrack(FIXTURES + "no-such-track.nmea"));
    EXPECT_FALSE(loadTrack(FIXTURES + "lap.expected")); // readable, but no fix in it
    EXPECT_EQ(log.lines.size(), 2u + 41u);
}

// The file is read in pieces: a line of many megabytes among the sentences, and blanks before
// a GPX document, come through as they would from memory.
TEST(LoadTrack, ReadsLongFilesInPieces) {
    testsupport::TempDir dir;
    const std::string lap = readFile(FIXTURES + "lap.nmea");
    const std::string half = lap.substr(0, lap.find('\n', lap.size() / 2) + 1);
    {
        std::ofstream out(dir / "long.nmea", std::ios::binary);
        out << half << "$GPRMC" << std::string(5000000, ',') << "\r\n" << lap.substr(half.size());
        std::ofstream gpx(dir / "blank.gpx", std::ios::binary);
        // Blanks may stand before the document only when it has no XML declaration.
        const std::string doc = readFile(FIXTURES + "lap.gpx");
        gpx << std::string(100000, '\n') << doc.substr(doc.find("?>") + 2);
    }
    LogCapture log;
    auto track = loadTrack(dir / "long.nmea");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->size(), 41u);
    const auto line = std::count(half.begin(), half.end(), '\n') + 1;
    EXPECT_EQ(
        std::count(log.lines.begin(), log.lines.end(),
                   "Replay: line " + std::to_string(line) + " skipped: longer than 1024 bytes"),
        1);
    auto gpx = loadTrack(dir / "blank.gpx");
    ASSERT_TRUE(gpx);
    EXPECT_EQ(gpx->size(), 39u);
    EXPECT_FALSE(loadTrack(dir.path())) << "a directory is no track";
}

TEST(ReplaySource, PacedByTheTrackOnTheAppClock) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    ReplayLocationSource replay(loop, Track{{5000, 1.0}, {6000, 2.0}, {8500, 3.0}});
    std::vector<std::pair<std::int64_t, double>> got;
    loop.advance(1000);
    EXPECT_TRUE(got.empty());
    replay.setListener([&](const LocationEvent& e) {
        ASSERT_FALSE(e.isError);
        got.emplace_back(loop.now(), e.speed);
    });
    EXPECT_TRUE(got.empty()) << "never inside setListener";
    loop.advance(0);
    loop.advance(999);
    loop.advance(1);
    loop.advance(2499);
    EXPECT_EQ(got.size(), 2u);
    loop.advance(1);
    EXPECT_EQ(
        got, (std::vector<std::pair<std::int64_t, double>>{{1000, 1.0}, {2000, 2.0}, {4500, 3.0}}));
    EXPECT_TRUE(replay.finished());
}

TEST(ReplaySource, DestroyedSourceDeliversNothingMore) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    int events = 0;
    {
        ReplayLocationSource replay(loop, Track{{0, 1.0}, {1000, 2.0}});
        replay.setListener([&](const LocationEvent&) { ++events; });
        loop.advance(10);
    }
    loop.advance(5000);
    EXPECT_EQ(events, 1);
}

TEST(ScriptedSource, PushesReachTheListenerOnly) {
    ScriptedLocationSource source;
    source.pushSpeed(3.0); // no listener yet: dropped
    std::vector<LocationEvent> got;
    source.setListener([&](const LocationEvent& e) { got.push_back(e); });
    source.pushSpeed(12.5);
    source.pushError(LOCATION_UNAVAILABLE, "no fix");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].speed, 12.5);
    EXPECT_TRUE(got[1].isError);
    EXPECT_EQ(got[1].errorCode, LOCATION_UNAVAILABLE);
    EXPECT_EQ(got[1].errorMessage, "no fix");
}

void pump(EventLoop& loop, std::chrono::milliseconds forHowLong,
          const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + forHowLong;
    while (std::chrono::steady_clock::now() < until && !done())
        loop.runOnce(10);
}

TEST(GpsdSource, UnreachableGivesOneErrorThenRetriesQuietly) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    const int port = testsupport::unusedPort();
    GpsdLocationSource gps(loop, "127.0.0.1", std::to_string(port), 40);
    std::vector<LocationEvent> got;
    LogCapture log;
    gps.setListener([&](const LocationEvent& e) { got.push_back(e); });
    EXPECT_TRUE(got.empty());
    // Long enough for several reconnects at 40 ms.
    pump(loop, std::chrono::milliseconds(400), [] { return false; });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isError);
    EXPECT_EQ(got[0].errorCode, LOCATION_UNAVAILABLE);
    EXPECT_FALSE(gps.connected());
    EXPECT_EQ(log.lines.size(), 1u);
}

// Without libgps there is nothing to retry: one error event naming it, one log line, and quiet.
TEST(GpsdSource, MissingLibraryGivesOneErrorThenStaysQuiet) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    LogCapture log;
    GpsdLocationSource gps(loop, "127.0.0.1", "2947", 20, "libvelmora-no-gps.so.0");
    std::vector<LocationEvent> got;
    gps.setListener([&](const LocationEvent& e) { got.push_back(e); });
    pump(loop, std::chrono::milliseconds(200), [] { return false; });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isError);
    EXPECT_EQ(got[0].errorCode, LOCATION_UNAVAILABLE);
    EXPECT_THAT(got[0].errorMessage,
                HasSubstr("libgps could not be loaded: libvelmora-no-gps.so.0"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Location: " + got[0].errorMessage);
    EXPECT_FALSE(gps.connected());
}

// A stand-in for gpsd speaking its JSON protocol on loopback: each connection gets the lines
// of one script in a single write, then is closed (or held open for the last script).
class FakeGpsd {
public:
    explicit FakeGpsd(std::vector<std::string> scripts) : _scripts(std::move(scripts)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(_listener, 4);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~FakeGpsd() {
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
        if (_held >= 0) ::close(_held);
    }
    int port = 0;

private:
    void serve() {
        for (std::size_t i = 0; i < _scripts.size(); ++i) {
            const int c = ::accept(_listener, nullptr, nullptr);
            if (c < 0) return;
            const std::string hello =
                R"({"class":"VERSION","release":"3.22","proto_major":3,"proto_minor":14})"
                "\n";
            (void)!::write(c, hello.data(), hello.size());
            char buf[512];
            (void)!::read(c, buf, sizeof buf); // the WATCH request
            (void)!::write(c, _scripts[i].data(), _scripts[i].size());
            if (i + 1 < _scripts.size()) {
                ::close(c);
            } else {
                _held = c;
            }
        }
    }
    std::vector<std::string> _scripts;
    int _listener = -1;
    int _held = -1;
    std::thread _thread;
};

std::string tpv(const char* time, const char* speed, int mode = 3) {
    std::string line = R"({"class":"TPV","device":"/dev/fake","mode":)" + std::to_string(mode) +
                       R"(,"time":")" + time + R"(","lat":46.53,"lon":6.61)";
    if (*speed) line += std::string(R"(,"speed":)") + speed;
    return line + "}\n";
}

TEST(GpsdSource, DrainsReportsOncePerFixAndReconnectsAfterADrop) {
    // First connection: a burst with a repeated fix time, a fix without speed and one without
    // a position fix; then the connection drops. The second connection delivers again.
    FakeGpsd gpsd(
        {tpv("2026-06-14T10:00:00.000Z", "10.5") + tpv("2026-06-14T10:00:00.000Z", "10.5", 2) +
             tpv("2026-06-14T10:00:01.000Z", "") + tpv("2026-06-14T10:00:02.000Z", "12.0", 1) +
             tpv("2026-06-14T10:00:03.000Z", "13.25"),
         tpv("2026-06-14T10:00:04.000Z", "14.0")});
    EventLoop loop(EventLoop::ClockMode::Virtual);
    LogCapture log;
    GpsdLocationSource gps(loop, "127.0.0.1", std::to_string(gpsd.port), 30);
    std::vector<std::string> got;
    gps.setListener([&](const LocationEvent& e) {
        got.push_back(e.isError ? "error " + std::to_string(e.errorCode) : std::to_string(e.speed));
    });
    pump(loop, std::chrono::seconds(10), [&] { return got.size() >= 4; });
    EXPECT_EQ(got, (std::vector<std::string>{std::to_string(10.5), std::to_string(13.25),
                                             "error " + std::to_string(LOCATION_UNAVAILABLE),
                                             std::to_string(14.0)}));
    EXPECT_TRUE(gps.connected());
}

TEST(GpsdSource, ImpossibleSpeedsAreDroppedWithADebugLineEach) {
    FakeGpsd gpsd({tpv("2026-06-14T10:00:00.000Z", "1e308") +
                   tpv("2026-06-14T10:00:01.000Z", "600") + tpv("2026-06-14T10:00:02.000Z", "515") +
                   tpv("2026-06-14T10:00:03.000Z", "20")});
    EventLoop loop(EventLoop::ClockMode::Virtual);
    LogCapture log;
    GpsdLocationSource gps(loop, "127.0.0.1", std::to_string(gpsd.port), 30);
    std::vector<double> got;
    gps.setListener([&](const LocationEvent& e) {
        if (!e.isError) got.push_back(e.speed);
    });
    pump(loop, std::chrono::seconds(10), [&] { return got.size() >= 2; });
    EXPECT_EQ(got, (std::vector<double>{515, 20}));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_THAT(log.lines[0], HasSubstr("1e+308"));
    EXPECT_THAT(log.lines[1], HasSubstr("600"));
}

// gpsfake runs gpsd on a pseudo-terminal fed with the NMEA fixture.
// Whether something accepts TCP connections on the loopback port within the limit.
bool waitForListener(int port, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(GpsdSource, RealGpsdFedByGpsfake) {
    if (::access("/usr/bin/gpsfake", X_OK) != 0 || ::access("/usr/sbin/gpsd", X_OK) != 0) {
        GTEST_SKIP() << "gpsfake or gpsd is not installed";
    }
    const auto expected = expectedLap();
    const int port = testsupport::unusedPort();
    const std::string portText = std::to_string(port);
    const std::string fixture = FIXTURES + "lap.nmea";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execl("/usr/bin/gpsfake", "gpsfake", "-q", "-1", "-c", "0.05", "-P", portText.c_str(),
                fixture.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(child, child);
    // gpsfake starts gpsd itself, which takes seconds on a loaded machine; the source would
    // only find it at its next quiet retry, after the short log may have been played.
    ASSERT_TRUE(waitForListener(port, std::chrono::seconds(30))) << "gpsd did not start";

    EventLoop loop(EventLoop::ClockMode::Virtual);
    std::vector<double> speeds;
    int errors = 0;
    auto lastEvent = std::chrono::steady_clock::now();
    {
        GpsdLocationSource gps(loop, "127.0.0.1", portText, 100);
        gps.setListener([&](const LocationEvent& e) {
            if (e.isError) {
                ++errors; // while gpsd is starting
            } else {
                speeds.push_back(e.speed);
                lastEvent = std::chrono::steady_clock::now();
            }
        });
        // Until the log has been played: no fix for two seconds after the first ones.
        pump(loop, std::chrono::seconds(40), [&] {
            return speeds.size() >= expected.size() ||
                   (!speeds.empty() &&
                    std::chrono::steady_clock::now() - lastEvent > std::chrono::seconds(2));
        });
    }
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_GE(speeds.size(), 10u) << "too few fixes from gpsd";
    // Each event is one fix of the lap, in order, none twice. Where the log's RMC is broken
    // gpsd works the speed out itself, so up to two fixes may differ.
    std::size_t k = 0;
    int unmatched = 0;
    for (double s : speeds) {
        std::size_t j = k;
        while (j < expected.size() && std::abs(expected[j].second - s) > 0.01)
            ++j;
        if (j == expected.size()) {
            ++unmatched;
            ++k;
        } else {
            k = j + 1;
        }
    }
    EXPECT_LE(unmatched, 2) << ::testing::PrintToString(speeds);
    EXPECT_LE(errors, 1) << "one error event while gpsd was not up, then quiet retries";
}

} // namespace
