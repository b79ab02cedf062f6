/*
 * Feeds location fixes to a lap timer and passes the results on to the band, the laps screen, the
 * best store and onLap. Nothing is timed until _activate has run, either from the constructor for
 * a named circuit or from the first usable fix after a folder search. _activate builds the timer,
 * band and screen together, so a set _timer means the other two exist. Each finished lap then goes
 * through the log, the store, the list and the mark, in that order.
 */
#include "app/lap_timing.h"

#include "platform/base/log.h"
#include "timing/circuit_files.h"
#include "timing/fix.h"
#include "timing/lap_text.h"

#include <cmath>

namespace app {

// JSON has no NaN or infinity, so a sector without a finite time is written as null. It keeps its
// place in the array: 31.2, absent, 28.9 becomes [31.2, null, 28.9].
platform::Json referenceJson(const timing::ReferenceLap& lap) {
    platform::Json sectors = platform::Json::array();
    for (double s : lap.sectorsS)
        sectors.push_back(std::isfinite(s) ? platform::Json(s) : platform::Json(nullptr));
    platform::Json points = platform::Json::array();
    for (const auto& p : lap.points)
        points.push_back(platform::Json::array({p.lapS, p.at.latitude, p.at.longitude}));
    return {{"time_s", lap.timeS}, {"sectors_s", sectors}, {"points", points}};
}

// Refuses the whole lap when the time is missing or not positive, when one point is malformed, or
// when fewer than two points remain. Sectors are optional, and an entry that is no number, such as
// the null of referenceJson, reads as ABSENT.
std::optional<timing::ReferenceLap> referenceFromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto time = json.find("time_s");
    const auto points = json.find("points");
    if (time == json.end() || !time->is_number() || points == json.end() || !points->is_array())
        return std::nullopt;
    timing::ReferenceLap lap;
    lap.timeS = time->get<double>();
    if (!std::isfinite(lap.timeS) || lap.timeS <= 0) return std::nullopt;
    if (const auto sectors = json.find("sectors_s"); sectors != json.end() && sectors->is_array())
        for (const auto& s : *sectors)
            lap.sectorsS.push_back(s.is_number() ? s.get<double>() : timing::ABSENT);
    for (const auto& p : *points) {
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() ||
            !p[2].is_number())
            return std::nullopt;
        lap.points.push_back({p[0].get<double>(), {p[1].get<double>(), p[2].get<double>()}});
    }
    if (lap.points.size() < 2) return std::nullopt;
    return lap;
}

LapTiming::LapTiming(platform::Stage& stage, MainScreen& screen, LapOptions options)
    : _stage(stage), _screen(screen), _options(std::move(options)) {
    if (!_options.bestStorePath.empty())
        _bests = std::make_unique<BestStore>(_options.bestStorePath, "Best laps");
    if (_options.circuit) {
        _searched = true;
        auto circuit = std::move(*_options.circuit);
        _options.circuit.reset();
        _activate(std::move(circuit), _options.circuitPath);
    }
}

LapTiming::~LapTiming() = default;

// Reads the store on each call, so a lap just saved counts at once. Only time_s is needed here: a
// record whose points referenceFromJson refuses still gives a best ever, though the timer gets no
// reference from it.
double LapTiming::bestEverS() const {
    if (!_timer || !_bests) return timing::ABSENT;
    const auto stored = _bests->read(_timer->circuit().name);
    if (!stored || !stored->is_object()) return timing::ABSENT;
    const auto t = stored->find("time_s");
    return t != stored->end() && t->is_number() ? t->get<double>() : timing::ABSENT;
}

void LapTiming::_activate(timing::Circuit circuit, const std::string& path) {
    platform::log("Laps: circuit " + circuit.name + " (" + path + ")");
    std::optional<timing::ReferenceLap> best;
    // The name is looked up before the circuit is moved into the timer below.
    if (_bests)
        if (auto stored = _bests->read(circuit.name)) best = referenceFromJson(*stored);
    _timer = std::make_unique<timing::LapTimer>(std::move(circuit), std::move(best));
    _band = std::make_unique<LapBand>(_screen.group());
    _band->onTap = [this] { (void)showLapsScreen(); };
    _band->show(_timer->live());
    // Over the main screen and the world records' screen, under what the provider puts up.
    _lapsScreen = std::make_unique<LapsScreen>(
        _stage, indexOver(_stage.root(), {"mainScreen", "recordsScreen"}));
    _lapsScreen->onRuns = [this] {
        if (onRuns) onRuns();
    };
}

std::vector<std::string> LapTiming::_rows() const {
    return lapRows(_timer->finish(), _timer->circuit().sectors.size(), bestEverS());
}

bool LapTiming::showLapsScreen() {
    if (!_timer || !_lapsScreen) return false;
    _lapsScreen->show(_rows());
    return true;
}

void LapTiming::onLocation(const platform::LocationEvent& event, std::int64_t wallTimeMs) {
    const auto placed = placedFix(event, wallTimeMs);
    if (!placed) return;
    const timing::Fix& fix = *placed;
    if (!_timer && !_searched) {
        // Set before the search, so the folders are read once only. If no circuit is found, later
        // fixes stop at the _timer check below.
        _searched = true;
        auto found = timing::searchCircuits(_options.circuitDirs, fix);
        for (const std::string& p : found.problems)
            platform::log("Laps: circuit file passed over: " + p);
        if (!found.circuit) {
            platform::log("Laps: no circuit within 2 km of the first fix");
            return;
        }
        _activate(std::move(*found.circuit), found.path);
    }
    if (!_timer) return;
    // The fix that activated the circuit is fed as well, so the timer misses none after the
    // search.
    const auto lap = _timer->feed(fix);
    _band->show(_timer->live());
    if (!lap) return;
    const std::string text =
        "Lap " + std::to_string(lap->number) + " " + timing::lapTimeText(lap->timeS);
    platform::log("Laps: " + text + (lap->pit ? " (pit)" : "") +
                  (lap->complete ? "" : " (incomplete)"));
    // A new best ever: kept with its path, so the next outing times against it.
    const auto& ref = _timer->reference();
    // Equal times mean that the lap's time is the one the timer now holds as its reference, so the
    // path stored with it fits the time. Incomplete laps and laps through the pits are never
    // stored.
    if (_bests && ref && lap->complete && !lap->pit && ref->timeS == lap->timeS) {
        const double before = bestEverS();
        // Written as a negated <= so that a NaN in before would also let the lap through. With
        // 83.456 stored, another 83.456 is not saved, but 83.1 is.
        if (!(before <= lap->timeS) && _bests->save(_timer->circuit().name, referenceJson(*ref)))
            platform::log("Laps: best ever on " + _timer->circuit().name + ": " +
                          timing::lapTimeText(lap->timeS));
    }
    // Comes after the save, so the "Best ever" row already shows a new best.
    if (_lapsScreen) _lapsScreen->update(_rows());
    // The mark wants whole milliseconds: an endS of 12.3456 becomes 12346.
    if (onLap) onLap({std::llround(lap->endS * 1000), lap->end.latitude, lap->end.longitude, text});
}

} // namespace app
