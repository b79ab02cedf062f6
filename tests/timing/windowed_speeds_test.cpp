#include "timing/windowed_speeds.h"

#include "fixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using timing::WindowedResult;
using timing_test::sampled;

WindowedResult windowsOf(const std::vector<timing::Fix>& fixes) {
    timing::WindowedSpeeds w;
    for (const auto& f : fixes)
        w.feed(f);
    return w.finish();
}

constexpr double EXACT = 1e-9; // m/s: what rounding leaves of an exact answer

TEST(WindowedSpeeds, ConstantSpeedAtEveryRate) {
    for (double hz : {1.0, 10.0, 25.0}) {
        SCOPED_TRACE(hz);
        const auto r = windowsOf(sampled(0, 60, 1 / hz, [](double) { return 30.0; }));
        ASSERT_TRUE(r.best2s && r.best10s && r.best500m);
        EXPECT_NEAR(r.best2s->speed, 30, EXACT);
        EXPECT_NEAR(r.best10s->speed, 30, EXACT);
        EXPECT_NEAR(r.best500m->speed, 30, EXACT);
        EXPECT_NEAR(r.best500m->endS - r.best500m->startS, 500.0 / 30, 1e-9);
    }
}

// A peak at 42 m/s at t = 21 s, 2 m/s² up and down, sampled every 0.7 s: the best windows are
// centred on the peak and start and end between fixes, where neither end is a fix.
TEST(WindowedSpeeds, PeakBetweenFixesIsFoundInsideAPiece) {
    const auto r =
        windowsOf(sampled(0, 42, 0.7, [](double t) { return 42 - 2 * std::abs(t - 21); }));
    ASSERT_TRUE(r.best2s && r.best10s && r.best500m);
    EXPECT_NEAR(r.best2s->speed, 41, EXACT);
    EXPECT_NEAR(r.best2s->startS, 20, 1e-9);
    EXPECT_NEAR(r.best10s->speed, 37, EXACT);
    EXPECT_NEAR(r.best10s->startS, 16, 1e-9);
    // 500 m centred on the peak: 2 (42 u - u²) = 500 on each side's u seconds.
    const double u = (42 - std::sqrt(764.0)) / 2;
    EXPECT_NEAR(r.best500m->speed, 250 / u, EXACT);
    EXPECT_NEAR(r.best500m->startS, 21 - u, 1e-9);
    EXPECT_NEAR(r.best500m->endS, 21 + u, 1e-9);
}

// From standstill at 3 m/s² for 30 s: every best window is the last one.
TEST(WindowedSpeeds, ConstantAccelerationEndsAtTheLastWindow) {
    for (double hz : {1.0, 10.0, 25.0}) {
        SCOPED_TRACE(hz);
        const auto r = windowsOf(sampled(0, 30, 1 / hz, [](double t) { return 3 * t; }));
        ASSERT_TRUE(r.best2s && r.best10s && r.best500m);
        EXPECT_NEAR(r.best2s->speed, 87, EXACT);
        EXPECT_NEAR(r.best10s->speed, 75, EXACT);
        // 1,350 m in all; the last 500 m start where 1.5 t² = 850.
        EXPECT_NEAR(r.best500m->speed, 500 / (30 - std::sqrt(850 / 1.5)), EXACT);
    }
}

// 500 m exactly between two stops: the window starts at the last moment of the first stop and
// ends at the first moment of the second, not at either stop's other end.
TEST(WindowedSpeeds, StopsAtEitherEndAreNotPartOfTheWindow) {
    const auto r =
        windowsOf(sampled(0, 31, 1, [](double t) { return t <= 10 || t >= 21 ? 0.0 : 50.0; }));
    ASSERT_TRUE(r.best500m);
    EXPECT_NEAR(r.best500m->speed, 500.0 / 11, EXACT);
    EXPECT_NEAR(r.best500m->startS, 10, 1e-9);
    EXPECT_NEAR(r.best500m->endS, 21, 1e-9);
}

struct GapCase {
    const char* name;
    double interval;   // seconds between the fixes
    bool windowsFound; // a 2 s window fits within the three fixes
};

class WindowGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(WindowGaps, AWindowBridgesOnlyShortGaps) {
    const GapCase& c = GetParam();
    const auto r = windowsOf(sampled(0, 2 * c.interval, c.interval, [](double) { return 50.0; }));
    EXPECT_EQ(r.best2s.has_value(), c.windowsFound);
    EXPECT_FALSE(r.best10s);
    if (r.best2s) {
        EXPECT_NEAR(r.best2s->speed, 50, EXACT);
    }
}

