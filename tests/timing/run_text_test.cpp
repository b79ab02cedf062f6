/*
 * Checks the text a finished run is shown as: a full row with time, trap speed or braking
 * distance, rate and slope, and a shorter waypoint name with just the kind and time. Hand-built
 * results go through both formatters and must match exactly.
 */
#include "timing/run_text.h"

#include <gtest/gtest.h>

#include <string>

using timing::RunKind;
using timing::RunResult;

namespace {

RunResult run(RunKind kind, double timeS, double rateHz, double slopePct) {
    RunResult r;
    r.kind = kind;
    r.timeS = timeS;
    r.rateHz = rateHz;
    r.slopePct = slopePct;
    // Both bounds are strict: 5 Hz itself is not low, nor is 1 % steep.
    r.lowRate = rateHz < 5;
    // Downhill counts too, so -1.26 is steep; an absent slope is NaN, which compares false and
    // leaves the flag off.
    r.steep = std::abs(slopePct) > 1;
    return r;
}

TEST(RunText, RowsAndWaypoints) {
    struct Case {
        RunResult run;
        const char* row;
        const char* waypoint;
    };
    RunResult quarter = run(RunKind::QuarterMile, 12.347, 25, -0.04);
    quarter.trapKmh = 181.26;
    // With no slope, the row's brackets hold the rate alone.
    RunResult braking = run(RunKind::From100KmhToStop, 2.866, 10, timing::ABSENT);
    braking.distanceM = 38.04;
    RunResult slow = run(RunKind::ZeroTo60Mph, 5.2, 1, 0.3);
    const Case cases[] = {
        {run(RunKind::ZeroTo100Kmh, 4.8712, 10, 0.31), "0-100 km/h  4.87 s  (10 Hz, +0.3 %)",
         "0-100 km/h 4.87 s"},
        // Rounded, not cut; a slope that rounds to nothing is "+0.0", never "-0.0".
        {quarter, "1/4 mile  12.35 s  181.3 km/h  (25 Hz, +0.0 %)", "1/4 mile 12.35 s"},
        {braking, "100-0 km/h  2.87 s  38.0 m  (10 Hz)", "100-0 km/h 2.87 s"},
        // Flagged beside the time: a receiver under 5 Hz, a slope over 1 %.
        {slow, "0-60 mph  5.20 s !  (1 Hz, +0.3 %)", "0-60 mph 5.20 s"},
        {run(RunKind::ZeroTo200Kmh, 13.1, 10, -1.26), "0-200 km/h  13.10 s !  (10 Hz, -1.3 %)",
         "0-200 km/h 13.10 s"},
        {run(RunKind::From100To200Kmh, 8.5, 0.5, 0), "100-200 km/h  8.50 s !  (0.5 Hz, +0.0 %)",
         "100-200 km/h 8.50 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timing::runRowText(c.run), c.row);
        EXPECT_EQ(timing::runWaypointName(c.run), c.waypoint);
    }
    // An absent time becomes dashes that keep the unit.
    EXPECT_EQ(timing::runTimeText(timing::ABSENT), "-.-- s");
}

} // namespace
