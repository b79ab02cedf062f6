// Lap times as M:SS.mmm to the nearest millisecond, deltas always signed to the hundredth.
#include "timing/lap_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(LapText, TimesAndDeltas) {
    struct Case {
        double seconds;
        const char* time;
        const char* delta;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding comes before the split into minutes, so 59.9996 carries over to 1:00.000. Minutes
    // run past 59 with no hours field. A delta of -0.004 rounds to zero and then takes the plus
    // sign. Negative times get the dashes, as do NaN, infinity and 1e300, whose deltas are empty.
    const Case cases[] = {
        {83.456, "1:23.456", "+83.46"},
        {83.4565, "1:23.457", "+83.46"},
        {59.9996, "1:00.000", "+60.00"},
        {0.42, "0:00.420", "+0.42"},
        {-0.42, "-:--.---", "-0.42"},
        {-0.004, "-:--.---", "+0.00"},
        {0.004, "0:00.004", "+0.00"},
        {0, "0:00.000", "+0.00"},
        {3725.5, "62:05.500", "+3725.50"},
        {nan, "-:--.---", ""},
        {std::numeric_limits<double>::infinity(), "-:--.---", ""},
        {1e300, "-:--.---", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timing::lapTimeText(c.seconds), c.time) << c.seconds;
        EXPECT_EQ(timing::deltaText(c.seconds), c.delta) << c.seconds;
    }
}

} // namespace
