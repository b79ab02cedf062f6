// A track reader's point as the timing library takes it: what the point gives, NaN for what
// it does not.
#include "timing/fix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Fix, FromATrackPointKeepsWhatItGives) {
    platform::TrackPoint full{83456, 12.5};
    full.latitude = 46.5;
    full.longitude = 6.6;
    full.altitude = 412.25;
    full.speedError = 0.3;
    const timing::Fix f = timing::fromTrackPoint(full);
    EXPECT_EQ(f.timeS, 83.456);
    EXPECT_EQ(f.speed, 12.5);
    EXPECT_TRUE(f.placed());
    EXPECT_EQ(f.altitude, 412.25);
    EXPECT_EQ(f.speedError, 0.3);

    const timing::Fix bare = timing::fromTrackPoint(platform::TrackPoint{1000, 3});
    EXPECT_FALSE(bare.placed());
    EXPECT_FALSE(bare.hasAltitude());
    EXPECT_FALSE(bare.hasSpeedError());
    EXPECT_TRUE(bare.hasSpeed());
}

} // namespace
