/*
 * Builds an outing's fixes into one string, as CSV or as a GPX track. The CSV has a row for every
 * fix, with the reason in the last column where one was left out for accuracy or a jump; the GPX
 * has just the kept fixes that have a place and a time. Both go through the same helpers, in which
 * a time or fixed-decimal number that isn't finite becomes empty text.
 */
#include "tools/velmora-track/export.h"

#include "platform/base/location/track_writer.h"

#include <cmath>
#include <cstdio>

namespace velmora_track {

namespace detail {

constexpr double KMH_PER_MS = 3.6;

void appendFixed(std::string& out, double v, int decimals) {
    if (!std::isfinite(v)) return;
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // snprintf returns the length it needed, so a number too long for the buffer is left out whole
    // rather than written cut short.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf)
        out.append(buf, static_cast<std::size_t>(n));
}

// Exactly the double that was read, so a track written out reads back the same.
void appendExact(std::string& out, double v) {
    // Seventeen significant digits tell any two doubles apart. Unlike appendFixed this doesn't
    // filter NaN, so the caller asks hasSpeed first.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.17g", v);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf)
        out.append(buf, static_cast<std::size_t>(n));
}

std::string timeText(double timeS) {
    return std::isfinite(timeS) ? platform::gpxTime(std::llround(timeS * 1000)) : std::string();
}

} // namespace detail

std::string outingCsv(const TimedOuting& outing) {
    std::string out = CSV_HEADER;
    out += '\n';
    out.reserve(outing.fixes.size() * 96);
    for (const timing::SummarizedFix& s : outing.fixes) {
        const timing::Fix& f = s.fix;
        out += detail::timeText(f.timeS);
        out += ',';
        detail::appendFixed(out, f.latitude, 9);
        out += ',';
        detail::appendFixed(out, f.longitude, 9);
        out += ',';
        detail::appendFixed(out, f.speed * detail::KMH_PER_MS, 4);
        out += ',';
        detail::appendFixed(out, f.speedError * detail::KMH_PER_MS, 4);
        out += ',';
        // Lap and sector are two columns: without a match the else branch still writes the comma
        // between them, so later columns stay in place.
        if (const auto at =
                std::isfinite(f.timeS) ? lapSectorAt(outing.laps, f.timeS) : std::nullopt) {
            out += std::to_string(at->lap) + ',' + std::to_string(at->sector);
        } else {
            out += ',';
        }
        out += ',';
        detail::appendFixed(out, s.distanceM, 3);
        out += ',';
        if (s.exclusion == timing::Exclusion::accuracy) out += "accuracy";
        if (s.exclusion == timing::Exclusion::jump) out += "jump";
        out += '\n';
    }
    return out;
}

std::string outingGpx(const TimedOuting& outing) {
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is
    // the name.
    const std::string name = outing.path.substr(outing.path.find_last_of('/') + 1);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"Velmora\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                      "xmlns:velmora=\"https://velmora.example/xmlns/track/1\">\n"
                      "<trk><name>" +
                      platform::gpxEscaped(name) + "</name><trkseg>\n";
    out.reserve(out.size() + outing.fixes.size() * 160);
    for (const timing::SummarizedFix& s : outing.fixes) {
        const timing::Fix& f = s.fix;
        // Skipped fixes don't split the track: the points on either side of them follow each other
        // in the one segment.
        if (!s.kept() || !f.placed() || !std::isfinite(f.timeS)) continue;
        out += "<trkpt lat=\"";
        detail::appendFixed(out, f.latitude, 9);
        out += "\" lon=\"";
        detail::appendFixed(out, f.longitude, 9);
        out += "\">";
        // GPX fixes the order of a point's children: ele, then time, then extensions.
        if (f.hasAltitude()) {
            out += "<ele>";
            detail::appendFixed(out, f.altitude, 2);
            out += "</ele>";
        }
        out += "<time>" + detail::timeText(f.timeS) + "</time>";
        // The extensions element is opened just when it will hold something; speeds stay in m/s
        // here, while the CSV has km/h.
        if (f.hasSpeed() || f.hasSpeedError()) {
            out += "<extensions>";
            if (f.hasSpeed()) {
                out += "<velmora:speed>";
                detail::appendExact(out, f.speed);
                out += "</velmora:speed>";
            }
            if (f.hasSpeedError()) {
                out += "<velmora:speedError>";
                detail::appendFixed(out, f.speedError, 3);
                out += "</velmora:speedError>";
            }
            out += "</extensions>";
        }
        out += "</trkpt>\n";
    }
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

} // namespace velmora_track
