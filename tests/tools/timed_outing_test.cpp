/*
 * Times stadium laps of known steady speeds in memory and compares the results with distance over
 * speed. An outing comes from timedStadium, or from timeOuting where a test needs its own fixes or
 * no circuit; lapTraces then cuts it into one curve per lap, and timeAtDistance reads a time off
 * such a curve. The lap and sector of a moment are tested apart, on a lap summary filled in by
 * hand, so those cases need no fixes.
 */
#include "tools/velmora-track/timed_outing.h"

#include "outings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using timing_test::Stadium;
using tools_test::timedStadium;

TEST(TimedOuting, LapTracesRunFromLineToLine) {
    const auto outing = timedStadium({40, 40, 40});
    ASSERT_EQ(outing.laps.laps.size(), 3u);
    const auto traces = velmora_track::lapTraces(outing);
    ASSERT_EQ(traces.size(), 3u);
    for (const auto& t : traces) {
        // front() and back() below need points, and a curve from line to line has at least its two
        // ends.
        ASSERT_GE(t.distanceM.size(), 2u);
        EXPECT_EQ(t.distanceM.front(), 0);
        EXPECT_EQ(t.timeS.front(), 0);
        EXPECT_NEAR(t.distanceM.back(), Stadium::LAP_M, 1e-6);
        EXPECT_NEAR(t.timeS.back(), Stadium::LAP_M / 40, 1e-6);
        EXPECT_NEAR(t.speed.front(), 40, 1e-12);
        EXPECT_TRUE(std::is_sorted(t.distanceM.begin(), t.distanceM.end()));
    }
    ASSERT_NE(outing.bestLap(), nullptr);
    EXPECT_EQ(outing.circuitName, "Stadium");
}

// A lap at 40 m/s behind one at 50 m/s: at distance d along the lap it is d/40 - d/50 behind.
TEST(TimedOuting, TimeAtDistanceGivesTheDeltaToTheBestLap) {
    const auto outing = timedStadium({40, 50});
    ASSERT_EQ(outing.laps.laps.size(), 2u);
    // bestLap is a lap number counted from 1, so lap 2 is traces[1].
    ASSERT_EQ(outing.laps.bestLap, 2);
    const auto traces = velmora_track::lapTraces(outing);
    // At 100 m the slow lap is 100/40 - 100/50 = 0.5 s behind, and the gap grows in proportion to
    // the distance.
    for (double d : {100.0, Stadium::LAP_M / 2, Stadium::LAP_M - 100}) {
        SCOPED_TRACE(d);
        const auto slow = velmora_track::timeAtDistance(traces[0], d);
        const auto fast = velmora_track::timeAtDistance(traces[1], d);
        ASSERT_TRUE(slow && fast);
        // The speed steps at the line between two fixes: the curve between them is a ramp.
        EXPECT_NEAR(*slow - *fast, d / 40 - d / 50, 0.01);
    }
    // Outside the lap there is no time at all, rather than that of the nearest end.
    EXPECT_FALSE(velmora_track::timeAtDistance(traces[0], -1));
    EXPECT_FALSE(velmora_track::timeAtDistance(traces[0], Stadium::LAP_M + 1));
}

TEST(TimedOuting, ALeftOutFixIsNoPointOfItsLap) {
    timing_test::Stadium st;
    auto fixes = tools_test::stadiumLaps(st, {40, 40});
    // One fix at 75 m/s among neighbours at 40 counts as a jump under the default gates that {}
    // stands for.
    fixes[200].speed = 75; // a spike in the first lap
    const auto outing = velmora_track::timeOuting("x.gpx", fixes, st.circuit(), {});
    EXPECT_EQ(outing.summary.excluded.jump, 1u);
    for (const auto& t : velmora_track::lapTraces(outing))
        for (double v : t.speed)
            EXPECT_NEAR(v, 40, 1e-9);
}

TEST(TimedOuting, WithoutACircuitThereAreNoLaps) {
    timing_test::Stadium st;
    const auto outing =
        velmora_track::timeOuting("x.gpx", tools_test::stadiumLaps(st, {40, 40}), std::nullopt, {});
    EXPECT_TRUE(outing.laps.laps.empty());
    EXPECT_EQ(outing.bestLap(), nullptr);
    EXPECT_TRUE(velmora_track::lapTraces(outing).empty());
    // The distance needs no circuit, as it is summed over the outing and not per lap.
    EXPECT_GT(outing.summary.distanceM, 2 * Stadium::LAP_M);
}

struct SectorCase {
    const char* name;
    double timeS;
    int lap, sector; // 0: in no lap
};

class LapSectors : public ::testing::TestWithParam<SectorCase> {};

TEST_P(LapSectors, AMomentLiesInTheLapAndSectorItsLinesBound) {
    // Lap 1 has its sector lines at 10 + 10 = 20 s and 20 + 12 = 32 s. Lap 2 starts the moment lap
    // 1 ends and has no times for its first two sectors.
    timing::LapSummary laps;
    laps.laps.push_back(
        {.number = 1, .startS = 10, .endS = 40, .timeS = 30, .sectorsS = {10, 12, 8}});
    laps.laps.push_back({.number = 2,
                         .startS = 40,
                         .endS = 70,
                         .timeS = 30,
                         .sectorsS = {timing::ABSENT, timing::ABSENT, 30}});
    const SectorCase& c = GetParam();
    const auto at = velmora_track::lapSectorAt(laps, c.timeS);
    if (c.lap == 0) {
        EXPECT_FALSE(at);
        return;
    }
    ASSERT_TRUE(at);
    EXPECT_EQ(at->lap, c.lap);
    EXPECT_EQ(at->sector, c.sector);
}

// A lap and a sector include their start but not their end: 20 is already sector 2, 40 is lap 2,
// and 70 is in no lap. Without crossed sector lines, 65 stays in sector 1.
INSTANTIATE_TEST_SUITE_P(All, LapSectors,
                         ::testing::Values(SectorCase{"beforeTheFirstLine", 9.99, 0, 0},
                                           SectorCase{"onTheLine", 10, 1, 1},
                                           SectorCase{"firstSector", 19.9, 1, 1},
                                           SectorCase{"onTheFirstSectorLine", 20, 1, 2},
                                           SectorCase{"lastSector", 39.9, 1, 3},
                                           SectorCase{"nextLapAtItsLine", 40, 2, 1},
                                           SectorCase{"sectorLinesNotCrossed", 65, 2, 1},
                                           SectorCase{"afterTheLastLap", 70, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
