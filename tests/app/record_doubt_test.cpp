#include "app/record_doubt.h"

#include "app_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app_test::AppTest;
using platform::FixDetails;
using platform::LocationEvent;

constexpr double NONE = -1; // no speed error given

struct DoubtCase {
    const char* name;
    std::vector<double> speeds; // one event a second, m/s
    std::vector<double> errors; // the receiver's speed error, NONE for none; empty: none at all
    std::string doubt;          // empty: sound
};

class Doubts : public ::testing::TestWithParam<DoubtCase> {};

TEST_P(Doubts, TheMiddleFourDecide) {
    const DoubtCase& c = GetParam();
    app::RecordDoubt doubt;
    for (std::size_t i = 0; i < c.speeds.size(); ++i) {
        FixDetails d;
        if (!c.errors.empty() && c.errors[i] != NONE) d.speedError = c.errors[i];
        doubt.feed(LocationEvent::fromSpeed(c.speeds[i], d), static_cast<std::int64_t>(i) * 1000);
    }
    EXPECT_EQ(doubt.doubt().value_or(""), c.doubt);
}

const std::vector<double> RISING{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

INSTANTIATE_TEST_SUITE_P(
    All, Doubts,
    ::testing::Values(
        DoubtCase{"sound", RISING, std::vector<double>(10, 0.3), ""},
        DoubtCase{"noErrorGiven", RISING, {}, ""},
        DoubtCase{"windowNotFull", {10, 11, 12}, {5, 5, 5}, ""},
        DoubtCase{"allDoubted", RISING, std::vector<double>(10, 2.0),
                  "4 of its fixes give a speed error over 1 m/s"},
        // 14 m/s is one of the four the mean is made of; 19 m/s is not.
        DoubtCase{"oneOfTheFour",
                  RISING,
                  {0.3, 0.3, 0.3, 0.3, 2.0, 0.3, 0.3, 0.3, 0.3, 0.3},
                  "1 of its fixes give a speed error over 1 m/s"},
        DoubtCase{"outsideTheFour", RISING, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 2.0}, ""},
        // A multipath spike is among the three largest, which the smoothing drops.
        DoubtCase{"spikeDropped", {10, 11, 12, 13, 60, 14, 15, 16, 17, 18}, {}, ""},
        DoubtCase{"jumpsInTheFour",
                  {10, 40, 10, 40, 10, 40, 10, 40, 10, 40},
                  {},
                  "2 of its fixes jump in speed faster than 15 m/s\u00b2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The app hands the doubt to whoever marks the rise; the readouts and records take the same
// speeds either way.
TEST_F(AppTest, ARecordRiseCarriesTheDoubtOfItsFixes) {
    startApp();
    std::vector<app::RecordRise> rises;
    main->onRecordRise = [&](const app::RecordRise& r) { rises.push_back(r); };
    for (double error : {0.3, 2.5}) {
        rises.clear();
        for (int i = 1; i <= 11; ++i) {
            FixDetails d;
            d.speedError = error;
            location.push(LocationEvent::fromSpeed(error * 100 + i, d));
            loop.advance(1000);
        }
        ASSERT_FALSE(rises.empty());
        EXPECT_EQ(rises.back().doubt,
                  error < 1 ? "" : "4 of its fixes give a speed error over 1 m/s");
    }
    EXPECT_EQ(readout(0), "923.40"); // 256.5 m/s: the smoothing's mean, gates or not
}

} // namespace
