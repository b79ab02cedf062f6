/*
 * Times an outing and lays its laps out by distance, so that they can be compared at the same
 * place on the circuit. timeOuting feeds the fixes to the summary and, given a circuit, to the lap
 * timer. lapTraces then cuts the usable fixes at the lap crossings, and timeAtDistance reads a
 * time back from one such trace. lapSectorAt needs the lap times alone. The searches rely on fixes
 * and laps being in time order.
 */
#include "tools/velmora-track/timed_outing.h"

#include <algorithm>
#include <cmath>

namespace velmora_track {

namespace detail {

// The distance the speed curve covers from fix a to time t (a.timeS <= t <= b.timeS).
double distanceAfter(const timing::SummarizedFix& a, const timing::SummarizedFix& b, double t) {
    // Speed is taken as linear between the fixes, and this is its integral. From 10 to 20 m/s over
    // 2 s, the first second covers 10 * 1 + 0.5 * 5 * 1 = 12.5 m. Negative speeds count as zero,
    // so distance cannot run backwards; fixes at the same time give 0.
    const double dt = b.fix.timeS - a.fix.timeS;
    const double u = t - a.fix.timeS;
    const double va = std::max(0.0, a.fix.speed), vb = std::max(0.0, b.fix.speed);
    return dt > 0 ? va * u + 0.5 * (vb - va) / dt * u * u : 0;
}

// The same line between the fixes as in distanceAfter, so a crossing's speed and distance agree:
// halfway from 10 to 20 m/s is 15 m/s.
double speedAt(const timing::SummarizedFix& a, const timing::SummarizedFix& b, double t) {
    const double dt = b.fix.timeS - a.fix.timeS;
    const double va = std::max(0.0, a.fix.speed), vb = std::max(0.0, b.fix.speed);
    return dt > 0 ? va + (vb - va) * (t - a.fix.timeS) / dt : va;
}

bool usable(const timing::SummarizedFix& f) {
    return f.exclusion == timing::Exclusion::none && std::isfinite(f.fix.timeS) && f.fix.hasSpeed();
}

} // namespace detail

const timing::Lap* TimedOuting::bestLap() const {
    for (const timing::Lap& lap : laps.laps)
        if (lap.number == laps.bestLap) return &lap;
    return nullptr;
}

TimedOuting timeOuting(std::string path, const std::vector<timing::Fix>& fixes,
                       const std::optional<timing::Circuit>& circuit,
                       const timing::GateBounds& bounds) {
    TimedOuting outing;
    outing.path = std::move(path);
    outing.fixes.reserve(fixes.size());
    timing::OutingSummary summary(bounds);
    for (const timing::Fix& f : fixes)
        for (const auto& s : summary.feed(f))
            outing.fixes.push_back(s);
    // The summary may still hold fixes back after the last feed; they must be collected here for
    // the list to be whole.
    for (const auto& s : summary.finish())
        outing.fixes.push_back(s);
    outing.summary = summary.summary();
    if (circuit) {
        outing.circuitName = circuit->name;
        timing::LapTimer timer(*circuit);
        for (const timing::Fix& f : fixes)
            (void)timer.feed(f);
        outing.laps = timer.finish();
    }
    return outing;
}

std::vector<LapTrace> lapTraces(const TimedOuting& outing) {
    // Sized up front, so a lap that cannot be placed keeps its slot as an empty trace and the
    // indexes still match the laps.
    std::vector<LapTrace> traces(outing.laps.laps.size());
    // The kept fixes, by time; the laps are in order, so one pass places every fix.
    std::vector<const timing::SummarizedFix*> kept;
    for (const auto& f : outing.fixes)
        if (detail::usable(f)) kept.push_back(&f);
    std::size_t k = 0;
    for (std::size_t lap = 0; lap < outing.laps.laps.size(); ++lap) {
        const timing::Lap& span = outing.laps.laps[lap];
        LapTrace& trace = traces[lap];
        // Stops at the last kept fix at or before the start. With fixes at 0, 1, 2 and 3 s and a
        // start at 1.4 s, k is 1 and the crossing lies between fixes 1 and 2. k is never reset
        // between laps.
        while (k + 1 < kept.size() && kept[k + 1]->fix.timeS <= span.startS)
            ++k;
        // No trace without a kept fix on both sides of the start. The size test comes first, so
        // kept[k] is not read when the list is empty.
        if (k + 1 >= kept.size() || kept[k]->fix.timeS > span.startS) continue;
        // The crossing that starts the lap, on the speed curve between the fixes around it.
        const double startD =
            kept[k]->distanceM + detail::distanceAfter(*kept[k], *kept[k + 1], span.startS);
        trace.distanceM.push_back(0);
        trace.timeS.push_back(0);
        trace.speed.push_back(detail::speedAt(*kept[k], *kept[k + 1], span.startS));
        std::size_t i = k + 1;
        // A fix exactly at the end is left out here, because the closing point below already
        // stands for it.
        for (; i < kept.size() && kept[i]->fix.timeS < span.endS; ++i) {
            trace.distanceM.push_back(kept[i]->distanceM - startD);
            trace.timeS.push_back(kept[i]->fix.timeS - span.startS);
            trace.speed.push_back(std::max(0.0, kept[i]->fix.speed));
        }
        // Without a kept fix at or after the end, the trace stops at its last fix. If no fix lies
        // inside the lap, a is the one before the start, and the sum still holds.
        if (i < kept.size()) {
            const auto& a = *kept[i - 1];
            trace.distanceM.push_back(a.distanceM - startD +
                                      detail::distanceAfter(a, *kept[i], span.endS));
            trace.timeS.push_back(span.timeS);
            trace.speed.push_back(detail::speedAt(a, *kept[i], span.endS));
        }
    }
    return traces;
}

std::optional<double> timeAtDistance(const LapTrace& trace, double d) {
    const auto& ds = trace.distanceM;
    if (ds.empty() || d < ds.front() || d > ds.back()) return std::nullopt;
    // The first point at or beyond d: a stop along the lap takes its last moment there.
    const auto at = std::lower_bound(ds.begin(), ds.end(), d);
    const auto i = static_cast<std::size_t>(at - ds.begin());
    // d is the very first point, which has no point before it to interpolate from.
    if (i == 0) return trace.timeS.front();
    const double span = ds[i] - ds[i - 1];
    // With points at 100 m, 4 s and 120 m, 5 s, a d of 105 gives f = 0.25 and 4.25 s.
    const double f = span > 0 ? (d - ds[i - 1]) / span : 1;
    return trace.timeS[i - 1] + f * (trace.timeS[i] - trace.timeS[i - 1]);
}

std::optional<LapSector> lapSectorAt(const timing::LapSummary& laps, double timeS) {
    // Finds the first lap that starts after the moment; the one before it is the only candidate.
    // Its end is exclusive, so a moment on the line belongs to the next lap.
    const auto lap = std::upper_bound(laps.laps.begin(), laps.laps.end(), timeS,
                                      [](double t, const timing::Lap& l) { return t < l.startS; });
    if (lap == laps.laps.begin()) return std::nullopt;
    const timing::Lap& in = *std::prev(lap);
    if (timeS >= in.endS) return std::nullopt;
    // Each sector line crossed before this moment; a line not crossed (NaN) moves nothing.
    int sector = 1;
    double lineS = in.startS;
    // The last sector ends with the lap, so it has no line to test. For a start at 100 s and
    // sectors of 30, 25 and 35 s, the lines fall at 130 and 155 s, and 140 s lies in sector 2.
    for (std::size_t i = 0; i + 1 < in.sectorsS.size(); ++i) {
        if (!std::isfinite(in.sectorsS[i])) break;
        lineS += in.sectorsS[i];
        if (timeS < lineS) break;
        ++sector;
    }
    return LapSector{in.number, sector};
}

} // namespace velmora_track
