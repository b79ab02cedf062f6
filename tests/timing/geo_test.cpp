// The local plane: a place goes there and back to a micrometre, and distances on it are the
// ground's to a millimetre within a few kilometres.
#include "timing/geo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(LocalPlane, PlacesGoThereAndBack) {
    const timing::GeoPoint origins[] = {{46.5, 6.6}, {-33.9, 151.2}, {64.1, -21.9}, {0, 0}};
    for (const auto o : origins) {
        const timing::LocalPlane plane(o);
        for (double e = -5000; e <= 5000; e += 1250)
            for (double n = -5000; n <= 5000; n += 1250) {
                const timing::PlanePoint back = plane.toPlane(plane.toGeo({e, n}));
                EXPECT_NEAR(back.east, e, 1e-6) << o.latitude << " " << e << " " << n;
                EXPECT_NEAR(back.north, n, 1e-6) << o.latitude << " " << e << " " << n;
            }
    }
}

// A meridian's arc of 0.02 degrees (some 2.2 km) against the ellipsoid's radius of curvature
// in the meridian at its middle.
TEST(LocalPlane, DistancesAreTheGroundsToAMillimetre) {
    constexpr double A = 6378137.0, F = 1 / 298.257223563, E2 = F * (2 - F);
    constexpr double RAD = std::numbers::pi / 180;
    for (double lat : {0.0, 30.0, 46.5, 60.0}) {
        const double dLat = 0.02;
        const double s = std::sin((lat + dLat / 2) * RAD);
        const double meridian = A * (1 - E2) / std::pow(1 - E2 * s * s, 1.5) * dLat * RAD;
        EXPECT_NEAR(timing::metresBetween({lat, 6.6}, {lat + dLat, 6.6}), meridian, 1e-3) << lat;
    }
}

} // namespace
