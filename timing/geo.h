// Places on the earth and the local east-north plane the timing library measures in: a point
// of WGS84 goes onto the plane tangent to the ellipsoid at an origin (through earth-centred
// coordinates, the up component dropped). Within a few kilometres of the origin the plane keeps
// distances to a few parts in ten million, and it keeps ratios along a segment exactly, so the
// time interpolated at a line is the same as on the ground to far below a millimetre.
//
//   timing::LocalPlane plane({46.53, 6.61});
//   timing::PlanePoint p = plane.toPlane(46.531, 6.612);   // metres east and north
#pragma once

namespace timing {

struct GeoPoint {
    double latitude = 0, longitude = 0; // degrees, WGS84
};

struct PlanePoint {
    double east = 0, north = 0; // metres from the plane's origin
};

class LocalPlane {
public:
    explicit LocalPlane(GeoPoint origin);
    PlanePoint toPlane(double latitude, double longitude) const;
    PlanePoint toPlane(GeoPoint g) const { return toPlane(g.latitude, g.longitude); }
    // The place on the ellipsoid whose point on the plane is p (exact to a micrometre within
    // a few kilometres); the tests and the demo's circuit draw in the plane and go back.
    GeoPoint toGeo(PlanePoint p) const;
    GeoPoint origin() const { return _origin; }

private:
    GeoPoint _origin;
    double _x0, _y0, _z0;                      // the origin, earth-centred
    double _sinLat, _cosLat, _sinLon, _cosLon; // of the origin
};

// Metres between two places along the ellipsoid's surface, as the plane at a sees them: for
// the short distances of a circuit, not for continents.
double metresBetween(GeoPoint a, GeoPoint b);

} // namespace timing
