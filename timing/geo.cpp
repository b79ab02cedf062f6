/*
 * Converts between WGS84 degrees and metres east and north of an origin, by way of earth-centred
 * coordinates. LocalPlane computes the origin's position and its sines and cosines once, and
 * toPlane() and toGeo() then reuse them. toGeo() has no closed form here and iterates over
 * fromEcef(), which iterates itself.
 */
#include "timing/geo.h"

#include <cmath>
#include <numbers>

namespace timing {

namespace detail {

constexpr double RAD = std::numbers::pi / 180.0;
constexpr double WGS84_A = 6378137.0;
constexpr double WGS84_F = 1 / 298.257223563;
constexpr double WGS84_E2 = WGS84_F * (2 - WGS84_F);
// Each step of the inverse gains far more than a digit; this many leave nothing to gain.
constexpr int INVERSE_STEPS = 6;

struct Ecef {
    double x, y, z;
};

// n is the distance from the surface to the earth's axis along the vertical. Latitude 0, longitude
// 0 gives (6378137, 0, 0).
Ecef toEcef(double latitude, double longitude, double height = 0) {
    const double lat = latitude * RAD, lon = longitude * RAD;
    const double s = std::sin(lat), c = std::cos(lat);
    const double n = WGS84_A / std::sqrt(1 - WGS84_E2 * s * s);
    return {(n + height) * c * std::cos(lon), (n + height) * c * std::sin(lon),
            (n * (1 - WGS84_E2) + height) * s};
}

// Latitude, longitude (degrees) and height (metres) of an earth-centred point.
void fromEcef(const Ecef& e, double& latitude, double& longitude, double& height) {
    const double p = std::hypot(e.x, e.y);
    // This first guess is already exact for a point at height 0; the loop refines height and
    // latitude in turn for the others.
    double lat = std::atan2(e.z, p * (1 - WGS84_E2));
    double h = 0;
    for (int i = 0; i < INVERSE_STEPS; ++i) {
        const double s = std::sin(lat);
        const double n = WGS84_A / std::sqrt(1 - WGS84_E2 * s * s);
        h = p / std::cos(lat) - n;
        lat = std::atan2(e.z, p * (1 - WGS84_E2 * n / (n + h)));
    }
    latitude = lat / RAD;
    longitude = std::atan2(e.y, e.x) / RAD;
    height = h;
}

} // namespace detail

LocalPlane::LocalPlane(GeoPoint origin) : _origin(origin) {
    const auto o = detail::toEcef(origin.latitude, origin.longitude);
    _x0 = o.x;
    _y0 = o.y;
    _z0 = o.z;
    _sinLat = std::sin(origin.latitude * detail::RAD);
    _cosLat = std::cos(origin.latitude * detail::RAD);
    _sinLon = std::sin(origin.longitude * detail::RAD);
    _cosLon = std::cos(origin.longitude * detail::RAD);
}

// Projects the offset from the origin onto the origin's east and north unit vectors. At origin (0,
// 0) this leaves east = dy and north = dz.
PlanePoint LocalPlane::toPlane(double latitude, double longitude) const {
    const auto e = detail::toEcef(latitude, longitude);
    const double dx = e.x - _x0, dy = e.y - _y0, dz = e.z - _z0;
    return {-_sinLon * dx + _cosLon * dy,
            -_sinLat * _cosLon * dx - _sinLat * _sinLon * dy + _cosLat * dz};
}

GeoPoint LocalPlane::toGeo(PlanePoint p) const {
    // The unit vectors east, north and up of the origin, earth-centred.
    const double ex = -_sinLon, ey = _cosLon, ez = 0;
    const double nx = -_sinLat * _cosLon, ny = -_sinLat * _sinLon, nz = _cosLat;
    const double ux = _cosLat * _cosLon, uy = _cosLat * _sinLon, uz = _sinLat;
    // Walk along the origin's up until the point lies on the ellipsoid.
    double up = 0, lat = 0, lon = 0, h = 0;
    // The tangent plane lies above the ellipsoid away from the origin, by about 8 cm at 1 km. Each
    // turn lowers the point by the height still left, which converges fast because the two
    // verticals are nearly parallel there.
    for (int i = 0; i < detail::INVERSE_STEPS; ++i) {
        const detail::Ecef e{_x0 + ex * p.east + nx * p.north + ux * up,
                             _y0 + ey * p.east + ny * p.north + uy * up,
                             _z0 + ez * p.east + nz * p.north + uz * up};
        detail::fromEcef(e, lat, lon, h);
        up -= h;
    }
    return {lat, lon};
}

// Builds a new plane at a on each call; for many distances from one place, keep a LocalPlane
// instead.
double metresBetween(GeoPoint a, GeoPoint b) {
    const PlanePoint p = LocalPlane(a).toPlane(b);
    return std::hypot(p.east, p.north);
}

} // namespace timing
