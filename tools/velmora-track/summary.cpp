/*
 * Times one outing and renders the result as JSON or text. summarize makes a separate pass over
 * the fixes for the runs, for the figures and, given a circuit, for the laps. The run detector
 * sees just the fixes the gates keep, while the lap timer is fed all of them. Both renderers read
 * the finished Summary and reach the path and circuit through its pointer to the outing, so the
 * outing must outlive the Summary.
 */
#include "tools/velmora-track/summary.h"

#include "timing/lap_text.h"
#include "timing/quality_gates.h"
#include "timing/run_text.h"
#include "tools/velmora-track/speeds.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace velmora_track {

namespace detail {

// Also used for distances, speeds, rates and slopes: a value that is not finite stands for one
// that is not known and becomes null.
nlohmann::ordered_json seconds(double s) {
    return std::isfinite(s) ? nlohmann::ordered_json(s) : nlohmann::ordered_json(nullptr);
}

// Text already at or over the width comes back unchanged, with no blank after it, so a column must
// be wider than its longest entry.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Runs from the fixes the quality gates keep, as the app times them live.
std::vector<timing::RunResult> findRuns(const std::vector<timing::Fix>& fixes,
                                        const timing::GateBounds& bounds) {
    timing::QualityGates gates(bounds);
    timing::RunDetector detector;
    std::vector<timing::RunResult> runs;
    // One fix fed to the gates can release several judged fixes or none, and each kept one can
    // complete several runs, hence the nested loops.
    auto take = [&](std::span<const timing::JudgedFix> judged) {
        for (const timing::JudgedFix& j : judged)
            if (j.kept())
                for (const auto& r : detector.feed(j.fix))
                    runs.push_back(r);
    };
    for (const timing::Fix& f : fixes)
        take(gates.feed(f));
    // The order matters: the last fixes the gates release here must reach the detector before its
    // own finish closes the runs still open.
    take(gates.finish());
    for (const auto& r : detector.finish())
        runs.push_back(r);
    // A run's results come out when it is over: a rolling run inside it comes out first.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.endS < b.endS; });
    return runs;
}

} // namespace detail

Summary summarize(const Outing& outing, const timing::GateBounds& bounds) {
    Summary s;
    s.outing = &outing;
    s.runs = detail::findRuns(outing.fixes, bounds);
    // The fixes that feed and finish hand back are dropped, since just the totals are wanted;
    // finish has to come before summary() so that the last fixes count.
    timing::OutingSummary figures(bounds);
    for (const timing::Fix& f : outing.fixes)
        (void)figures.feed(f);
    (void)figures.finish();
    s.figures = figures.summary();
    // Without a circuit the laps stay as default constructed; the runs and figures are already in
    // place.
    if (!outing.circuit) return s;
    timing::LapTimer timer(*outing.circuit);
    for (const timing::Fix& f : outing.fixes)
        (void)timer.feed(f);
    s.laps = timer.finish();
    return s;
}

// Starts from an explicit array, so an outing without laps gives an empty list and not null.
void addLapKeys(const Summary& summary, nlohmann::ordered_json& out) {
    nlohmann::ordered_json laps = nlohmann::ordered_json::array();
    for (const timing::Lap& lap : summary.laps.laps) {
        nlohmann::ordered_json sectors = nlohmann::ordered_json::array();
        for (double s : lap.sectorsS)
            sectors.push_back(detail::seconds(s));
        laps.push_back({{"lap", lap.number},
                        {"time_s", lap.timeS},
                        {"sectors_s", sectors},
                        {"complete", lap.complete},
                        {"pit", lap.pit}});
    }
    out["laps"] = laps;
    out["best_lap_s"] = detail::seconds(summary.laps.bestLapS);
    out["theoretical_best_s"] = detail::seconds(summary.laps.theoreticalBestS);
}

void addRunKeys(const Summary& summary, nlohmann::ordered_json& out) {
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const timing::RunResult& r : summary.runs)
        runs.push_back({{"kind", std::string(timing::runKindName(r.kind))},
                        {"time_s", detail::seconds(r.timeS)},
                        {"distance_m", detail::seconds(r.distanceM)},
                        {"trap_kmh", detail::seconds(r.trapKmh)},
                        {"rate_hz", detail::seconds(r.rateHz)},
                        {"slope_pct", detail::seconds(r.slopePct)}});
    out["runs"] = runs;
}

// The pointer to the outing must be set, as summarize does. An ordered_json keeps keys in the
// order they are first inserted, so the order of these calls is the order in the output. Assigning
// a key again keeps its place and replaces its value: "fixes" stays second but ends with the count
// from addSpeedKeys.
nlohmann::ordered_json summaryJson(const Summary& summary) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const Outing& o = *summary.outing;
    out["file"] = o.path;
    out["fixes"] = o.fixes.size();
    out["circuit"] =
        o.circuit ? nlohmann::ordered_json(o.circuit->name) : nlohmann::ordered_json(nullptr);
    addSpeedKeys(summary.figures, out);
    addLapKeys(summary, out);
    addRunKeys(summary, out);
    return out;
}

namespace detail {

// Ends early with a plain sentence when there is no circuit or no lap, so the table below can
// count on both.
std::string lapsText(const Summary& summary) {
    const Outing& o = *summary.outing;
    std::string out = o.path + ": " + speedsText(summary.figures);
    if (!o.circuit) return out + "No circuit within 2 km of the first fix: no laps.\n";
    out += "Circuit: " + o.circuit->name + " (" + o.circuitPath + ")\n";
    if (summary.laps.laps.empty()) return out + "No lap.\n";
    // Sector lines cut a lap into one more part than there are lines: two lines give S1, S2 and
    // S3. With no line the single sector would be the whole lap, so the sector columns are left
    // out.
    const std::size_t sectors = o.circuit->sectors.size() + 1;
    constexpr std::size_t COLUMN = 10;
    std::string header = detail::padded("LAP", 5) + detail::padded("TIME", COLUMN);
    if (sectors > 1)
        for (std::size_t i = 0; i < sectors; ++i)
            header += detail::padded("S" + std::to_string(i + 1), COLUMN);
    // Takes off the blanks that padding leaves after the last column.
    auto trimmed = [](std::string line) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return line;
    };
    out += trimmed(header) + "\n";
    for (const timing::Lap& lap : summary.laps.laps) {
        std::string line = detail::padded(std::to_string(lap.number), 5) +
                           detail::padded(timing::lapTimeText(lap.timeS), COLUMN);
        if (sectors > 1)
            for (double s : lap.sectorsS)
                line += detail::padded(timing::lapTimeText(s), COLUMN);
        // Trimmed before the marks are added, so that they follow the last time after a single
        // blank; one lap can carry several marks.
        line = trimmed(line);
        if (lap.number == summary.laps.bestLap) line += " best";
        if (lap.pit) line += " pit";
        if (!lap.complete) line += " incomplete";
        out += line + "\n";
    }
    out += "Best lap: " + timing::lapTimeText(summary.laps.bestLapS) + "\n";
    out += "Theoretical best: " + timing::lapTimeText(summary.laps.theoreticalBestS) + "\n";
    return out;
}

std::string runsText(const Summary& summary) {
    if (summary.runs.empty()) return "No run.\n";
    std::string out = "Runs:\n";
    for (const timing::RunResult& r : summary.runs)
        out += timing::runRowText(r) + "\n";
    return out;
}

} // namespace detail

std::string summaryText(const Summary& summary) {
    // Runs do not need a circuit, so their part follows even when lapsText ends early.
    return detail::lapsText(summary) + detail::runsText(summary);
}

} // namespace velmora_track
