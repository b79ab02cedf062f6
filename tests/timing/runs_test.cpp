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
    case RunKind::ZeroTo60Mph:
        return fromOrigin(d.timeSpeedRises(26.8224, launch));
    case RunKind::ZeroTo100Kmh:
        return fromOrigin(d.timeSpeedRises(V100, launch));
    case RunKind::ZeroTo200Kmh:
        return fromOrigin(d.timeSpeedRises(V200, launch));
    case RunKind::EighthMile:
        return atDistance(201.168);
    case RunKind::QuarterMile:
        return atDistance(402.336);
    case RunKind::From100To200Kmh: {
        // From the last pass through 100 km/h before 200.
        const double t2 = d.timeSpeedRises(V200);
        return between(d.lastSpeedRise(V100, t2), t2);
    }
    case RunKind::From100KmhToStop: {
        // From the last pass through 100 km/h to the stop after it.
        const double t1 = d.lastSpeedFall(V100, d.endTime());
        return between(t1, d.timeSpeedFalls(0, t1));
    }
    }
    return {nan, nan, nan};
}

const RunResult* find(const std::vector<RunResult>& runs, RunKind kind) {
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
    {1, 0, {1e-6, 1e-6, 1e-6, 1e-6}},  {5, 0, {1e-6, 1e-6, 1e-6, 1e-6}},
    {10, 0, {1e-6, 1e-6, 1e-6, 1e-6}}, {25, 0, {1e-6, 1e-6, 1e-6, 1e-6}},
    {1, 0.1, {0.25, 5.0, 1.0, 0.03}},  {5, 0.1, {0.16, 6.5, 2.0, 0.015}},
    {10, 0.1, {0.1, 4.5, 1.0, 0.01}},  {25, 0.1, {0.1, 4.5, 1.0, 0.005}},
};

struct SlopeCase {
    const char* name;
    double slope; // height per metre of road; NaN: the receiver gives no altitude
};
const SlopeCase SLOPES[] = {{"no_altitude", timing::ABSENT},
                            {"uphill_2pct", 0.02},
                            {"downhill_2pct", -0.02},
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

// A gap inside a run drops the whole run; a gap elsewhere, or a short one, drops nothing.
struct GapCase {
    const char* name;
    double rate;
    double fromS, toS; // the fixes strictly between these two are lost
    std::vector<std::string> want;
};
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> ALL = {"0-100 km/h", "0-200 km/h", "100-200 km/h", "0-60 mph",
                                      "1/8 mile",   "1/4 mile",   "100-0 km/h"};
const std::vector<std::string> ROLLING_AND_BRAKING = {"100-200 km/h", "100-0 km/h"};
const std::vector<std::string> BRAKING_ONLY = {"100-0 km/h"};
const std::vector<std::string> ACCELERATING = {"0-100 km/h", "0-200 km/h", "100-200 km/h",
                                               "0-60 mph",   "1/8 mile",   "1/4 mile"};

// The test drive at rest until 2.037 s, at 100 km/h at 9.97 s, at 200 km/h at 17.91 s, at its
// top speed at 18.70 s, through 100 km/h braking at 22.10 s, stopped at 25.18 s.
const GapCase GAP_CASES[] = {
    // 0.4 s is four of 10 Hz's intervals, but a receiver dropping fixes for that long has not
    // lost the run; 0.6 s is a gap.
    {"10Hz_0_4s_at_60kmh", 10, 6.8, 7.2, ALL},
    {"10Hz_0_6s_at_60kmh", 10, 6.8, 7.4, ROLLING_AND_BRAKING},
    // Inside the standing run and the rolling one, not the braking.
    {"10Hz_1s_at_150kmh", 10, 13, 14, BRAKING_ONLY},
    // After the standing run's marks but before its end (the lift at the top speed), so the
    // whole run goes; the rolling run was over at 200 km/h.
    {"10Hz_1s_near_top_speed", 10, 18.2, 19.2, ROLLING_AND_BRAKING},
    {"10Hz_1s_in_braking", 10, 23, 24, ACCELERATING},
    // At 1 Hz an interval of 2 s is two intervals: no gap; 3 s is.
    {"1Hz_2s_at_60kmh", 1, 6, 8, ALL},
    {"1Hz_3s_at_60kmh", 1, 6, 9, ROLLING_AND_BRAKING},
    // At 25 Hz the half second decides: 0.48 s is twelve intervals and no gap, 0.52 s is one.
    {"25Hz_0_48s_at_60kmh", 25, 6.76, 7.24, ALL},
    {"25Hz_0_52s_at_60kmh", 25, 6.76, 7.28, ROLLING_AND_BRAKING},
    // The fixes of the launch are lost: the start lies across the gap.
    {"10Hz_1s_at_the_launch", 10, 1.6, 2.6, ROLLING_AND_BRAKING},
    // At rest before the launch a gap harms nothing.
    {"10Hz_1s_at_rest", 10, 0.3, 1.3, ALL},
};

class Gaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(Gaps, DropOnlyTheRunsTheyLieIn) {
    const GapCase& c = GetParam();
    const Drive drive = testDrive(true);
    std::vector<timing::Fix> fixes;
    for (const auto& f : drive.sample(c.rate))
        if (!(f.timeS > c.fromS + 1e-6 && f.timeS < c.toS - 1e-6)) fixes.push_back(f);
    const auto runs = detect(fixes);
    EXPECT_EQ(kinds(runs), c.want);
    // Constant acceleration is linear across a short gap too: what is kept stays exact.
    for (const auto& r : runs)
        EXPECT_NEAR(r.timeS, exact(drive, r.kind).timeS, 1e-6) << timing::runKindName(r.kind);
}

INSTANTIATE_TEST_SUITE_P(All, Gaps, ::testing::ValuesIn(GAP_CASES), velmora_test::PrintedName());

// When a run from a standstill starts and ends, and what it reached by then; 10 Hz throughout.
struct DriveCase {
    const char* name;
    Drive drive;
    std::vector<std::string> want;
};
void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.name;
}

