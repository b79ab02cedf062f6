#include "tools/velmora-track/outing.h"

#include "platform/base/location/track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <string_view>

namespace tools {

namespace detail {

// Enough of a file's start to tell a track that holds no fix from a file that is none.
constexpr std::size_t SNIFF_BYTES = 64 * 1024;

// Whether the text looks like a track: a GPX document, or NMEA sentences.
bool looksLikeTrack(std::string_view text) {
    if (text.find("<gpx") != std::string_view::npos) return true;
    for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
        const std::string_view rest = text.substr(at + 1, 6);
        if (rest.size() == 6 && rest[5] == ',' &&
            std::all_of(rest.begin(), rest.begin() + 5, [](char c) { return c >= 'A' && c <= 'Z'; }))
            return true;
    }
    return false;
}

common::Result<std::string> start(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::fail("cannot read " + path + ": " + std::strerror(errno), common::ErrorKind::Invalid);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return common::fail("cannot read " + path + ": not a file", common::ErrorKind::Invalid);
    }
    std::string text(SNIFF_BYTES, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    const int err = errno;
    ::close(fd);
    if (n < 0) return common::fail("cannot read " + path + ": " + std::strerror(err), common::ErrorKind::Invalid);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The distance the speed curve covers from fix a to time t (a.timeS <= t <= b.timeS).
double distanceAfter(const timing::SummarizedFix& a, const timing::SummarizedFix& b, double t) {
    const double dt = b.fix.timeS - a.fix.timeS;
    const double u = t - a.fix.timeS;
    const double va = std::max(0.0, a.fix.speed), vb = std::max(0.0, b.fix.speed);
    return dt > 0 ? va * u + 0.5 * (vb - va) / dt * u * u : 0;
}

double speedAt(const timing::SummarizedFix& a, const timing::SummarizedFix& b, double t) {
    const double dt = b.fix.timeS - a.fix.timeS;
    const double va = std::max(0.0, a.fix.speed), vb = std::max(0.0, b.fix.speed);
    return dt > 0 ? va + (vb - va) * (t - a.fix.timeS) / dt : va;
}

bool usable(const timing::SummarizedFix& f) {
    return f.exclusion == timing::Exclusion::none && std::isfinite(f.fix.timeS) && f.fix.hasSpeed();
}

} // namespace detail

common::Result<Outing> loadOuting(const std::string& path, const timing::GateBounds& bounds) {
    auto head = detail::start(path);
    if (!head) return head.failure();
    const auto track = platform::loadTrack(path);
    if (!track) {
        if (detail::looksLikeTrack(*head))
            return common::fail(path + " holds no fix", common::ErrorKind::NotFound);
        return common::fail(path + " is no track (neither GPX nor NMEA)", common::ErrorKind::Invalid);
    }
    Outing outing;
    outing.path = path;
    outing.fixes.reserve(track->size());
    timing::OutingSummary summary(bounds);
    for (const platform::TrackPoint& p : *track) {
        for (const auto& f : summary.feed(timing::fromTrackPoint(p)))
            outing.fixes.push_back(f);
    }
    for (const auto& f : summary.finish())
        outing.fixes.push_back(f);
    outing.summary = summary.summary();
    return outing;
}

int exitStatus(const common::Error& error) {
    return error.kind == common::ErrorKind::NotFound ? 1 : 2;
}

std::vector<LapTrace> lapTraces(const Outing& outing) {
    std::vector<LapTrace> traces(outing.laps.size());
    // The kept fixes, by time; the laps are in order, so one pass places every fix.
    std::vector<const timing::SummarizedFix*> kept;
    for (const auto& f : outing.fixes)
        if (detail::usable(f)) kept.push_back(&f);
    std::size_t k = 0;
    for (std::size_t lap = 0; lap < outing.laps.size(); ++lap) {
        const LapSpan& span = outing.laps[lap];
        LapTrace& trace = traces[lap];
        while (k + 1 < kept.size() && kept[k + 1]->fix.timeS <= span.startS)
            ++k;
        if (k + 1 >= kept.size() || kept[k]->fix.timeS > span.startS) continue;
        // The crossing that starts the lap, on the speed curve between the fixes around it.
        const double startD = kept[k]->distanceM + detail::distanceAfter(*kept[k], *kept[k + 1], span.startS);
        trace.distanceM.push_back(0);
        trace.timeS.push_back(0);
        trace.speed.push_back(detail::speedAt(*kept[k], *kept[k + 1], span.startS));
        std::size_t i = k + 1;
        for (; i < kept.size() && kept[i]->fix.timeS < span.endS; ++i) {
            trace.distanceM.push_back(kept[i]->distanceM - startD);
            trace.timeS.push_back(kept[i]->fix.timeS - span.startS);
            trace.speed.push_back(std::max(0.0, kept[i]->fix.speed));
        }
        if (i < kept.size()) {
            const auto& a = *kept[i - 1];
            trace.distanceM.push_back(a.distanceM - startD + detail::distanceAfter(a, *kept[i], span.endS));
            trace.timeS.push_back(span.timeS());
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
    if (i == 0) return trace.timeS.front();
    const double span = ds[i] - ds[i - 1];
    const double f = span > 0 ? (d - ds[i - 1]) / span : 1;
    return trace.timeS[i - 1] + f * (trace.timeS[i] - trace.timeS[i - 1]);
}

std::optional<LapSector> lapSectorAt(const Outing& outing, double timeS) {
    for (const LapSpan& lap : outing.laps) {
        if (timeS < lap.startS || timeS >= lap.endS) continue;
        const auto crossed = std::upper_bound(lap.sectorLinesS.begin(), lap.sectorLinesS.end(), timeS) -
                             lap.sectorLinesS.begin();
        return LapSector{lap.number, static_cast<int>(crossed) + 1};
    }
    return std::nullopt;
}

} // namespace tools