INSTANTIATE_TEST_SUITE_P(All, WindowGaps,
                         ::testing::Values(GapCase{"leftOutFixAt1Hz", 2.0, true},
                                           GapCase{"atTheLimit", timing::MAX_WINDOW_GAP_S, true},
                                           GapCase{"dropout", 2.6, false},
                                           GapCase{"tooShortInAll", 0.9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowedSpeeds, AGapEndsTheStretchAWindowMayUse) {
    // 1 s at 80 m/s, a dropout, then 3 s at 20 m/s: the fast second makes no 2 s window.
    std::vector<timing::Fix> fixes = sampled(0, 1, 0.1, [](double) { return 80.0; });
    for (const auto& f : sampled(10, 13, 0.1, [](double) { return 20.0; }))
        fixes.push_back(f);
    const auto r = windowsOf(fixes);
    ASSERT_TRUE(r.best2s);
    EXPECT_NEAR(r.best2s->speed, 20, EXACT);
    EXPECT_GE(r.best2s->startS, 10);
}

TEST(WindowedSpeeds, NothingWithoutEnoughOfATrack) {
    EXPECT_FALSE(windowsOf({}).best2s);
    const auto still = windowsOf(sampled(0, 20, 1, [](double) { return 0.0; }));
    ASSERT_TRUE(still.best2s);
    EXPECT_EQ(still.best2s->speed, 0);
    EXPECT_FALSE(still.best500m); // never 500 m
    // Out-of-order and timeless fixes are passed over, not integrated backwards.
    auto fixes = sampled(0, 20, 1, [](double) { return 10.0; });
    fixes.insert(fixes.begin() + 5, timing_test::fixAt(1, 90));
    fixes.insert(fixes.begin() + 8, timing_test::fixAt(timing::ABSENT, 90));
    EXPECT_NEAR(windowsOf(fixes).best2s->speed, 10, EXACT);
}

// Against a plain search over window starts every millisecond of a noisy 25 Hz curve with stops,
// which no kept fix may escape: the sweep finds at least the search's best, and no more than
// the exact best can be (the search misses at most a millisecond's worth of change).
TEST(WindowedSpeeds, SweepMissesNoWindowOfALongNoisyCurve) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    std::vector<timing::Fix> fixes;
    double v = 0;
    for (int i = 0; i <= 2500; ++i) {
        const double t = i * 0.04;
        const bool stopped = (i / 400) % 3 == 2;
        v = stopped ? 0 : std::clamp(v + noise(random), 0.0, 70.0);
        fixes.push_back(timing_test::fixAt(t, v));
    }
    const auto r = windowsOf(fixes);
    ASSERT_TRUE(r.best2s && r.best10s && r.best500m);

    std::vector<double> t, d{0};
    for (const auto& f : fixes)
        t.push_back(f.timeS);
    for (std::size_t i = 1; i < fixes.size(); ++i)
        d.push_back(d.back() + (fixes[i - 1].speed + fixes[i].speed) / 2 * 0.04);
    const auto distanceAt = [&](double x) {
        const std::size_t i =
            std::min<std::size_t>(static_cast<std::size_t>(x / 0.04), fixes.size() - 2);
        const double u = x - t[i], a = (fixes[i + 1].speed - fixes[i].speed) / 0.04;
        return d[i] + fixes[i].speed * u + a * u * u / 2;
    };
    const auto searched = [&](double length) {
        double best = 0;
        for (double s = 0; s + length <= 100; s += 0.001)
            best = std::max(best, (distanceAt(s + length) - distanceAt(s)) / length);
        return best;
    };
    for (auto [found, length] : {std::pair{r.best2s->speed, 2.0}, {r.best10s->speed, 10.0}}) {
        const double plain = searched(length);
        EXPECT_GE(found, plain - 1e-9);
        EXPECT_LE(found, plain + 70 * 0.001 / length);
    }
    // The best 500 m over the same curve: the shortest time between distances 500 m apart.
    double shortest = 1e9;
    for (double s = 0; s <= 100; s += 0.001) {
        const double target = distanceAt(s) + 500;
        double lo = s, hi = 100;
        if (distanceAt(hi) < target) break;
        for (int k = 0; k < 60; ++k)
            (distanceAt((lo + hi) / 2) < target ? lo : hi) = (lo + hi) / 2;
        shortest = std::min(shortest, hi - s);
    }
    EXPECT_GE(r.best500m->speed, 500 / shortest - 1e-6);
    EXPECT_LE(r.best500m->speed, 500 / (shortest - 0.001) + 1e-6);
}

} // namespace
