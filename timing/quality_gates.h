// The quality gates: which fixes the windowed speeds and the runs may trust. A fix whose
// receiver says its speed may be off by more than a bound, or whose speed jumps away from both
// of its neighbours faster than a car can change speed, is left out and counted by reason.
// The three readouts never pass through here.
//
//   timing::QualityGates gates({.maxSpeedError = 0.5});
//   for (const timing::Fix& f : fixes)
//       for (const timing::JudgedFix& j : gates.feed(f)) if (j.kept()) use(j.fix);
//   for (const timing::JudgedFix& j : gates.finish()) ...;   // then gates.counts()
#pragma once

#include "timing/fix.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace timing {

// The receivers' own estimate of their speed error is about one standard deviation; beyond
// 1 m/s (3.6 km/h) a sample cannot vouch for a top speed quoted to hundredths.
inline constexpr double DEFAULT_MAX_SPEED_ERROR = 1.0; // m/s
// About 1.5 g: more than road tyres give under braking, so a faster change is the receiver's.
inline constexpr double DEFAULT_MAX_ACCELERATION = 15.0; // m/s per second

struct GateBounds {
    double maxSpeedError = DEFAULT_MAX_SPEED_ERROR;
    double maxAcceleration = DEFAULT_MAX_ACCELERATION;
};

enum class Exclusion { none, accuracy, jump };

struct JudgedFix {
    Fix fix;
    Exclusion exclusion = Exclusion::none;
    bool kept() const { return exclusion == Exclusion::none; }
};

struct ExclusionCounts {
    std::size_t accuracy = 0; // the receiver's speed error over the bound
    std::size_t jump = 0;     // a spike away from both neighbours
    bool operator==(const ExclusionCounts&) const = default;
};

// A fix is judged for a jump against the last fix kept before it and the next fix that passed
// the accuracy gate, so its verdict comes a fix later. With no fix kept before it (the start),
// a jump to the next fix is its own only when the next two agree, two fixes later; the last
// fix is judged by the kept one before it. A step to a new speed that the following fixes
// confirm is kept: only a spike is left out. Fixes without a time or a speed pass unjudged.
class QualityGates {
public:
    explicit QualityGates(GateBounds bounds = {});

    // The verdicts that fix settles, each fix's once and in the order fed; valid until the
    // next call.
    std::span<const JudgedFix> feed(const Fix& fix);
    // The verdicts still waiting.
    std::span<const JudgedFix> finish();
    const ExclusionCounts& counts() const { return _counts; }
    const GateBounds& bounds() const { return _bounds; }

private:
    struct Waiting {
        JudgedFix judged;
        bool settled = false;
    };
    bool _jumps(const Fix& from, const Fix& to) const;
    // Settles the fixes waiting for neighbours, as far as the ones fed allow (all at the end).
    void _settle(bool atEnd);
    std::span<const JudgedFix> _release();

    GateBounds _bounds;
    ExclusionCounts _counts;
    std::deque<Waiting> _queue;    // every fix not yet handed back, in the order fed
    std::size_t _frontNumber = 0;  // the number of the fix at the queue's front
    std::deque<std::size_t> _open; // numbers of the judgeable fixes still without a verdict
    std::optional<Fix> _lastKept;  // the last fix kept after a jump judgement
    std::vector<JudgedFix> _out;
};

} // namespace timing
