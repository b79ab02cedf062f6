// The outing the timing benchmarks drive: an hour at 25 Hz on a 1.4 km stadium (straights of
// 400 m joined by half circles of 80 m) at 30 to 50 m/s, and its circuit with two sector lines.
// Each benchmark writes the fixes in the form it reads.
//
//   bench::forEachStadiumFix([&](double t, double speed, const timing::GeoPoint& at) { ... });
//   timing::LapTimer timer(bench::stadiumCircuit());
#pragma once

#include "timing/circuit.h"
#include "timing/geo.h"

#include <functional>

namespace bench {

// The fixes in order: the time from the start (s), the speed (m/s) and the place.
void forEachStadiumFix(
    const std::function<void(double t, double speed, const timing::GeoPoint& at)>& fix);
// The circuit "Bench": the start and finish 200 m into the first straight, a sector line on the
// first bend and one in the middle of the second straight.
timing::Circuit stadiumCircuit();

} // namespace bench