DriveCase driveCase(const char* name, Drive d, std::vector<std::string> want) {
    return {name, std::move(d), std::move(want)};
}

// Each phase change between two fixes bends the speed where the interpolation takes it as
// straight, so these are held to the 0.02 s and 0.3 m of 10 Hz rather than to exactness.
const DriveCase DRIVE_CASES[] = {
    // The demo's outing: half a second at rest from the first fix is a standstill.
    driveCase("half_second_at_rest_from_the_first_fix",
              Drive().hold(0.5).accelerate(4, kmh(150)).brake(8, 0).hold(1),
              {"0-100 km/h", "0-60 mph", "1/8 mile", "100-0 km/h"}),
    // Moving at the first fix: no standing start until the car has stood.
    driveCase("moving_at_the_first_fix", Drive(kmh(20)).accelerate(4, kmh(150)).brake(8, 0).hold(1),
              BRAKING_ONLY),
    // A rolling stop of half a second mid-track is no standstill; a whole second is.
    driveCase("half_second_stop",
              Drive(kmh(20)).brake(5, 0).hold(0.5).accelerate(4, kmh(150)).brake(8, 0).hold(1),
              BRAKING_ONLY),
    driveCase("one_second_stop",
              Drive(kmh(20)).brake(5, 0).hold(1.05).accelerate(4, kmh(150)).brake(8, 0).hold(1),
              {"0-100 km/h", "0-60 mph", "1/8 mile", "100-0 km/h"}),
    // Lifting 10 km/h at 150 km/h ends the run: what was reached stands, the quarter mile and
    // 200 km/h reached after the lift are no result of it; the rolling run goes on above 100.
    driveCase("lift_at_150",
              Drive().hold(2).accelerate(4, kmh(150)).brake(2, kmh(140)).accelerate(4, kmh(210)),
              {"0-100 km/h", "100-200 km/h", "0-60 mph", "1/8 mile"}),
    // 4 km/h off the throttle is no lift.
    driveCase("easing_4kmh_at_150",
              Drive().hold(2).accelerate(4, kmh(150)).brake(2, kmh(146)).accelerate(4, kmh(210)),
              ACCELERATING),
    // Falling under 100 km/h between 100 and 200 restarts the rolling run; it is timed from
    // the second pass through 100.
    driveCase("rolling_run_restarted",
              Drive(kmh(60))
                  .accelerate(4, kmh(105))
                  .brake(2, kmh(95))
                  .accelerate(4, kmh(210))
                  .brake(8, 0)
                  .hold(1),
              ROLLING_AND_BRAKING),
    // A creep of 3 km/h at the line, stopped again, keeps the standstill; 8 km/h does not.
    driveCase("creep_at_the_line",
              Drive().hold(2).accelerate(2, kmh(3)).brake(2, 0).hold(0.3).accelerate(4, kmh(150)),
              {"0-100 km/h", "0-60 mph", "1/8 mile"}),
    driveCase("roll_at_the_line",
              Drive().hold(2).accelerate(2, kmh(8)).brake(2, 0).hold(0.3).accelerate(4, kmh(150)),
              {}),
    // Braking that gives way to the throttle again is no braking to a stop; the next pass
    // through 100 km/h starts it again.
    driveCase("braking_then_throttle",
              Drive(kmh(130)).brake(8, kmh(60)).accelerate(3, kmh(80)).brake(8, 0).hold(1), {}),
    driveCase("braking_restarted",
              Drive(kmh(130)).brake(8, kmh(98)).accelerate(3, kmh(104)).brake(8, 0).hold(1),
              BRAKING_ONLY),
    // A gentle stop at 1 m/s^2: the car still rolls for 0.28 s after its speed falls under
    // 1 km/h, nearly three intervals, and the stop is followed on that far.
    driveCase("gentle_stop", Drive(kmh(110)).brake(1, 0).hold(1), BRAKING_ONLY),
    // A track that ends at speed: the standing run gives what it reached, the braking nothing.
    driveCase("track_ends_at_speed", Drive().hold(2).accelerate(4, kmh(150)).brake(8, kmh(90)),
              {"0-100 km/h", "0-60 mph", "1/8 mile"}),
};

