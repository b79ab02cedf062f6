// The gpsd source: unreachable, without libgps, a stand-in speaking its protocol, and a real
// gpsd fed by gpsfake.
#include "platform/base/event_loop.h"
#include "platform/base/location/gpsd_location.h"
#include "support/gpsfake.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "track_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace platform;
using ::testing::HasSubstr;
using velmora_test::expectedLap;
using velmora_test::LogCapture;
using velmora_test::TRACK_FIXTURES;

namespace {

// Real time for the socket, and the app clock along with it for the source's retries.
void pump(EventLoop& loop, std::chrono::milliseconds forHowLong,
          const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + forHowLong;
    while (std::chrono::steady_clock::now() < until && !done()) {
        loop.runOnce(10);
        loop.advance(10);
    }
}

// One error event for the outage; the retries back off to once in 30 s, each with a line
// saying when the next one is. The app clock alone moves: no real time passes.
TEST(GpsdSource, UnreachableRetriesBackingOffAndSaysWhen) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    const int port = testsupport::unusedPort();
    GpsdLocationSource gps(loop, "127.0.0.1", std::to_string(port));
    std::vector<LocationEvent> got;
    LogCapture log;
    gps.setListener([&](const LocationEvent& e) { got.push_back(e); });
    EXPECT_TRUE(got.empty()) << "never inside setListener";
    std::vector<std::int64_t> tries; // app clock of each "next try" line
    for (int step = 0; step <= 1200; ++step) {
        const std::size_t before = log.lines.size();
        loop.advance(step ? 100 : 0);
        for (std::size_t i = before; i < log.lines.size(); ++i)
            if (log.lines[i].starts_with("Location: next try")) tries.push_back(loop.now());
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isError);
    EXPECT_EQ(got[0].errorCode, LOCATION_UNAVAILABLE);
    EXPECT_FALSE(gps.connected());
    // Tries at 0, 3, 9, 21, 45, 75 and 105 s: seven in two minutes, not forty.
    EXPECT_EQ(tries, (std::vector<std::int64_t>{0, 3000, 9000, 21000, 45000, 75000, 105000}));
    std::vector<std::string> said;
    for (const auto& l : log.lines)
        if (l.starts_with("Location: next try")) said.push_back(l);
    ASSERT_GE(said.size(), 6u);
    EXPECT_EQ(said[0], "Location: next try to reach gpsd in 3 s");
    EXPECT_EQ(said[1], "Location: next try to reach gpsd in 6 s");
    EXPECT_EQ(said[4], "Location: next try to reach gpsd in 30 s");
    EXPECT_EQ(said[5], "Location: next try to reach gpsd in 30 s");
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
TEST(GpsdSource, RealGpsdFedByGpsfake) {
    if (!velmora_test::GpsFake::installed()) GTEST_SKIP() << "gpsfake or gpsd is not installed";
    const auto expected = expectedLap();
    const int port = testsupport::unusedPort();
    const std::string portText = std::to_string(port);
    velmora_test::GpsFake gpsfake;
    ASSERT_TRUE(gpsfake.start(TRACK_FIXTURES + "lap.nmea", port)) << "gpsd did not start";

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
        // The log is played once the source watches, so that it reaches the source whole.
        pump(loop, std::chrono::seconds(30), [&] { return gps.connected(); });
        ASSERT_TRUE(gps.connected()) << "the source did not reach gpsd";
        ASSERT_TRUE(gpsfake.play()) << "gpsd did not open the device for the watch";
        // Until the log has been played: no fix for two seconds after the first ones.
        pump(loop, std::chrono::seconds(40), [&] {
            return speeds.size() >= expected.size() ||
                   (!speeds.empty() &&
                    std::chrono::steady_clock::now() - lastEvent > std::chrono::seconds(2));
        });
    }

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
