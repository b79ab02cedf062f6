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

sim::ParsedOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "velmora");
    return sim::parseOptions(int(args.size()), args.data());
}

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
}

TEST(Options, GpsdSourcesAsGpsdsOwnClientsTakeThem) {
    using Source = std::optional<std::pair<std::string, std::string>>;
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

// A window run without --replay reads the gpsd of the option.
TEST(Options, AWindowRunConnectsToTheGpsdOfTheOption) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    const auto p = parse({"--data-dir", velmora_test::scratchDir("data").c_str(), "--gpsd",
                          ("127.0.0.1:" + port).c_str()});
    ASSERT_EQ(p.error, "");
    platform::EventLoop loop(platform::EventLoop::ClockMode::Real);
    platform::Runtime rt{loop};
    sim::PlatformChoice services;
    const common::Status chosen =
        sim::choosePlatform(p.options, app::Settings{}, loop, services, rt);
    ASSERT_TRUE(chosen) << chosen.error();
    ASSERT_NE(rt.location, nullptr);
    rt.location->setListener([](const platform::LocationEvent&) {});
    int accepted = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (accepted < 0 && std::chrono::steady_clock::now() < until) {
        loop.runOnce(10);
        accepted = ::accept(listener, nullptr, nullptr);
    }
    EXPECT_GE(accepted, 0) << "no connection to 127.0.0.1:" << port;
    rt.location->setListener({});
    if (accepted >= 0) ::close(accepted);
    ::close(listener);
}

TEST(Options, DefaultsAreTheContentAreaAtScaleOneInAWindow) {
    const auto p = parse({});
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 568);
    EXPECT_EQ(p.options.scale, 1);
}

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

TEST_P(BadOptions, AreRefusedWithAReason) {
    const auto p = parse(GetParam().args);
    EXPECT_NE(p.error.find(GetParam().part), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(
    All, BadOptions,
    ::testing::Values(Bad{{"--frobnicate"}, "unknown option"}, Bad{{"--script"}, "needs a value"},
                      Bad{{"--size", "320"}, "--size"}, Bad{{"--size", "0x568"}, "--size"},
                      Bad{{"--size", "320x"}, "--size"}, Bad{{"--scale", "two"}, "--scale"},
                      Bad{{"--scale", "0"}, "--scale"}, Bad{{"--scale", "inf"}, "--scale"},
                      Bad{{"--gpsd", "host:x"}, "--gpsd wants HOST[:PORT]"}),
    velmora_test::PrintedName());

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

} // namespace
