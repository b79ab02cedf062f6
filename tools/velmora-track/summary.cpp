#include "tools/velmora-track/summary.h"

#include "timing/lap_text.h"

#include <cmath>

namespace velmora_track {

namespace detail {

nlohmann::ordered_json seconds(double s) {
    return std::isfinite(s) ? nlohmann::ordered_json(s) : nlohmann::ordered_json(nullptr);
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

} // namespace detail

Summary summarize(const Outing& outing) {
    Summary s;
    s.outing = &outing;
    if (!outing.circuit) return s;
    timing::LapTimer timer(*outing.circuit);
    for (const timing::Fix& f : outing.fixes)
        (void)timer.feed(f);
    s.laps = timer.finish();
    return s;
}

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

nlohmann::ordered_json summaryJson(const Summary& summary) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const Outing& o = *summary.outing;
    out["file"] = o.path;
    out["fixes"] = o.fixes.size();
    out["circuit"] = o.circuit ? nlohmann::ordered_json(o.circuit->name)
                               : nlohmann::ordered_json(nullptr);
    addLapKeys(summary, out);
    return out;
}

std::string summaryText(const Summary& summary) {
    const Outing& o = *summary.outing;
    std::string out = o.path + ": " + std::to_string(o.fixes.size()) + " fixes\n";
    if (!o.circuit) return out + "No circuit within 2 km of the first fix: no laps.\n";
    out += "Circuit: " + o.circuit->name + " (" + o.circuitPath + ")\n";
    if (summary.laps.laps.empty()) return out + "No lap.\n";
    const std::size_t sectors = o.circuit->sectors.size() + 1;
    constexpr std::size_t COLUMN = 10;
    std::string header = detail::padded("LAP", 5) + detail::padded("TIME", COLUMN);
    if (sectors > 1)
        for (std::size_t i = 0; i < sectors; ++i)
            header += detail::padded("S" + std::to_string(i + 1), COLUMN);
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

} // namespace velmora_track
