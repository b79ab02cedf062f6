// What the frame benchmarks share: a frame timed, the measured frames interleaved with their
// baseline's in one run and reported as medians with their ratio, and a provider signed in
// over a stage with its caches filled (no request is needed to show a screen).
//
//   bench::Interleaved frames = bench::interleave(state, [&] { return base.frame(); },
//                                                 [&] { return big.frame(); });
//   bench::report(state, "rows_1000", frames.measured, "baseline_100_rows", frames.base);
#pragma once

#include "provider/halvane_game_provider.h"

#include "platform/display/runtime.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

double median(std::vector<double> v);
// How long fn takes, in microseconds.
double timed(const std::function<void()>& fn);

struct Interleaved {
    std::vector<double> base, measured; // microseconds, one of each per iteration
};
// One baseline frame, then one measured frame, as long as the state runs.
Interleaved interleave(benchmark::State& state, const std::function<double()>& base,
                       const std::function<double()>& measured);
// The counters NAME_us and BASENAME_us (the medians) and ratio (measured over base).
void report(benchmark::State& state, const std::string& name, const std::vector<double>& measured,
            const std::string& baseName, const std::vector<double>& base);

// A provider on rt, signed in, its cache record (saved to rt's files) holding a user, the
// game's information, `boards` leaderboards and `friends` friends.
std::unique_ptr<provider::halvaneGameProvider> signedInProvider(platform::Runtime& rt, int boards,
                                                                int friends = 0);

} // namespace bench
