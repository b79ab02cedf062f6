#include "timing/runs.h"

#include "drive.h"
#include "support/param_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using timing::RunKind;
using timing::RunResult;
using velmora_test::Drive;
using velmora_test::kmh;

namespace {

constexpr double V100 = 100 / 3.6;
constexpr double V200 = 200 / 3.6;

std::vector<RunResult> detect(const std::vector<timing::Fix>& fixes, timing::RunOptions o = {}) {
    timing::RunDetector detector(o);
    std::vector<RunResult> all;
    for (const auto& f : fixes)
        for (const auto& r : detector.feed(f))
            all.push_back(r);
    for (const auto& r : detector.finish())
        all.push_back(r);
    return all;
}

// The kinds found, in the order of the kinds' list: a run's results come out when it is over, so
// a rolling 100-200 km/h inside a standing run comes out before the run's own.
std::vector<std::string> kinds(const std::vector<RunResult>& runs) {
    std::vector<std::string> names;
    for (RunKind kind : timing::RUN_KINDS)
        for (const auto& r : runs)
            if (r.kind == kind) names.emplace_back(timing::runKindName(r.kind));
    return names;
}

// The exact answer for one kind of run on a drive, worked out from its phases.
struct Expected {
    double timeS, distanceM, trapKmh;
};

Expected exact(const Drive& d, RunKind kind, double rolloutM = 0) {
    const double nan = timing::ABSENT;
    const double launch = d.launchTime();
    const double originT = rolloutM > 0 ? d.timeAtDistance(rolloutM) : launch;
    const double originD = d.distance(originT);
    auto fromOrigin = [&](double t) { return Expected{t - originT, d.distance(t) - originD, nan}; };
    auto atDistance = [&](double mark) {
        const double t = d.timeAtDistance(originD + mark);
        return Expected{t - originT, mark, d.speed(t) * 3.6};
    };
    auto between = [&](double t1, double t2) {
        return Expected{t2 - t1, d.distance(t2) - d.distance(t1), nan};
    };
    switch (kind) {
    case RunKind::ZeroTo60Mph: return fromOrigin(d.timeSpeedRises(26.8224));
    case RunKind::ZeroTo100Kmh: return fromOrigin(d.timeSpeedRises(V100));
    case RunKind::ZeroTo200Kmh: return fromOrigin(d.timeSpeedRises(V200));
    case RunKind::EighthMile: return atDistance(201.168);
    case RunKind::QuarterMile: return atDistance(402.336);
    case RunKind::From100To200Kmh: {
        const double t1 = d.timeSpeedRises(V100);
        return between(t1, d.timeSpeedRises(V200, t1));
    }
    case RunKind::From100KmhToStop: {
        const double t1 = d.timeSpeedFalls(V100);
        return between(t1, d.timeSpeedFalls(0, t1));
    }
    }
    return {nan, nan, nan};
}

[[maybe_unused]] const RunResult* find(const std::vector<RunResult>& runs, RunKind kind) {
    for (const auto& r : runs)
        if (r.kind == kind) return &r;
    return nullptr;
}

// The drive every rate is checked on: 2.037 s at rest (or at 50 km/h), 3.5 m/s^2 to 210 km/h,
// then 9 m/s^2 of braking to a stop and 2 s at rest. The launch falls between fixes at every rate.
Drive testDrive(bool standing) {
    Drive d(standing ? 0 : kmh(50));
    d.hold(2.037).accelerate(3.5, kmh(210)).brake(9, 0).hold(2);
    return d;
}

struct Tolerance {
    double timeS, distanceM, speedKmh, slopePct;
};

struct RateCase {
    double rate;
    double sigma; // the receiver's speed noise, m/s
    Tolerance tolerance;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.rate << " Hz " << (c.sigma > 0 ? "noisy" : "clean");
}

// Noise-free, the speed is linear between fixes under a constant acceleration, so crossings,
// the trapezoid's distances and the extrapolated start and stop are exact at any rate, 1 Hz
// included. With 0.1 m/s of speed noise (a good receiver's) a crossing interpolated between two
// fixes moves by about sigma over the acceleration, and a speed mark's distance by that times
// the speed (the distance marks' times are steadier: the trapezoid averages the noise). The
// bounds are the worst of seeds 1-40 with a margin; at 1 Hz the start rests on two fixes a
// second apart and even the noise-free 0.02 s of 10 Hz is out of reach under noise.
const RateCase RATE_CASES[] = {
    {1, 0, {1e-6, 1e-6, 1e-6, 1e-6}},      {5, 0, {1e-6, 1e-6, 1e-6, 1e-6}},
    {10, 0, {1e-6, 1e-6, 1e-6, 1e-6}},     {25, 0, {1e-6, 1e-6, 1e-6, 1e-6}},
    {1, 0.1, {0.25, 5.0, 1.0, 0.03}},      {5, 0.1, {0.16, 6.5, 2.0, 0.015}},
    {10, 0.1, {0.1, 4.5, 1.0, 0.01}},      {25, 0.1, {0.1, 4.5, 1.0, 0.005}},
};

struct SlopeCase {
    const char* name;
    double slope; // height per metre of road; NaN: the receiver gives no altitude
};
const SlopeCase SLOPES[] = {
    {"no_altitude", timing::ABSENT}, {"uphill_2pct", 0.02}, {"downhill_2pct", -0.02},
    {"downhill_half_pct", -0.005}};

class ExactRuns
    : public ::testing::TestWithParam<std::tuple<RateCase, SlopeCase, bool, std::uint64_t>> {};

TEST_P(ExactRuns, EveryMarkMatchesTheDrive) {
    const auto& [rc, sc, standing, seed] = GetParam();
    const Drive drive = testDrive(standing);
    const auto runs = detect(drive.sample(rc.rate, sc.slope, rc.sigma, seed));

    std::vector<std::string> want = {"100-200 km/h", "100-0 km/h"};
    if (standing)
        want = {"0-100 km/h", "0-200 km/h", "100-200 km/h", "0-60 mph",
                "1/8 mile",   "1/4 mile",   "100-0 km/h"};
    ASSERT_EQ(kinds(runs), want);

    const Tolerance& tol = rc.tolerance;
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(timing::runKindName(r.kind)));
        const Expected e = exact(drive, r.kind);
        EXPECT_NEAR(r.timeS, e.timeS, tol.timeS);
        EXPECT_NEAR(r.endS - r.startS, r.timeS, 1e-9);
        EXPECT_NEAR(r.distanceM, e.distanceM, tol.distanceM);
        if (std::isnan(e.trapKmh))
            EXPECT_TRUE(std::isnan(r.trapKmh));
        else
            EXPECT_NEAR(r.trapKmh, e.trapKmh, tol.speedKmh);
        EXPECT_NEAR(r.rateHz, rc.rate, 1e-9);
        EXPECT_EQ(r.lowRate, rc.rate < 5);
        if (std::isnan(sc.slope)) {
            EXPECT_TRUE(std::isnan(r.heightM));
            EXPECT_TRUE(std::isnan(r.slopePct));
            EXPECT_FALSE(r.steep);
        } else {
            EXPECT_NEAR(r.slopePct, 100 * sc.slope, tol.slopePct);
            EXPECT_NEAR(r.heightM, sc.slope * r.distanceM, 1e-6 + tol.slopePct * r.distanceM / 100);
            EXPECT_EQ(r.steep, std::abs(sc.slope) > 0.01);
        }
    }
}

std::string exactName(
    const ::testing::TestParamInfo<std::tuple<RateCase, SlopeCase, bool, std::uint64_t>>& info) {
    const auto& [rc, sc, standing, seed] = info.param;
    return velmora_test::testName(::testing::PrintToString(rc)) + "_" + sc.name +
           (standing ? "_standing" : "_rolling") + "_seed" + std::to_string(seed);
}

INSTANTIATE_TEST_SUITE_P(All, ExactRuns,
                         ::testing::Combine(::testing::ValuesIn(RATE_CASES),
                                            ::testing::ValuesIn(SLOPES), ::testing::Bool(),
                                            ::testing::Values(std::uint64_t{1}, std::uint64_t{7})),
                         exactName);

} // namespace
