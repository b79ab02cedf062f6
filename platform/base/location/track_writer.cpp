#include "platform/base/location/track_writer.h"

#include "platform/base/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform {

namespace detail {

constexpr const char* TRACK_TAIL = "</trkseg></trk>\n</gpx>\n";
// Room for some 25 waypoints before the file is rewritten with more.
constexpr std::size_t FIRST_REGION = 4096;
// The smallest filler of the region: an empty comment and a line feed.
constexpr std::size_t FILLER_MIN = 8;

std::string filler(std::size_t size) {
    return "<!--" + std::string(size - FILLER_MIN, ' ') + "-->\n";
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Exactly the double that was measured, so that a replay gives the same records.
std::string exact(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\'')
            out += "&apos;";
        else
            out += c;
    }
    return out;
}

std::string placed(const char* element, double lat, double lon) {
    return std::string("<") + element + " lat=\"" + fixed(lat, 9) + "\" lon=\"" + fixed(lon, 9) +
           "\">";
}

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace detail

std::string gpxTime(std::int64_t ms) {
    const std::int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const auto t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    if (const auto frac = ms - secs * 1000) {
        std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac));
        out += buf;
    }
    return out + "Z";
}

GpxTrackWriter::GpxTrackWriter(std::string path, int fd) : _path(std::move(path)), _fd(fd) {}

GpxTrackWriter::~GpxTrackWriter() {
    if (_fd >= 0) {
        (void)::fdatasync(_fd);
        ::close(_fd);
        // Ended in order: nothing for the next start to mend.
        ::unlink(openMarker(_path).c_str());
    }
}

