/*
 * Builds command lines in memory and checks what the shell's option parser makes of them: the
 * fields it fills, the defaults it leaves and the text of its refusals. Nearly every test goes
 * through one helper that turns a short argument list into an argc/argv call; the number and gpsd
 * address parsers are also called directly. One parameterized test goes further and hands the
 * parsed options to the platform choice, then watches a real loopback socket to see whether the
 * chosen location source connects. The tests share no state, so they can run in any order.
 */
#include "sim/options.h"
#include "support/param_name.h"

#include "platform/base/event_loop.h"
#include "platform/display/runtime.h"
#include "sim/platform_choice.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace {

// Takes the list by value, so the program name can be put in front without touching the caller's
// list. The parser gets a real argv layout, with the first option at index 1.
sim::ParsedOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "velmora");
    return sim::parseOptions(int(args.size()), args.data());
}

// One command line mixes flags that take no value (--headless, --simulator) with options that
// consume the next argument, so a flag that swallowed its neighbour would shift everything after
// it. "480x320" must split into width 480 and height 320, and --resources is the repeatable one,
// keeping its values in the order given.
TEST(Options, EveryOptionOfTheShell) {
    const auto p = parse({"--headless",  "--data-dir",
                          "/tmp/d",      "--script",
                          "s.txt",       "--replay",
                          "t.nmea",      "--simulator",
                          "--model",     "iPad",
                          "--size",      "480x320",
                          "--scale",     "1.5",
                          "--settings",  "f.settings",
                          "--service",   "127.0.0.1:8443",
                          "--graph",     "https://127.0.0.1:9443",
                          "--ca-file",   "ca.pem",
                          "--resources", "r1",
                          "--resources", "r2",
                          "--scene",     "demo"});
    // Stops here on a refusal, so the field checks below don't bury the parser's own message.
    ASSERT_EQ(p.error, "");
    const sim::Options& o = p.options;
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.simulator);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.replay, "t.nmea");
    EXPECT_EQ(o.model, "iPad");
    EXPECT_EQ(o.width, 480);
    EXPECT_EQ(o.height, 320);
    EXPECT_EQ(o.scale, 1.5);
    EXPECT_EQ(o.settings, "f.settings");
    EXPECT_EQ(o.service, "127.0.0.1:8443");
    EXPECT_EQ(o.graph, "https://127.0.0.1:9443");
    EXPECT_EQ(o.caFile, "ca.pem");
    EXPECT_EQ(o.resources, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(o.scene, "demo");
    EXPECT_FALSE(o.debugRequests);
}

// The clients' request lines are a developer's switch, off unless given; as a flag it may be
// given twice.
TEST(Options, DebugRequests) {
    EXPECT_FALSE(parse({}).options.debugRequests);
    // Once and twice must give the same result, unlike options with a value such as --scale, where
    // a second one is refused.
    for (const auto& args : {std::vector<const char*>{"--debug-requests"},
                             std::vector<const char*>{"--debug-requests", "--debug-requests"}}) {
        const auto p = parse(args);
        EXPECT_EQ(p.error, "");
        EXPECT_TRUE(p.options.debugRequests);
    }
}

