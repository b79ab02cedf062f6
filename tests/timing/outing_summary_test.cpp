#include "timing/outing_summary.h"

#include "fixes.h"
#include "platform/base/location/track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using timing_test::fixAt;
using timing_test::sampled;

timing::Summary summaryOf(const std::vector<timing::Fix>& fixes, timing::GateBounds bounds = {}) {
    timing::OutingSummary outing(bounds);
    std::size_t back = 0;
    for (const auto& f : fixes)
        back += outing.feed(f).size();
    back += outing.finish().size();
    EXPECT_EQ(back, fixes.size());
    return outing.summary();
}

TEST(OutingSummary, FiguresOfAConstructedOuting) {
    // 10 Hz for 60 s: 20 s up from standstill at 2 m/s², 40 s at 40 m/s.
    const auto s = summaryOf(sampled(0, 60, 0.1, [](double t) { return t < 20 ? 2 * t : 40.0; }));
    EXPECT_EQ(s.fixes, 601u);
    ASSERT_TRUE(s.rateHz);
    EXPECT_NEAR(*s.rateHz, 10, 1e-6);
    EXPECT_NEAR(s.durationS, 60, 1e-9);
    EXPECT_NEAR(s.distanceM, 400 + 1600, 1e-6);
    EXPECT_EQ(s.rawMax, 40);
    EXPECT_EQ(s.topSpeed, 40);
    EXPECT_EQ(s.excluded, timing::ExclusionCounts{});
    EXPECT_NEAR(s.windows.best10s->speed, 40, 1e-9);
}

// The top speed is the smoothed one of the speedometer's records: the first ten fixes give 0,
// an outlier among the largest three is dropped; no gate touches it. The raw maximum is the
// outlier itself.
TEST(OutingSummary, TopSpeedIsTheRecordsNotTheRawMaximum) {
    std::vector<timing::Fix> fixes;
    for (int i = 1; i <= 10; ++i)
        fixes.push_back(fixAt(i, i));
    fixes.push_back(fixAt(11, 100));
    auto s = summaryOf(fixes);
    EXPECT_EQ(s.topSpeed, 6.5);
    EXPECT_EQ(s.rawMax, 100);
    EXPECT_EQ(s.excluded.jump, 1u);

    // A negative or absent speed enters the smoothing as 0, as on the speedometer.
    fixes = {};
    for (int i = 0; i < 11; ++i)
        fixes.push_back(fixAt(i, i < 3 ? -5 : i == 5 ? timing::ABSENT : 20));
    EXPECT_EQ(summaryOf(fixes).topSpeed, 20); // sorted: 0 0 0 0 | 20 20 20 20 | 20 20 20
}

// Left-out fixes add no distance and no window: a spike of 90 m/s changes neither.
TEST(OutingSummary, GatedFixesStayOutOfDistanceAndWindows) {
    auto fixes = sampled(0, 30, 1, [](double) { return 30.0; });
    fixes[15].speed = 90;
    fixes[20].speedError = 3;
    fixes[20].speed = 80;
    const auto s = summaryOf(fixes);
    EXPECT_EQ(s.excluded.jump, 1u);
    EXPECT_EQ(s.excluded.accuracy, 1u);
    EXPECT_NEAR(s.distanceM, 900, 1e-9);
    EXPECT_NEAR(s.windows.best2s->speed, 30, 1e-9);
    EXPECT_EQ(s.rawMax, 90);

    timing::OutingSummary outing;
    std::vector<double> distances;
    for (const auto& f : fixes)
        for (const auto& judged : outing.feed(f))
            distances.push_back(judged.distanceM);
    for (const auto& judged : outing.finish())
        distances.push_back(judged.distanceM);
    EXPECT_EQ(distances[15], distances[14]);
    EXPECT_NEAR(distances[16], 480, 1e-9);
}

TEST(OutingSummary, RateIsTheMedianIntervalNotThinnedByGaps) {
    auto fixes = sampled(0, 10, 0.2, [](double) { return 10.0; });
    for (const auto& f : sampled(100, 110, 0.2, [](double) { return 10.0; }))
        fixes.push_back(f);
    const auto s = summaryOf(fixes);
    EXPECT_NEAR(*s.rateHz, 5, 1e-6);
    EXPECT_NEAR(s.durationS, 110, 1e-9);

    const auto empty = summaryOf({});
    EXPECT_EQ(empty.fixes, 0u);
    EXPECT_FALSE(empty.rateHz);
    EXPECT_FALSE(empty.rawMax);
}

// The demo's outing, read as the replay reads it: its top speed is the record the demo's replay
// stores and shows.
TEST(OutingSummary, DemoOutingAgreesWithItsStoredRecord) {
    const auto track = platform::loadTrack(VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea");
    ASSERT_TRUE(track);
    std::vector<timing::Fix> fixes;
    for (const auto& p : *track)
        fixes.push_back(timing::fromTrackPoint(p));
    const auto s = summaryOf(fixes);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", s.topSpeed * 3.6);
    EXPECT_STREQ(shown, "244.02");
    EXPECT_GE(*s.rawMax, s.topSpeed);
}

} // namespace
