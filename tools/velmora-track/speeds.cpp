/*
 * Turns a timing::Summary into keys of a JSON object and into lines of text. Speeds come in as m/s
 * and go out as km/h. The helpers come in pairs, one for JSON and one for text, so that an
 * optional speed that is missing or not finite becomes null in one and "-" in the other. The JSON
 * keeps full precision, while the text rounds.
 */
#include "tools/velmora-track/speeds.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace velmora_track {

namespace detail {

constexpr double KMH_PER_MS = 3.6;

nlohmann::ordered_json kmh(const std::optional<double>& ms) {
    return ms && std::isfinite(*ms) ? nlohmann::ordered_json(*ms * KMH_PER_MS)
                                    : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json kmh(const std::optional<timing::BestWindow>& w) {
    return w ? kmh(w->speed) : nlohmann::ordered_json(nullptr);
}

// For example, 10 m/s reads "36.00 km/h"; the finite check keeps "nan" and "inf" out of the text.
std::string kmhText(const std::optional<double>& ms) {
    if (!ms || !std::isfinite(*ms)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f km/h", *ms * KMH_PER_MS);
    return buf;
}

std::string kmhText(const std::optional<timing::BestWindow>& w) {
    return w ? kmhText(w->speed) : "-";
}

} // namespace detail

void addSpeedKeys(const timing::Summary& f, nlohmann::ordered_json& out) {
    out["fixes"] = f.fixes;
    out["rate_hz"] = f.rateHz ? nlohmann::ordered_json(*f.rateHz) : nlohmann::ordered_json(nullptr);
    out["duration_s"] = f.durationS;
    out["distance_m"] = f.distanceM;
    out["top_speed_kmh"] = f.topSpeed * detail::KMH_PER_MS;
    out["raw_max_kmh"] = detail::kmh(f.rawMax);
    out["best_2s_kmh"] = detail::kmh(f.windows.best2s);
    out["best_10s_kmh"] = detail::kmh(f.windows.best10s);
    out["best_500m_kmh"] = detail::kmh(f.windows.best500m);
    // Each inner pair starts with a string, so nlohmann/json builds a nested object here, not an
    // array of arrays.
    out["excluded"] = {{"accuracy", f.excluded.accuracy}, {"jump", f.excluded.jump}};
}

std::string speedsText(const timing::Summary& f) {
    char rate[32] = "-";
    if (f.rateHz) std::snprintf(rate, sizeof rate, "%.2f Hz", *f.rateHz);
    char buf[256];
    // Rounded once, before the split into hours, minutes and seconds, so that a carry reaches
    // every field: 3599.6 s becomes 3600 and prints 1:00:00, not 0:59:60.
    const auto whole = static_cast<long long>(std::llround(f.durationS));
    std::snprintf(buf, sizeof buf,
                  "%zu fixes at %s, duration %lld:%02lld:%02lld, distance %.3f km\n", f.fixes, rate,
                  whole / 3600, whole / 60 % 60, whole % 60, f.distanceM / 1000);
    std::string out = buf;
    out += "Top speed: " + detail::kmhText(f.topSpeed) + " (raw maximum " +
           detail::kmhText(f.rawMax) + ")\n";
    out += "Best 2 s: " + detail::kmhText(f.windows.best2s) +
           ", best 10 s: " + detail::kmhText(f.windows.best10s) +
           ", best 500 m: " + detail::kmhText(f.windows.best500m) + "\n";
    out += "Left out: " + std::to_string(f.excluded.accuracy) + " for their speed error, " +
           std::to_string(f.excluded.jump) + " for a jump in speed\n";
    return out;
}

} // namespace velmora_track