TEST(Options, GpsdSourcesAsGpsdsOwnClientsTakeThem) {
    using Source = std::optional<std::pair<std::string, std::string>>;
    // A missing port becomes 2947, but a colon with nothing after it is refused. An IPv6 address
    // needs brackets, since its own colons would be taken for the port's; they are stripped, so
    // "[fe80::1]:3000" gives host "fe80::1" and port "3000". Ports 0 and 65536 lie just outside
    // the valid range.
    const std::pair<const char*, Source> cases[] = {
        {"localhost", Source{{"localhost", "2947"}}},
        {"192.168.1.20:2948", Source{{"192.168.1.20", "2948"}}},
        {"[::1]", Source{{"::1", "2947"}}},
        {"[fe80::1]:3000", Source{{"fe80::1", "3000"}}},
        {"", std::nullopt},
        {":2947", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:port", std::nullopt},
        {"host:2947:/dev/ttyUSB0", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]2947", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sim::parseGpsdSource(text), expected) << '"' << text << '"';
    EXPECT_EQ(parse({}).options.gpsdHost, "localhost");
    EXPECT_EQ(parse({}).options.gpsdPort, "2947");
    const auto given = parse({"--gpsd", "gps.local:3000"}).options;
    EXPECT_EQ(given.gpsdHost, "gps.local");
    EXPECT_EQ(given.gpsdPort, "3000");
}

// Which runs read the gpsd of the option: a window run without a script always; a scripted or
// headless run only when --gpsd names it, and then its script gives no locations.
struct GpsdRun {
    const char* name;
    std::vector<const char*> args; // beside --data-dir
    // Adds --gpsd with the test listener's address. Without it the option keeps its default port,
    // so a connection to the listener can't be expected.
    bool gpsdNamed;
    bool readsGpsd;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const GpsdRun& r) {
    return os << r.name;
}

class GpsdRuns : public ::testing::TestWithParam<GpsdRun> {};

TEST_P(GpsdRuns, ConnectToTheGpsdOfTheOptionOrTakeTheScriptsLocations) {
    const GpsdRun run = GetParam();
    // Non-blocking, so that accept in the loop below returns -1 at once when nobody has connected
    // and the event loop keeps turning.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The port was left at zero, so bind let the kernel pick a free one; this reads it back for
    // the --gpsd argument.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string gpsd = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    // The argument list holds bare pointers into this string and the gpsd one, so both must
    // outlive the parse.
    const std::string data = velmora_test::scratchDir("data");
    std::vector<const char*> args{"--data-dir", data.c_str()};
    args.insert(args.end(), run.args.begin(), run.args.end());
    if (run.gpsdNamed) args.insert(args.end(), {"--gpsd", gpsd.c_str()});
    const auto p = parse(args);
    ASSERT_EQ(p.error, "");
    platform::EventLoop loop(platform::EventLoop::ClockMode::Real);
    platform::Runtime rt{loop};
    sim::PlatformChoice services;
    const common::Status chosen =
        sim::choosePlatform(p.options, app::Settings{}, loop, services, rt);
    ASSERT_TRUE(chosen) << chosen.error();
    ASSERT_NE(rt.location, nullptr);
    // The scripted location exists exactly when gpsd is not read: the two sources exclude each
    // other.
    EXPECT_EQ(services.scriptedLocation == nullptr, run.readsGpsd);
    rt.location->setListener([](const platform::LocationEvent&) {});
    int accepted = -1;
    // Long enough for a connection; a run that should not connect waits a second for none.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(run.readsGpsd ? 10 : 1);
    // Ends at the first connection, so the ten seconds are a limit and not a wait. A run that
    // should stay away uses up its full second.
    while (accepted < 0 && std::chrono::steady_clock::now() < until) {
        loop.runOnce(10);
        accepted = ::accept(listener, nullptr, nullptr);
    }
    EXPECT_EQ(accepted >= 0, run.readsGpsd) << gpsd;
    rt.location->setListener({});
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    All, GpsdRuns,
    ::testing::Values(
        GpsdRun{"windowNamed", {}, true, true},
        GpsdRun{"windowScriptNamed", {"--script", "x.script"}, true, true},
        GpsdRun{"headlessScriptNamed", {"--headless", "--script", "x.script"}, true, true},
        GpsdRun{"headlessScript", {"--headless", "--script", "x.script"}, false, false},
        GpsdRun{"windowScript", {"--script", "x.script"}, false, false}),
    velmora_test::PrintedName());

TEST(Options, DefaultsAreTheContentAreaAtScaleOneInAWindow) {
    const auto p = parse({});
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 568);
    EXPECT_EQ(p.options.scale, 1);
}

// A command line to refuse, and a piece of text that the error must contain.
struct Bad {
    std::vector<const char*> args;
    const char* part;
};

std::ostream& operator<<(std::ostream& os, const Bad& b) {
    for (const char* arg : b.args)
        os << arg << " ";
    return os;
}

class BadOptions : public ::testing::TestWithParam<Bad> {};

// An accepted command line leaves the error empty, where no part can be found, so it fails here
// too.
TEST_P(BadOptions, AreRefusedWithAReason) {
    const auto p = parse(GetParam().args);
    EXPECT_NE(p.error.find(GetParam().part), std::string::npos) << p.error;
}

// "0x568" is refused for its zero width and "inf" for not being finite, though both have a
// well-formed shape. In the last row the argument holds one real escape byte, while the expected
// text spells it as the four characters \x1b.
INSTANTIATE_TEST_SUITE_P(
    All, BadOptions,
    ::testing::Values(
        Bad{{"--frobnicate"}, "unknown option"}, Bad{{"--script"}, "needs a value"},
        Bad{{"--size", "320"}, "--size"}, Bad{{"--size", "0x568"}, "--size"},
        Bad{{"--size", "320x"}, "--size"}, Bad{{"--scale", "two"}, "--scale"},
        Bad{{"--scale", "0"}, "--scale"}, Bad{{"--scale", "inf"}, "--scale"},
        Bad{{"--gpsd", "host:x"}, "--gpsd wants HOST[:PORT]"},
        Bad{{"--gpsd", "localhost", "--replay", "lap.nmea"}, "two location sources"},
        // Given twice, the last one would win without a word.
        Bad{{"--replay", "a.gpx", "--replay", "/dev/zero"}, "--replay is given twice"},
        Bad{{"--data-dir", "A", "--data-dir", "B"}, "--data-dir is given twice"},
        Bad{{"--scale", "2", "--scale", "1"}, "--scale is given twice"},
        Bad{{"--record", "F", "--no-record"}, "contradict each other"},
        // An empty path would mean the default place, or the working directory.
        Bad{{"--data-dir", ""}, "--data-dir needs a path"},
        Bad{{"--replay", ""}, "--replay needs a path"},
        Bad{{"--record", ""}, "--record needs a path"},
        Bad{{"--circuit", "a.json", "--circuit", "b.json"}, "--circuit is given twice"},
        // What the user typed comes back with its control characters escaped.
        Bad{{"--scale", "1\n2"}, "not \"1\\n2\""},
        Bad{{"--x\x1b[2J"}, "unknown option \"--x\\x1b[2J\""}),
    velmora_test::PrintedName());

// The whole text must be a number: a trailing unit, a leading space or an empty string is refused,
// not parsed in part. The twenty nines exceed 64 bits and must be refused, not wrapped or clamped.
TEST(Numbers, AreParsedWhole) {
    EXPECT_EQ(sim::parseNumber("12.5"), 12.5);
    EXPECT_EQ(sim::parseNumber("-3"), -3);
    EXPECT_FALSE(sim::parseNumber("12.5m"));
    EXPECT_FALSE(sim::parseNumber(" 1"));
    EXPECT_FALSE(sim::parseNumber(""));
    EXPECT_FALSE(sim::parseNumber("nan"));
    EXPECT_EQ(sim::parseInteger("42"), 42);
    EXPECT_FALSE(sim::parseInteger("4.2"));
    EXPECT_FALSE(sim::parseInteger("99999999999999999999"));
}

// The track log's options: where to record, whether a live run records, and the cap.
TEST(Options, TrackLog) {
    const auto given = parse({"--record", "out.gpx", "--keep-tracks", "7"});
    ASSERT_EQ(given.error, "");
    EXPECT_EQ(given.options.record, "out.gpx");
    EXPECT_EQ(given.options.keepTracks, 7u);
    EXPECT_TRUE(parse({"--no-record"}).options.noRecord);
    const auto plain = parse({});
    EXPECT_FALSE(plain.options.record);
    EXPECT_FALSE(plain.options.noRecord);
    EXPECT_EQ(plain.options.keepTracks, 100u);
    // 0 and 100001 fall outside the accepted range, and "+5" is refused for its sign although its
    // value would fit.
    for (const char* bad : {"0", "-1", "+5", "many", "100001"})
        EXPECT_NE(parse({"--keep-tracks", bad}).error.find("--keep-tracks wants a number"),
                  std::string::npos)
            << bad;
    // With no argument left the message is "needs a value"; an empty argument gets "needs a path"
    // instead.
    EXPECT_NE(parse({"--record"}).error.find("needs a value"), std::string::npos);
}

} // namespace