class Drives : public ::testing::TestWithParam<DriveCase> {};

TEST_P(Drives, GiveTheRunsTheyHold) {
    const DriveCase& c = GetParam();
    const auto runs = detect(c.drive.sample(10));
    EXPECT_EQ(kinds(runs), c.want);
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(timing::runKindName(r.kind)));
        const Expected e = exact(c.drive, r.kind);
        EXPECT_NEAR(r.timeS, e.timeS, 0.02);
        EXPECT_NEAR(r.distanceM, e.distanceM, 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Drives, ::testing::ValuesIn(DRIVE_CASES),
                         velmora_test::PrintedName());

// A car's pull falls with speed (6.5 m/s^2 at rest, none at 260 km/h, in steps of 10 ms), so
// between fixes the speed bends where the interpolation takes it straight, and the line to the
// start is fitted over a curve. What holds, noise-free, at each rate:
struct CurveCase {
    double rate;
    Tolerance tolerance;
};
void PrintTo(const CurveCase& c, std::ostream* os) {
    *os << c.rate << " Hz";
}
const CurveCase CURVE_CASES[] = {
    {25, {0.02, 0.3, 0.5, 0}}, // the 0.02 s, 0.3 m and 0.5 km/h of 10 Hz hold
    {10, {0.02, 0.3, 0.5, 0}},
    {5, {0.02, 0.3, 0.5, 0}},
    {1, {0.12, 0.5, 0.5, 0}}, // the start rests on two fixes a second apart: 0.1 s late
};

class CurvedPull : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurvedPull, StaysWithinItsRatesBounds) {
    const CurveCase& c = GetParam();
    Drive drive;
    drive.hold(2.037);
    while (drive.endSpeed() < kmh(215))
        drive.phase(0.01, 6.5 * (1 - drive.endSpeed() / kmh(260)));
    drive.brake(9, 0).hold(2);
    const auto runs = detect(drive.sample(c.rate));
    ASSERT_EQ(kinds(runs), ALL);
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(timing::runKindName(r.kind)));
        const Expected e = exact(drive, r.kind);
        EXPECT_NEAR(r.timeS, e.timeS, c.tolerance.timeS);
        EXPECT_NEAR(r.distanceM, e.distanceM, c.tolerance.distanceM);
        if (!std::isnan(e.trapKmh)) {
            EXPECT_NEAR(r.trapKmh, e.trapKmh, c.tolerance.speedKmh);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, CurvedPull, ::testing::ValuesIn(CURVE_CASES),
                         velmora_test::PrintedName());

