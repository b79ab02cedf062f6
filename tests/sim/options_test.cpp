#include "sim/options.h"

#include <gtest/gtest.h>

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
    return os << b.part;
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
                      Bad{{"--scale", "0"}, "--scale"}, Bad{{"--scale", "inf"}, "--scale"}));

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
