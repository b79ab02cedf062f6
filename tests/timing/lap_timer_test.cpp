// Lap timing on synthetic circuits with exact answers: a stadium driven at constant speeds at
// 1, 10 and 25 Hz, a stop in the pits, a gap in the fixes, a line crossed backwards, fixes
// exactly on the line.
#include "stadium.h"
#include "timing/lap_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using timing_test::Stadium;

namespace {

// Far below the millisecond the times must hold.
constexpr double EXACT_S = 1e-6;

std::vector<timing::Lap> timeAll(timing::LapTimer& timer, const std::vector<timing::Fix>& fixes) {
    std::vector<timing::Lap> ended;
    for (const auto& f : fixes)
        if (auto lap = timer.feed(f)) ended.push_back(*lap);
    return ended;
}

struct Rate {
    double speed, hz, phaseS;
};

class ConstantSpeed : public ::testing::TestWithParam<Rate> {};

TEST_P(ConstantSpeed, LapAndSectorTimesAreExact) {
    const Rate r = GetParam();
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    const auto fixes = st.drive({.speed = r.speed, .hz = r.hz, .laps = 4, .phaseS = r.phaseS});
    const auto ended = timeAll(timer, fixes);
    const timing::LapSummary all = timer.finish();
    // Crossings at 200 m and each lap after: three laps; the start and the end are no lap.
    ASSERT_EQ(ended.size(), 3u);
    ASSERT_EQ(all.laps.size(), 3u);
    const double lap = Stadium::LAP_M / r.speed;
    const double sectors[3] = {(Stadium::SECTOR1_M - Stadium::START_M) / r.speed,
                               (Stadium::SECTOR2_M - Stadium::SECTOR1_M) / r.speed,
                               (Stadium::LAP_M + Stadium::START_M - Stadium::SECTOR2_M) / r.speed};
    for (std::size_t i = 0; i < 3; ++i) {
        const timing::Lap& l = all.laps[i];
        EXPECT_EQ(l.number, int(i) + 1);
        EXPECT_NEAR(l.startS, 1000 + (Stadium::START_M + double(i) * Stadium::LAP_M) / r.speed,
                    EXACT_S);
        EXPECT_NEAR(l.timeS, lap, EXACT_S) << i;
        ASSERT_EQ(l.sectorsS.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(l.sectorsS[k], sectors[k], EXACT_S) << i << " " << k;
        EXPECT_TRUE(l.complete);
        EXPECT_FALSE(l.pit);
        EXPECT_NEAR(timing::metresBetween(l.end, st.geo(Stadium::START_M)), 0, 1e-3);
    }
    EXPECT_NEAR(all.bestLapS, lap, EXACT_S);
    EXPECT_NEAR(all.theoreticalBestS, lap, EXACT_S);
    EXPECT_NEAR(timer.live().lastLapS, lap, EXACT_S);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConstantSpeed,
                         ::testing::Values(Rate{20, 1, 0}, Rate{67, 1, 0.3}, Rate{40, 10, 0},
                                           Rate{55.5, 10, 0.037}, Rate{30, 25, 0},
                                           Rate{83.3, 25, 0.011}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Laps of different speeds: the best lap and the theoretical best, which takes each sector
// from the lap that was fastest there.
TEST(LapTimer, TheoreticalBestIsTheSumOfTheBestSectors) {
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    // 40 m/s up to sector 2 of lap 2, then 50 m/s: lap 2 is the best, lap 3 has the best
    // first two sectors.
    const double switchM = Stadium::LAP_M + Stadium::SECTOR2_M;
    std::vector<timing::Fix> fixes;
    for (int k = 0;; ++k) {
        const double t = k * 0.1;
        const double s = 40 * t;
        if (s > switchM) break;
        fixes.push_back(st.fix(t, s, 40));
    }
    const double t0 = switchM / 40;
    for (int k = 1; k * 0.1 * 50 < 2 * Stadium::LAP_M; ++k)
        fixes.push_back(st.fix(t0 + k * 0.1, switchM + 50 * k * 0.1, 50));
    (void)timeAll(timer, fixes);
    const auto all = timer.finish();
    ASSERT_EQ(all.laps.size(), 3u);
    const double s1 = (Stadium::SECTOR1_M - Stadium::START_M),
                 s2 = Stadium::SECTOR2_M - Stadium::SECTOR1_M,
                 s3 = Stadium::LAP_M + Stadium::START_M - Stadium::SECTOR2_M;
    EXPECT_NEAR(all.laps[1].timeS, (s1 + s2) / 40 + s3 / 50, EXACT_S);
    EXPECT_EQ(all.bestLap, 3);
    EXPECT_NEAR(all.bestLapS, Stadium::LAP_M / 50, EXACT_S);
    EXPECT_NEAR(all.theoreticalBestS, Stadium::LAP_M / 50, EXACT_S);
    EXPECT_NEAR(all.bestSectorsS[2], s3 / 50, EXACT_S);
}

// A 20 s stop on the top straight: the lap is kept, 20 s longer, marked, and it is not the best.
TEST(LapTimer, AStopInThePitsIsKeptAndMarked) {
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    const double stopM = Stadium::LAP_M + Stadium::SECTOR2_M - 100, v = 40, stopS = 20;
    std::vector<timing::Fix> fixes;
    for (int k = 0;; ++k) {
        const double t = k * 0.5;
        double s;
        double speed = v;
        if (v * t <= stopM) {
            s = v * t;
        } else if (v * t <= stopM + v * stopS) {
            s = stopM;
            speed = 0;
        } else {
            s = v * t - v * stopS;
        }
        if (s > 3.5 * Stadium::LAP_M) break;
        fixes.push_back(st.fix(t, s, speed));
    }
    (void)timeAll(timer, fixes);
    const auto all = timer.finish();
    ASSERT_EQ(all.laps.size(), 3u);
    EXPECT_FALSE(all.laps[0].pit);
    EXPECT_TRUE(all.laps[1].pit);
    EXPECT_FALSE(all.laps[2].pit);
    EXPECT_NEAR(all.laps[1].timeS, Stadium::LAP_M / v + stopS, EXACT_S);
    EXPECT_TRUE(all.laps[1].complete);
    EXPECT_NEAR(all.bestLapS, Stadium::LAP_M / v, EXACT_S);
    EXPECT_NE(all.bestLap, 2);
}

// A lap through the pit lane the circuit draws is marked even without a stop.
TEST(LapTimer, ALapThroughThePitLaneIsMarked) {
    const Stadium st;
    timing::Circuit c = st.circuit(false);
    // Around the middle of the top straight, the path of lap 2 only being inside it matters:
    // the lane is drawn where lap 2 swerves 30 m north.
    for (auto [e, n] : {std::pair{-50.0, 100.0}, {50.0, 100.0}, {50.0, 130.0}, {-50.0, 130.0}})
        c.pitLane.push_back(st.plane.toGeo({e, n}));
    timing::LapTimer timer(c);
    std::vector<timing::Fix> fixes = st.drive({.speed = 40, .hz = 2, .laps = 3.5});
    for (auto& f : fixes) {
        const double s = (f.timeS - 1000) * 40;
        if (std::abs(s - (Stadium::LAP_M + Stadium::SECTOR2_M)) < 30) {
            const auto p = st.at(s);
            const auto g = st.plane.toGeo({p.east, p.north + 35});
            f.latitude = g.latitude;
            f.longitude = g.longitude;
        }
    }
    (void)timeAll(timer, fixes);
    const auto all = timer.finish();
    ASSERT_EQ(all.laps.size(), 3u);
    EXPECT_FALSE(all.laps[0].pit);
    EXPECT_TRUE(all.laps[1].pit);
    EXPECT_FALSE(all.laps[2].pit);
}

// Fixes missing for longer than 5 s: the lap is kept and marked; a gap over the line loses that
// crossing, so the lap spans two; a gap of exactly 5 s is no gap.
TEST(LapTimer, AGapOverFiveSecondsMakesNoCrossing) {
    const Stadium st;
    const double v = 40, lap = Stadium::LAP_M / v;
    struct Case {
        double fromS, toS; // the fixes strictly between are missing
        std::vector<double> laps;
        std::vector<bool> complete;
    };
    const double crossing2 = (Stadium::START_M + Stadium::LAP_M) / v; // seconds after the start
    const Case cases[] = {
        {crossing2 + 10, crossing2 + 16, {lap, lap, lap}, {true, false, true}},
        // The second crossing is at 37.57 s, between the fixes of 37.5 and 38 s.
        {35.0, 40.5, {2 * lap, lap}, {false, true}},
        {35.5, 40.5, {lap, lap, lap}, {true, true, true}},
    };
    for (const Case& c : cases) {
        timing::LapTimer timer(st.circuit());
        for (const auto& f : st.drive({.speed = v, .hz = 2, .laps = 4, .startS = 0}))
            if (!(f.timeS > c.fromS && f.timeS < c.toS)) (void)timer.feed(f);
        const auto all = timer.finish();
        ASSERT_EQ(all.laps.size(), c.laps.size()) << c.fromS;
        for (std::size_t i = 0; i < c.laps.size(); ++i) {
            EXPECT_NEAR(all.laps[i].timeS, c.laps[i], EXACT_S) << c.fromS << " lap " << i;
            EXPECT_EQ(all.laps[i].complete, c.complete[i]) << c.fromS << " lap " << i;
        }
    }
}

// Back and forth across a line: the first crossing sets the direction, crossings the other way
// do not count, and one that would make a lap shorter than min_lap_s neither.
TEST(LapTimer, CrossingsAgainstTheLapDirectionDoNotCount) {
    const timing::LocalPlane plane({46.5, 6.6});
    timing::Circuit c;
    c.name = "line";
    c.startFinish = {plane.toGeo({0, -20}), plane.toGeo({0, 20})};
    c.minLapS = 15;
    // East at 10 m/s from x = -25: across at 2.5 s; back west across at 7.5 s; east across at
    // 12.5 s (10 s: too short a lap); west at 17.5; east at 22.5 s: a lap of 20 s.
    timing::LapTimer timer(c);
    std::vector<timing::Lap> laps;
    for (int k = 0; k <= 50; ++k) {
        const double t = k * 0.5;
        const double phase = std::fmod(t, 10.0);
        const double x = phase <= 5 ? -25 + 10 * phase : 25 - 10 * (phase - 5);
        timing::Fix f;
        const auto g = plane.toGeo({x, 3});
        f.timeS = t;
        f.latitude = g.latitude;
        f.longitude = g.longitude;
        f.speed = 10;
        if (auto lap = timer.feed(f)) laps.push_back(*lap);
    }
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_NEAR(laps[0].startS, 2.5, EXACT_S);
    EXPECT_NEAR(laps[0].timeS, 20, EXACT_S);
    // Driven the other way from the start, the laps are the same in that direction.
    timing::LapTimer reverse(c);
    int reverseLaps = 0;
    for (int k = 0; k <= 50; ++k) {
        const double t = k * 0.5;
        const double phase = std::fmod(t, 10.0);
        const double x = phase <= 5 ? 25 - 10 * phase : -25 + 10 * (phase - 5);
        timing::Fix f;
        const auto g = plane.toGeo({x, 3});
        f.timeS = t;
        f.latitude = g.latitude;
        f.longitude = g.longitude;
        if (auto lap = reverse.feed(f)) {
            ++reverseLaps;
            EXPECT_NEAR(lap->timeS, 20, EXACT_S);
        }
    }
    EXPECT_EQ(reverseLaps, 1);
}

// A fix exactly on the line (here on its end, where the side is exactly zero) makes one
// crossing at its own time, whichever way the line is drawn.
TEST(LapTimer, AFixExactlyOnTheLineCrossesOnce) {
    const Stadium st;
    for (bool flipped : {false, true}) {
        timing::Circuit c = st.circuit(false);
        const timing::PlanePoint mid = st.at(Stadium::START_M);
        const timing::GeoPoint onTrack = st.geo(Stadium::START_M);
        const timing::GeoPoint outside = st.plane.toGeo({mid.east, mid.north + 20});
        c.startFinish = flipped ? timing::Line{outside, onTrack} : timing::Line{onTrack, outside};
        timing::LapTimer timer(c);
        // 40 m/s at 10 Hz from 0 m: the fix of 5 s stands at 200 m, on the line.
        const auto all = [&] {
            for (const auto& f : st.drive({.speed = 40, .hz = 10, .laps = 3, .startS = 0}))
                (void)timer.feed(f);
            return timer.finish();
        }();
        ASSERT_EQ(all.laps.size(), 2u) << flipped;
        EXPECT_EQ(all.laps[0].startS, 5.0) << flipped;
        EXPECT_NEAR(all.laps[0].timeS, Stadium::LAP_M / 40, EXACT_S) << flipped;
        EXPECT_NEAR(all.laps[1].timeS, Stadium::LAP_M / 40, EXACT_S) << flipped;
    }
}

// Fixes without a place or not after the one before change nothing.
TEST(LapTimer, FixesThatCannotBeTimedAreSkipped) {
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    timing::LapTimer plain(st.circuit());
    for (const auto& f : st.drive({.speed = 40, .hz = 5, .laps = 3})) {
        (void)plain.feed(f);
        (void)timer.feed(f);
        timing::Fix unplaced = f;
        unplaced.latitude = timing::ABSENT;
        (void)timer.feed(unplaced);
        timing::Fix again = f;
        again.latitude += 0.001;
        (void)timer.feed(again);
    }
    ASSERT_EQ(timer.finish().laps.size(), plain.finish().laps.size());
    for (std::size_t i = 0; i < plain.laps().size(); ++i)
        EXPECT_EQ(timer.laps()[i].timeS, plain.laps()[i].timeS);
}

} // namespace