// A drag strip's rollout: timing from a standstill begins once the car has covered a foot, and
// the distance marks count from there; rolling runs and braking are untouched.
TEST(Rollout, TimesStandingRunsFromTheFirstFoot) {
    const Drive drive = testDrive(true);
    for (double rate : {1.0, 10.0}) {
        SCOPED_TRACE(rate);
        const auto plain = detect(drive.sample(rate));
        const auto rolled = detect(drive.sample(rate), {timing::ROLLOUT_FOOT_M});
        ASSERT_EQ(kinds(rolled), ALL);
        for (RunKind kind : timing::RUN_KINDS) {
            SCOPED_TRACE(std::string(timing::runKindName(kind)));
            const RunResult* r = find(rolled, kind);
            const bool standing =
                kind != RunKind::From100To200Kmh && kind != RunKind::From100KmhToStop;
            const Expected e = exact(drive, kind, standing ? timing::ROLLOUT_FOOT_M : 0);
            EXPECT_NEAR(r->timeS, e.timeS, 1e-6);
            EXPECT_NEAR(r->distanceM, e.distanceM, 1e-6);
            if (!std::isnan(e.trapKmh)) {
                EXPECT_NEAR(r->trapKmh, e.trapKmh, 1e-6);
            }
            if (standing) {
                EXPECT_LT(r->timeS, find(plain, kind)->timeS - 0.1);
            }
        }
    }
}

// Fixes without a time or a speed, with a negative speed, or not after the one before are
// passed over: the runs are those of the clean stream.
TEST(Fixes, ThatCannotBeTimedArePassedOver) {
    const Drive drive = testDrive(true);
    const auto clean = drive.sample(10);
    std::vector<timing::Fix> dirty;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        dirty.push_back(clean[i]);
        if (i % 7 != 3) continue;
        timing::Fix bad = clean[i];
        bad.speed = 80; // at the same time again
        dirty.push_back(bad);
        bad.timeS = clean[i].timeS - 0.05; // back in time
        dirty.push_back(bad);
        bad.timeS = timing::ABSENT;
        dirty.push_back(bad);
        bad = clean[i];
        bad.timeS += 0.01;
        bad.speed = timing::ABSENT;
        dirty.push_back(bad);
        bad.speed = -3;
        dirty.push_back(bad);
    }
    const auto want = detect(clean);
    const auto got = detect(dirty);
    ASSERT_EQ(kinds(got), kinds(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].timeS, want[i].timeS);
        EXPECT_DOUBLE_EQ(got[i].distanceM, want[i].distanceM);
    }
}

// The kinds' names are what the results are written and shown as, byte for byte.
TEST(RunKinds, AreNamedAsWritten) {
    const std::map<RunKind, std::string> names = {
        {RunKind::ZeroTo100Kmh, "0-100 km/h"},      {RunKind::ZeroTo200Kmh, "0-200 km/h"},
        {RunKind::From100To200Kmh, "100-200 km/h"}, {RunKind::ZeroTo60Mph, "0-60 mph"},
        {RunKind::EighthMile, "1/8 mile"},          {RunKind::QuarterMile, "1/4 mile"},
        {RunKind::From100KmhToStop, "100-0 km/h"}};
    for (RunKind kind : timing::RUN_KINDS) {
        EXPECT_EQ(timing::runKindName(kind), names.at(kind));
        EXPECT_EQ(timing::runKindFromName(names.at(kind)), kind);
    }
    EXPECT_EQ(timing::runKindFromName("0-100 kmh"), std::nullopt);
    EXPECT_EQ(timing::runKindFromName(""), std::nullopt);
}

} // namespace
