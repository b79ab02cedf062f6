// A synthetic drive for the timing tests: phases of constant acceleration, with the exact
// speed, distance and crossing times worked out from them, and fixes sampled from it at a
// receiver's rate, with or without the receiver's speed noise.
//
//   Drive d;                                   // at rest
//   d.hold(2).accelerate(3.5, kmh(210)).brake(9, 0).hold(2);
//   auto fixes = d.sample(10);                 // 10 Hz, noise-free
#pragma once

#include "timing/fix.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora_test {

inline double kmh(double v) {
    return v / 3.6;
}

class Drive {
public:
    explicit Drive(double startSpeed = 0) : _v0(startSpeed) {}

    Drive& hold(double seconds) { return phase(seconds, 0); }
    // Speeds up at a (m/s^2) until the speed is v.
    Drive& accelerate(double a, double v) { return phase((v - endSpeed()) / a, a); }
    // Slows at b (m/s^2, positive) until the speed is v.
    Drive& brake(double b, double v) { return phase((endSpeed() - v) / b, -b); }
    Drive& phase(double seconds, double a) {
        if (!(seconds >= 0)) throw std::logic_error("a phase goes back in time");
        _phases.push_back({endTime(), seconds, endSpeed(), endDistance(), a});
        return *this;
    }

    double endTime() const { return _phases.empty() ? 0 : _phases.back().end(); }
    double endSpeed() const { return _phases.empty() ? _v0 : _phases.back().speedAt(endTime()); }
    double endDistance() const {
        return _phases.empty() ? 0 : _phases.back().distanceAt(endTime());
    }

    // Where the drive last sets off from rest.
    double launchTime() const {
        double t = std::numeric_limits<double>::quiet_NaN();
        for (const auto& p : _phases)
            if (p.v0 == 0 && p.a > 0) t = p.t0;
        return t;
    }
    double speed(double t) const { return at(t).speedAt(t); }
    double distance(double t) const { return at(t).distanceAt(t); }

    // The first moment after `after` the speed reaches v rising (or falling); NaN if never.
    double timeSpeedRises(double v, double after = 0) const { return crossing(v, after, true); }
    double timeSpeedFalls(double v, double after = 0) const { return crossing(v, after, false); }
    // The last moment before `before` the speed passed v rising (or falling); NaN if never.
    double lastSpeedRise(double v, double before) const { return lastCrossing(v, before, true); }
    double lastSpeedFall(double v, double before) const { return lastCrossing(v, before, false); }
    // The moment the distance from the start reaches d; NaN if never.
    double timeAtDistance(double d) const {
        for (const auto& p : _phases) {
            if (d > p.distanceAt(p.end())) continue;
            const double need = d - p.d0;
            const double root = std::sqrt(p.v0 * p.v0 + 2 * p.a * need);
            return p.t0 + (p.v0 + root > 0 ? 2 * need / (p.v0 + root) : 0);
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    // Fixes every 1/rate s from time 0 to the end (times as exact multiples), the altitude
    // rising by `slope` per metre of road (NaN: no altitude), the speed with Gaussian noise of
    // sigma m/s (never below zero) from the given seed.
    std::vector<timing::Fix> sample(double rate, double slope = timing::ABSENT, double sigma = 0,
                                    std::uint64_t seed = 1) const {
        std::mt19937_64 random(seed);
        std::vector<timing::Fix> fixes;
        for (std::int64_t k = 0;; ++k) {
            const double t = static_cast<double>(k) / rate;
            if (t > endTime() + 1e-9) break;
            timing::Fix f;
            f.timeS = t;
            f.speed = std::max(0.0, speed(t) + sigma * gaussian(random));
            f.altitude = 100 + slope * distance(t);
            fixes.push_back(f);
        }
        return fixes;
    }

private:
    struct Phase {
        double t0, seconds, v0, d0, a;
        double end() const { return t0 + seconds; }
        double speedAt(double t) const { return v0 + a * (t - t0); }
        double distanceAt(double t) const {
            const double tau = t - t0;
            return d0 + v0 * tau + a * tau * tau / 2;
        }
    };

    const Phase& at(double t) const {
        for (const auto& p : _phases)
            if (t <= p.end()) return p;
        return _phases.back();
    }

    double crossing(double v, double after, bool rising) const {
        for (const auto& p : _phases) {
            if (p.end() < after || (rising ? p.a <= 0 : p.a >= 0)) continue;
            const double t = p.t0 + (v - p.v0) / p.a;
            if (t >= p.t0 && t <= p.end() && t >= after) return t;
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    double lastCrossing(double v, double before, bool rising) const {
        double found = std::numeric_limits<double>::quiet_NaN();
        for (const auto& p : _phases) {
            if (rising ? p.a <= 0 : p.a >= 0) continue;
            const double t = p.t0 + (v - p.v0) / p.a;
            if (t >= p.t0 && t <= p.end() && t <= before) found = t;
        }
        return found;
    }

    // Box-Muller on the generator's raw output: the same numbers from every standard library.
    static double gaussian(std::mt19937_64& random) {
        constexpr double SCALE = 1.0 / 18446744073709551616.0; // 2^-64
        const double u1 = (static_cast<double>(random()) + 1) * SCALE;
        const double u2 = static_cast<double>(random()) * SCALE;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

    double _v0;
    std::vector<Phase> _phases;
};

} // namespace velmora_test
