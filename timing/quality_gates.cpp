/*
 * Hands every fix back with its verdict, in the order fed. Fixes over the speed-error bound or not
 * judgeable are settled on entry; the others also put their number in _open and wait for later
 * neighbours. _settle decides those oldest first, and _release returns only the settled front of
 * the queue, so one waiting fix holds back those behind it.
 */
#include "timing/quality_gates.h"

#include <cmath>

namespace timing {

namespace detail {
bool judgeable(const Fix& f) {
    return std::isfinite(f.timeS) && f.hasSpeed();
}
} // namespace detail

QualityGates::QualityGates(GateBounds bounds) : _bounds(bounds) {}

bool QualityGates::_jumps(const Fix& from, const Fix& to) const {
    // Multiplied out, not divided, so two fixes at the same time cause no division by zero. At 15
    // m/s per second, 0.1 s allows a change of 1.5 m/s.
    return std::abs(to.speed - from.speed) >
           _bounds.maxAcceleration * std::abs(to.timeS - from.timeS);
}

void QualityGates::_settle(bool atEnd) {
    while (!_open.empty()) {
        const auto at = [&](std::size_t k) -> JudgedFix& {
            return _queue[_open[k] - _frontNumber].judged;
        };
        JudgedFix& c = at(0);
        bool spike = false;
        if (_lastKept) {
            if (_open.size() < 2 && !atEnd) return;
            spike = _jumps(*_lastKept, c.fix) && (_open.size() < 2 || _jumps(c.fix, at(1).fix));
        } else {
            // Nothing trusted behind it: the next two fixes say whose the jump is.
            if (_open.size() < 3 && !atEnd) return;
            // Speeds 40, 20, 20 at 0.1 s drop the 40; 20, 40, 20 keep the first, and the 40 is
            // then judged against it.
            spike = _open.size() >= 3 && _jumps(c.fix, at(1).fix) && !_jumps(at(1).fix, at(2).fix);
        }
        if (spike) {
            c.exclusion = Exclusion::jump;
            ++_counts.jump;
        } else {
            // A spike never becomes the reference for the next fix.
            _lastKept = c.fix;
        }
        _queue[_open.front() - _frontNumber].settled = true;
        _open.pop_front();
    }
}

std::span<const JudgedFix> QualityGates::feed(const Fix& fix) {
    const std::size_t number = _frontNumber + _queue.size();
    if (fix.hasSpeedError() && fix.speedError > _bounds.maxSpeedError) {
        _queue.push_back({{fix, Exclusion::accuracy}, true});
        ++_counts.accuracy;
    } else if (!detail::judgeable(fix)) {
        _queue.push_back({{fix, Exclusion::none}, true});
    } else {
        _queue.push_back({{fix, Exclusion::none}, false});
        _open.push_back(number);
        _settle(false);
    }
    return _release();
}

std::span<const JudgedFix> QualityGates::finish() {
    _settle(true);
    return _release();
}

std::span<const JudgedFix> QualityGates::_release() {
    _out.clear();
    while (!_queue.empty() && _queue.front().settled) {
        _out.push_back(std::move(_queue.front().judged));
        _queue.pop_front();
        ++_frontNumber;
    }
    return _out;
}

} // namespace timing
