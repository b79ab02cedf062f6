#include "timing/quality_gates.h"

#include "fixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using timing::Exclusion;
using timing::GateBounds;
using timing_test::fixAt;

constexpr double X = timing::ABSENT; // no speed error given

struct GateCase {
    const char* name;
    double interval;            // seconds between fixes
    std::vector<double> speeds; // m/s
    std::vector<double> errors; // m/s, X where the receiver gives none; empty: none at all
    GateBounds bounds;
    std::string verdicts; // per fix: '.' kept, 'a' accuracy, 'j' jump
};

class Gates : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gates, LeaveOutTheFixesThatCannotBeTrusted) {
    const GateCase& c = GetParam();
    timing::QualityGates gates(c.bounds);
    std::string verdicts;
    std::vector<double> times;
    const auto take = [&](std::span<const timing::JudgedFix> judged) {
        for (const auto& j : judged) {
            verdicts += j.exclusion == Exclusion::none       ? '.'
                        : j.exclusion == Exclusion::accuracy ? 'a'
                                                             : 'j';
            times.push_back(j.fix.timeS);
        }
    };
    for (std::size_t i = 0; i < c.speeds.size(); ++i)
        take(gates.feed(fixAt(static_cast<double>(i) * c.interval, c.speeds[i],
                              c.errors.empty() ? X : c.errors[i])));
    take(gates.finish());
    EXPECT_EQ(verdicts, c.verdicts);
    // Every fix once, in the order fed.
    ASSERT_EQ(times.size(), c.speeds.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], static_cast<double>(i) * c.interval);
    EXPECT_EQ(gates.counts().accuracy,
              static_cast<std::size_t>(std::count(c.verdicts.begin(), c.verdicts.end(), 'a')));
    EXPECT_EQ(gates.counts().jump,
              static_cast<std::size_t>(std::count(c.verdicts.begin(), c.verdicts.end(), 'j')));
}

const GateBounds DEFAULTS{};

INSTANTIATE_TEST_SUITE_P(
    All, Gates,
    ::testing::Values(
        GateCase{"steady", 1, {30, 31, 32, 33}, {}, DEFAULTS, "...."},
        GateCase{"spike", 1, {10, 10, 40, 10, 10}, {}, DEFAULTS, "..j.."},
        GateCase{"dip", 1, {40, 40, 5, 40, 40}, {}, DEFAULTS, "..j.."},
        // A new speed the next fixes confirm is no spike: which side is wrong cannot be told.
        GateCase{"stepConfirmed", 1, {10, 10, 40, 40, 40}, {}, DEFAULTS, "....."},
        GateCase{"spikeFirst", 1, {40, 10, 10}, {}, DEFAULTS, "j.."},
        GateCase{"spikeLast", 1, {10, 10, 40}, {}, DEFAULTS, "..j"},
        GateCase{"oneFix", 1, {90}, {}, DEFAULTS, "."},
        // 15 m/s² over 1 s is 15 m/s: at the bound is kept, above it is not.
        GateCase{"atTheBound", 1, {10, 25, 10}, {}, DEFAULTS, "..."},
        GateCase{"aboveTheBound", 1, {10, 25.5, 10}, {}, DEFAULTS, ".j."},
        // At 25 Hz the same bound allows 0.6 m/s from fix to fix.
        GateCase{"fastRateSmallStep", 0.04, {20, 20.5, 20}, {}, DEFAULTS, "..."},
        GateCase{"fastRateSpike", 0.04, {20, 20.7, 20}, {}, DEFAULTS, ".j."},
        GateCase{"higherBound", 1, {10, 40, 10}, {}, GateBounds{.maxAcceleration = 40}, "..."},
        // The next spike is judged against the last fix kept, not against the spike before.
        GateCase{"spikeAfterSpike", 1, {10, 40, 10, 45, 10}, {}, DEFAULTS, ".j.j."},
        GateCase{"accuracy", 1, {30, 30, 30, 30}, {0.3, 1.5, 1.0, X}, DEFAULTS, ".a.."},
        GateCase{"looserAccuracy",
                 1,
                 {30, 30, 30},
                 {0.3, 1.5, 1.0},
                 GateBounds{.maxSpeedError = 2},
                 "..."},
        // A fix the accuracy gate left out is nobody's neighbour: the fixes around it stay.
        GateCase{"inaccurateSpike", 1, {10, 60, 10}, {X, 4, X}, DEFAULTS, ".a."},
        GateCase{
            "bothReasonsCountedOnce", 1, {10, 60, 10, 60, 10}, {X, 4, X, X, X}, DEFAULTS, ".a.j."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QualityGates, FixesWithoutSpeedPassInOrderUnjudged) {
    timing::QualityGates gates;
    std::vector<double> order;
    const auto take = [&](std::span<const timing::JudgedFix> judged) {
        for (const auto& j : judged) {
            EXPECT_TRUE(j.kept());
            order.push_back(j.fix.timeS);
        }
    };
    take(gates.feed(fixAt(0, 10)));
    take(gates.feed(fixAt(1, X)));
    take(gates.feed(fixAt(2, 10.5)));
    take(gates.finish());
    EXPECT_EQ(order, (std::vector<double>{0, 1, 2}));
}

} // namespace