common::Result<std::unique_ptr<GpxTrackWriter>> GpxTrackWriter::create(const std::string& path,
                                                                       std::int64_t startMs) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return common::failErrno("cannot create the track " + path);
    std::unique_ptr<GpxTrackWriter> w(new GpxTrackWriter(path, fd));
    // Until the writer ends in order, the next start checks the whole file.
    const int marker =
        ::open(openMarker(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (marker < 0) return common::failErrno("cannot create " + openMarker(path));
    ::close(marker);
    w->_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"Velmora\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\" "
               "xmlns:velmora=\"https://velmora.example/xmlns/track/1\">\n"
               "<metadata><time>" +
               gpxTime(startMs) + "</time></metadata>\n";
    w->_region = detail::FIRST_REGION;
    const std::string trk = "<trk><name>Outing of " + gpxTime(startMs) + "</name><trkseg>\n";
    const std::string doc = w->_head + detail::filler(w->_region) + trk + detail::TRACK_TAIL;
    w->_tailAt = static_cast<std::int64_t>(w->_head.size() + w->_region + trk.size());
    if (auto s = w->writeAt(0, doc); !s) return s.failure();
    if (::fdatasync(fd) != 0) return common::failErrno("cannot flush the track " + path);
    w->_lastSyncMs = detail::steadyMs();
    return w;
}

common::Status GpxTrackWriter::writeAt(std::int64_t offset, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return common::failErrno("cannot write the track " + _path);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

void GpxTrackWriter::syncNowAndThen() {
    const std::int64_t now = detail::steadyMs();
    if (now - _lastSyncMs < 1000) return;
    _lastSyncMs = now;
    (void)::fdatasync(_fd);
}

common::Status GpxTrackWriter::addPoint(std::int64_t timeMs, double speed, const FixDetails& fix) {
    if (!fix.latitude || !fix.longitude)
        return common::fail("a track point needs a position", common::ErrorKind::Invalid);
    std::string p = detail::placed("trkpt", *fix.latitude, *fix.longitude);
    if (fix.altitude && std::isfinite(*fix.altitude))
        p += "<ele>" + detail::fixed(*fix.altitude, 2) + "</ele>";
    p += "<time>" + gpxTime(timeMs) + "</time>";
    if (fix.mode) p += *fix.mode >= 3 ? "<fix>3d</fix>" : "<fix>2d</fix>";
    if (fix.satellites && *fix.satellites >= 0)
        p += "<sat>" + std::to_string(*fix.satellites) + "</sat>";
    if (fix.hdop && std::isfinite(*fix.hdop) && *fix.hdop >= 0)
        p += "<hdop>" + detail::fixed(*fix.hdop, 2) + "</hdop>";
    p += "<extensions><velmora:speed>" + detail::exact(speed) + "</velmora:speed>";
    if (fix.horizontalError && std::isfinite(*fix.horizontalError))
        p += "<velmora:horizontalError>" + detail::fixed(*fix.horizontalError, 2) +
             "</velmora:horizontalError>";
    if (fix.speedError && std::isfinite(*fix.speedError))
        p += "<velmora:speedError>" + detail::fixed(*fix.speedError, 3) + "</velmora:speedError>";
    p += "</extensions></trkpt>\n";
    // The point and the closing tags in one write where the tags stood: the file ends whole.
    if (auto s = writeAt(_tailAt, p + detail::TRACK_TAIL); !s) {
        // A full disk may have taken part of it: the tags go back after the last whole point.
        (void)writeAt(_tailAt, detail::TRACK_TAIL);
        // The write's own error is the one to report; a failed cut leaves the tags whole.
        if (::ftruncate(_fd, static_cast<off_t>(
                                 _tailAt + std::int64_t(std::strlen(detail::TRACK_TAIL)))) != 0) {
        }
        return s;
    }
    _tailAt += static_cast<std::int64_t>(p.size());
    ++_points;
    syncNowAndThen();
    return {};
}

common::Status GpxTrackWriter::addWaypoint(const TrackWaypoint& w) {
    std::string text = detail::placed("wpt", w.latitude, w.longitude) + "<time>" +
                       gpxTime(w.timeMs) + "</time><name>" + detail::escaped(w.name) + "</name>";
    if (!w.description.empty()) text += "<desc>" + detail::escaped(w.description) + "</desc>";
    text += "<type>" + detail::escaped(w.type) + "</type></wpt>\n";
    const std::size_t used = _waypoints.size() + text.size();
    if (used + detail::FILLER_MIN > _region) {
        _waypoints += text;
        return rewriteWithRoom(2 * (used + detail::FILLER_MIN));
    }
    // In place: the new waypoint and the opening of the filler, in one small write over the
    // old opening; the filler's spaces and its end are there already.
    const auto at = static_cast<std::int64_t>(_head.size() + _waypoints.size());
    if (auto s = writeAt(at, text + "<!--"); !s) return s;
    _waypoints += text;
    syncNowAndThen();
    return {};
}

// A region that is full: the whole document again, with twice the room, written beside the
// file and renamed over it, so a kill sees the old file or the new one.
common::Status GpxTrackWriter::rewriteWithRoom(std::size_t room) {
    const auto oldRegionEnd = static_cast<std::int64_t>(_head.size() + _region);
    std::string track(static_cast<std::size_t>(_tailAt - oldRegionEnd), '\0');
    std::size_t done = 0;
    while (done < track.size()) {
        const ssize_t n = ::pread(_fd, track.data() + done, track.size() - done,
                                  static_cast<off_t>(oldRegionEnd + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return common::failErrno("cannot read the track " + _path);
        done += static_cast<std::size_t>(n);
    }
    const std::string doc =
        _head + _waypoints + detail::filler(room - _waypoints.size()) + track + detail::TRACK_TAIL;
    if (auto error = writeFileAtomically(_path, doc, 0644))
        return common::fail("cannot write the track: " + *error);
    const int fd = ::open(_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return common::failErrno("cannot open the track " + _path);
    ::close(_fd);
    _fd = fd;
    _region = room;
    _tailAt = static_cast<std::int64_t>(_head.size() + _region + track.size());
    _lastSyncMs = detail::steadyMs();
    return {};
}

namespace detail {

// Whether the file ends with the document's end; only its last bytes are read.
common::Result<bool> endsWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return common::failErrno("cannot read the track " + path);
    struct stat st {};
    std::string last(64, '\0');
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0) {
        const off_t from = std::max<off_t>(0, st.st_size - off_t(last.size()));
        n = ::pread(fd, last.data(), last.size(), from);
    }
    const int err = errno;
    ::close(fd);
    if (n < 0) return common::failErrno("cannot read the track " + path, err);
    last.resize(static_cast<std::size_t>(n));
    const auto end = last.find_last_not_of(" \t\r\n");
    return end != std::string::npos && end >= 5 && last.compare(end - 5, 6, "</gpx>") == 0;
}

} // namespace detail

std::string openMarker(const std::string& path) {
    return path + ".open";
}

common::Result<bool> completeTrackFile(const std::string& path) {
    const std::string marker = openMarker(path);
    const bool open = ::access(marker.c_str(), F_OK) == 0;
    if (!open) {
        auto whole = detail::endsWhole(path);
        if (!whole) return whole.failure();
        if (*whole) return false;
    }
    std::string why;
    auto text = readWholeFile(path, &why);
    if (!text)
        return common::fail("cannot read the track " + path + (why.empty() ? "" : ": " + why));
    // A kill can cut a write only where it crosses a page, so at most the last point or the
    // last waypoint is cut: the document is built again from the whole ones.
    const std::string metadataEnd = "</metadata>\n";
    const auto head = text->find(metadataEnd);
    const auto trk = text->find("<trk>", head == std::string::npos ? 0 : head);
    if (trk == std::string::npos)
        return common::fail("the track " + path + " was cut before its first point",
                            common::ErrorKind::Invalid);
    const std::size_t regionAt = head == std::string::npos ? trk : head + metadataEnd.size();
    const std::string region = text->substr(regionAt, trk - regionAt);
    const auto lastWaypoint = region.rfind("</wpt>\n");
    const std::string waypoints =
        lastWaypoint == std::string::npos ? "" : region.substr(0, lastWaypoint + 7);
    std::size_t keep = text->rfind("</trkpt>");
    if (keep != std::string::npos && keep > trk) {
        keep += 8;
    } else if ((keep = text->find("<trkseg>", trk)) != std::string::npos) {
        keep += 8;
    } else {
        return common::fail("the track " + path + " was cut before its first point",
                            common::ErrorKind::Invalid);
    }
    const std::string mended = text->substr(0, regionAt) + waypoints +
                               text->substr(trk, keep - trk) + "\n" + detail::TRACK_TAIL;
    const bool changed = mended != *text;
    if (changed) {
        if (auto error = writeFileAtomically(path, mended, 0644))
            return common::fail("cannot complete the track: " + *error);
    }
    ::unlink(marker.c_str());
    return changed;
}

} // namespace platform
