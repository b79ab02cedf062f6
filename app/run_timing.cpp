/*
 * Turns location fixes into run results, the best result kept for each kind, and marks with a time
 * and place. onLocation records where a fix was, passes it through the quality gates and feeds the
 * kept fixes to the detector. Results go to _take, which files them in the outing, compares them
 * with the store and calls onRun. The place must be recorded before the detector is fed, because
 * _take looks up the mark's position in that history.
 */
#include "app/run_timing.h"

#include "platform/base/log.h"
#include "timing/fix.h"
#include "timing/run_text.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace detail {

// A run's results come out when it is over, which is seldom more than this after its mark.
constexpr double PLACES_KEPT_S = 300;

// JSON has no NaN or infinity, so such a value is written as null, which numberOf reads back as
// timing::ABSENT.
platform::Json number(double v) {
    return std::isfinite(v) ? platform::Json(v) : platform::Json(nullptr);
}

double numberOf(const platform::Json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_number() ? it->get<double>() : timing::ABSENT;
}

} // namespace detail

platform::Json runJson(const timing::RunResult& run) {
    return {{"time_s", detail::number(run.timeS)},
            {"distance_m", detail::number(run.distanceM)},
            {"trap_kmh", detail::number(run.trapKmh)},
            {"rate_hz", detail::number(run.rateHz)},
            {"slope_pct", detail::number(run.slopePct)},
            {"low_rate", run.lowRate},
            {"steep", run.steep}};
}

std::optional<timing::RunResult> runFromJson(timing::RunKind kind, const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    timing::RunResult r;
    r.kind = kind;
    r.timeS = detail::numberOf(json, "time_s");
    // Only the time is required; the other numbers may be missing and are then ABSENT.
    if (!std::isfinite(r.timeS) || r.timeS <= 0) return std::nullopt;
    r.distanceM = detail::numberOf(json, "distance_m");
    r.trapKmh = detail::numberOf(json, "trap_kmh");
    r.rateHz = detail::numberOf(json, "rate_hz");
    r.slopePct = detail::numberOf(json, "slope_pct");
    r.lowRate = json.value("low_rate", false);
    r.steep = json.value("steep", false);
    return r;
}

bool betterRun(const timing::RunResult& a, const timing::RunResult& b) {
    // Distance decides only when both runs have one: 38.2 m in 2.9 s beats 39.0 m in 2.8 s. Equal
    // runs do not beat each other.
    if (a.kind == timing::RunKind::From100KmhToStop && std::isfinite(a.distanceM) &&
        std::isfinite(b.distanceM))
        return a.distanceM < b.distanceM;
    return a.timeS < b.timeS;
}

// The detector is built from _options, not from the moved-from parameter, so _options must stay
// declared before _detector.
RunTiming::RunTiming(platform::Stage& stage, RunTimingOptions options)
    : _stage(stage), _options(std::move(options)), _detector(_options.detector) {
    if (!_options.bestStorePath.empty())
        _bests = std::make_unique<BestStore>(_options.bestStorePath, "Best runs");
}

RunTiming::~RunTiming() = default;

std::vector<timing::RunResult> RunTiming::bestsEver() const {
    std::vector<timing::RunResult> out;
    if (!_bests) return out;
    for (timing::RunKind kind : timing::RUN_KINDS)
        if (auto stored = _bests->read(std::string(timing::runKindName(kind))))
            if (auto run = runFromJson(kind, *stored)) out.push_back(*run);
    return out;
}

void RunTiming::showRunsScreen() {
    if (!_screen) {
        // Over the main screen and the laps screen, under the world records and the provider.
        _screen = std::make_unique<RunsScreen>(
            _stage, indexOver(_stage.root(), {"mainScreen", "lapsScreen"}));
    }
    _screen->show(rows());
}

std::optional<RunTiming::Place> RunTiming::_placeAt(double t) const {
    if (_places.empty()) return std::nullopt;
    if (t <= _places.front().t) return _places.front();
    for (std::size_t i = 1; i < _places.size(); ++i) {
        const Place& a = _places[i - 1];
        const Place& b = _places[i];
        // Times in _places strictly increase, so the first b not before t closes the interval and
        // b.t - a.t is above zero. Between fixes at 10 s and 11 s, t = 10.25 gives k = 0.25.
        if (t > b.t) continue;
        const double k = (t - a.t) / (b.t - a.t);
        return Place{t, a.latitude + k * (b.latitude - a.latitude),
                     a.longitude + k * (b.longitude - a.longitude)};
    }
    return _places.back();
}

void RunTiming::_take(const timing::RunResult& run) {
    // In the order the marks were reached: a run's results come out when it is over.
    auto at = std::upper_bound(_outing.begin(), _outing.end(), run,
                               [](const auto& a, const auto& b) { return a.endS < b.endS; });
    _outing.insert(at, run);
    const std::string kind(timing::runKindName(run.kind));
    platform::log("Runs: " + timing::runRowText(run));
    if (_bests) {
        const auto stored = _bests->read(kind);
        const auto before = stored ? runFromJson(run.kind, *stored) : std::nullopt;
        // A stored entry that cannot be read as a run counts as no best and is replaced.
        if ((!before || betterRun(run, *before)) && _bests->save(kind, runJson(run)))
            platform::log("Runs: best ever " + timing::runWaypointName(run));
    }
    // The outing and the store are already updated here, so lacking a listener or a place costs
    // only the mark.
    if (!onRun) return;
    const auto place = _placeAt(run.endS);
    if (!place) return;
    onRun({std::llround(run.endS * 1000), place->latitude, place->longitude,
           timing::runWaypointName(run)});
}

void RunTiming::onLocation(const platform::LocationEvent& event, std::int64_t wallTimeMs) {
    const auto placed = placedFix(event, wallTimeMs);
    if (!placed) return;
    const timing::Fix& fix = *placed;
    // A fix no later than the last recorded one is left out, which keeps the times in order for
    // _placeAt, but it still goes to the gates.
    if (_places.empty() || fix.timeS > _places.back().t)
        _places.push_back({fix.timeS, fix.latitude, fix.longitude});
    while (_places.size() > 2 && _places.front().t < fix.timeS - detail::PLACES_KEPT_S)
        _places.pop_front();
    // Runs trust only the fixes the quality gates keep; a fix's verdict comes a fix or two
    // later, as it does when the outing tool reads the recording.
    bool taken = false;
    for (const timing::JudgedFix& judged : _gates.feed(fix)) {
        if (!judged.kept()) continue;
        for (const auto& run : _detector.feed(judged.fix)) {
            _take(run);
            taken = true;
        }
    }
    // One fix can bring several results, so the rows, which reread the store, are rebuilt once
    // after the loop.
    if (taken && _screen) _screen->update(rows());
}

} // namespace app
