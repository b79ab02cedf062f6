/*
 * Builds the display strings of a run; a figure that is not finite is left out or shown as a
 * placeholder.
 */
#include "timing/run_text.h"

#include <cmath>
#include <cstdio>

namespace timing {

namespace {

// The pattern must take exactly one double; text beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Whole hertz as receivers give them; a slower rate than one a second keeps its tenth.
std::string rateText(double hz) {
    if (!std::isfinite(hz)) return "? Hz";
    // The limit is 0.95 because that is where one decimal would round up to 1.0: 0.97 gives "1
    // Hz", 0.94 gives "0.9 Hz".
    return hz >= 0.95 ? format("%.0f Hz", hz) : format("%.1f Hz", hz);
}

std::string slopeText(double pct) {
    // Rounding first exposes the negative zero: -0.04 becomes -0.0, which equals 0 and prints as
    // "+0.0 %".
    const double shown = std::round(pct * 10) / 10;
    return format("%+.1f %%", shown == 0 ? 0.0 : shown); // never "-0.0 %"
}

} // namespace

std::string runTimeText(double seconds) {
    return std::isfinite(seconds) ? format("%.2f s", seconds) : "-.-- s";
}

std::string runRowText(const RunResult& run) {
    std::string row = std::string(runKindName(run.kind)) + "  " + runTimeText(run.timeS);
    if (run.flagged()) row += " !";
    if (std::isfinite(run.trapKmh))
        row += "  " + format("%.1f km/h", run.trapKmh);
    else if (run.kind == RunKind::From100KmhToStop && std::isfinite(run.distanceM))
        row += "  " + format("%.1f m", run.distanceM);
    row += "  (" + rateText(run.rateHz);
    if (std::isfinite(run.slopePct)) row += ", " + slopeText(run.slopePct);
    return row + ")";
}

std::string runWaypointName(const RunResult& run) {
    return std::string(runKindName(run.kind)) + " " + runTimeText(run.timeS);
}

} // namespace timing
