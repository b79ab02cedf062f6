// The speedometer's smoothing of the receiver's speed: the last ten samples, and the mean of
// their middle four once the window is full. The app's records and the outing tool's top speed
// both run it, so the top speed of a recorded outing is the record the app kept from it.
//
//   timing::SpeedSmoother smoother;
//   double current = smoother.average(timing::speedSample(event.speed));
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace timing {

// What enters the window for a receiver's speed: the speed when it is above 0, else 0 (a
// negative speed, and none at all, count as standing still).
double speedSample(double speed);

// The smoothing window: the last ten samples; the mean of the middle four once it is full.
class SpeedSmoother {
public:
    static constexpr std::size_t WINDOW = 10;
    // 0 while fewer than ten samples came before this one (the tenth call included).
    double average(double sample);
    // The window, oldest first.
    std::vector<double> speedSamples() const;

private:
    std::array<double, WINDOW> _ring{};
    std::size_t _count = 0; // samples held, up to WINDOW
    std::size_t _oldest = 0;
};

} // namespace timing
