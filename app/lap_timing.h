// The app's lap timing: the circuit of the run (named, or the first within 2 km of the first
// fix), the lap timer fed with every fix, the lap band in the main screen and the laps screen,
// the best ever lap of the circuit kept in the data folder (and timed against), and a mark
// for the track log at each lap's crossing. The readouts and the records know nothing of it.
//
//   app::LapTiming laps(stage, mainScreen, options);
//   laps.onLap = [&](const app::LapMark& m) { trackLog.markWaypoint(...); };
//   laps.onLocation(event, loop.wallTimeMs());
#pragma once

#include "app/best_store.h"
#include "app/lap_band.h"
#include "app/lap_options.h"
#include "app/laps_screen.h"
#include "app/main_screen.h"
#include "app/timed_fix.h"

#include "platform/base/location/location.h"
#include "platform/display/stage.h"
#include "timing/lap_timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// A lap's mark in the track log: "Lap 2 1:23.456" at the place and time of its crossing.
using LapMark = TrackMark;

// The best-ever store's form of a lap to time against, and back (nothing when it is not one).
platform::Json referenceJson(const timing::ReferenceLap& lap);
std::optional<timing::ReferenceLap> referenceFromJson(const platform::Json& json);

class LapTiming {
public:
    LapTiming(platform::Stage& stage, MainScreen& screen, LapOptions options);
    ~LapTiming();
    LapTiming(const LapTiming&) = delete;
    LapTiming& operator=(const LapTiming&) = delete;

    // A fix without the receiver's time is timed on wallTimeMs, the clock the track log
    // writes it with, so that a recorded outing replays to the same laps.
    void onLocation(const platform::LocationEvent& event, std::int64_t wallTimeMs);
    // False without an active circuit.
    bool showLapsScreen();

    std::function<void(const LapMark&)> onLap;
    // The laps screen's RUNS button.
    std::function<void()> onRuns;

    const timing::LapTimer* timer() const { return _timer.get(); }
    LapBand* band() const { return _band.get(); }
    LapsScreen* lapsScreen() const { return _lapsScreen.get(); }
    double bestEverS() const;

private:
    void _activate(timing::Circuit circuit, const std::string& path);
    std::vector<std::string> _rows() const;

    platform::Stage& _stage;
    MainScreen& _screen;
    LapOptions _options;
    std::unique_ptr<BestStore> _bests;
    std::unique_ptr<timing::LapTimer> _timer;
    std::unique_ptr<LapBand> _band;
    std::unique_ptr<LapsScreen> _lapsScreen;
    bool _searched = false;
};

} // namespace app
