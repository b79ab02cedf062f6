// The app's performance runs: every fix fed to the run detector, this outing's results, the
// best of each kind ever kept in the data folder, the runs screen, and a mark for the track log
// at each result ("0-100 km/h 4.87 s"). The readouts and the records know nothing of it.
//
//   app::RunTiming runs(stage, {.enabled = true, .bestStorePath = dataDir + "/best-runs.json"});
//   runs.onRun = [&](const app::RunMark& m) { trackLog.markWaypoint(...); };
//   runs.onLocation(event, loop.wallTimeMs());
#pragma once

#include "app/best_store.h"
#include "app/run_options.h"
#include "app/runs_screen.h"
#include "app/timed_fix.h"

#include "platform/base/json.h"
#include "platform/base/location/location.h"
#include "platform/display/stage.h"
#include "timing/quality_gates.h"
#include "timing/runs.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A result's mark in the track log, at the place and time its mark was reached.
using RunMark = TrackMark;

// The best-ever store's form of a result, and back (nothing when it is not one).
platform::Json runJson(const timing::RunResult& run);
std::optional<timing::RunResult> runFromJson(timing::RunKind kind, const platform::Json& json);
// Whether a beats b: the shorter braking distance, else the shorter time.
bool betterRun(const timing::RunResult& a, const timing::RunResult& b);

class RunTiming {
public:
    RunTiming(platform::Stage& stage, RunTimingOptions options);
    ~RunTiming();
    RunTiming(const RunTiming&) = delete;
    RunTiming& operator=(const RunTiming&) = delete;

    // A fix without the receiver's time is timed on wallTimeMs, the clock the track log
    // writes it with, so that a recorded outing replays to the same runs.
    void onLocation(const platform::LocationEvent& event, std::int64_t wallTimeMs);
    void showRunsScreen();

    std::function<void(const RunMark&)> onRun;

    // This outing's results in the order their marks were reached.
    const std::vector<timing::RunResult>& outing() const { return _outing; }
    // The best of each kind kept, in the kinds' order.
    std::vector<timing::RunResult> bestsEver() const;
    std::vector<std::string> rows() const { return runRows(_outing, bestsEver()); }
    RunsScreen* runsScreen() const { return _screen.get(); }

private:
    struct Place {
        double t, latitude, longitude;
    };
    std::optional<Place> _placeAt(double t) const;
    void _take(const timing::RunResult& run);

    platform::Stage& _stage;
    RunTimingOptions _options;
    std::unique_ptr<BestStore> _bests;
    timing::QualityGates _gates;
    timing::RunDetector _detector;
    std::vector<timing::RunResult> _outing;
    std::deque<Place> _places; // the last minutes' fixes, to put a mark where it was reached
    std::unique_ptr<RunsScreen> _screen; // made when first shown
};

} // namespace app
