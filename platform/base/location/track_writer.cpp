#include "platform/base/location/track_writer.h"

#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/named_file.h"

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

constexpr const char* TRACK_TAIL = GPX_TRACK_TAIL;
// Room for some 25 waypoints before the file is rewritten with more.
constexpr std::size_t FIRST_REGION = 4096;
// The smallest filler of the region: a line feed after the last waypoint.
constexpr std::size_t FILLER_MIN = 1;
constexpr std::size_t FILLER_LINE = 80;

// Blank lines: white space between elements, which a reader passes over as it streams, however
// much room the waypoints have (a comment would be one piece of markup a reader must hold).
std::string filler(std::size_t size) {
    std::string out(size, ' ');
    for (std::size_t at = FILLER_LINE - 1; at < size; at += FILLER_LINE)
        out[at] = '\n';
    out.back() = '\n';
    return out;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Exactly the double that was measured, so that a replay gives the same records.
std::string exact(double v) {
    char buf[64];
    // Seventeen significant digits bring a double back bit for bit; 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string placed(const char* element, double lat, double lon) {
    // Nine decimals of a degree are about a tenth of a millimetre on the ground.
    return std::string("<") + element + " lat=\"" + fixed(lat, 9) + "\" lon=\"" + fixed(lon, 9) +
           "\">";
}

// A clock that does not jump when the system time is set, so the pause between flushes holds.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace detail

std::string gpxEscaped(const std::string& text) {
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

std::string gpxTime(std::int64_t ms) {
    // Rounds down before 1970 as well: -1 ms gives second -1 and a fraction of 999, so
    // "23:59:59.999" of the day before, never a negative fraction.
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

namespace detail {

// Whether the file at fd may be replaced by a track: empty, or a GPX document already (a track
// recorded before). Anything else is someone's file that a mistyped --record would destroy.
bool replaceable(int fd) {
    char head[512];
    ssize_t n = -1;
    do {
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    std::string_view text(head, static_cast<std::size_t>(n));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return text.size() < sizeof head;
    text.remove_prefix(first);
    return (text.starts_with("<?xml") || text.starts_with("<gpx")) &&
           text.find("<gpx") != std::string_view::npos;
}

} // namespace detail

common::Result<std::unique_ptr<GpxTrackWriter>> GpxTrackWriter::create(const std::string& path,
                                                                       std::int64_t startMs) {
    // Never through a link, never into a FIFO or a device, and owner-only: a track holds where
    // and when a person drove.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            return common::fail("the track " + shownPath(path) +
                                    " is a symbolic link; refusing to write through it",
                                common::ErrorKind::Invalid);
        return common::failErrno("cannot create the track " + shownPath(path));
    }
    std::unique_ptr<GpxTrackWriter> w(new GpxTrackWriter(path, fd));
    struct stat st {};
    if (::fstat(fd, &st) != 0) return common::failErrno("cannot create the track " + path);
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !detail::replaceable(fd)) {
        // Left as it was: the writer must not end it as a track of its own.
        w->_fd = -1;
        ::close(fd);
        const char* why = !S_ISREG(st.st_mode) ? "is not a regular file"
                          : st.st_nlink != 1   ? "has other names (hard links)"
                                               : "is there and is no GPX track";
        return common::fail("the track " + shownPath(path) + " " + why + "; refusing to replace it",
                            common::ErrorKind::Invalid);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0 ||
        ::fchmod(fd, 0600) != 0)
        return common::failErrno("cannot create the track " + shownPath(path));
    // Until the writer ends in order, the next start checks the whole file.
    const int marker =
        ::open(openMarker(path).c_str(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (marker < 0) return common::failErrno("cannot create " + shownPath(openMarker(path)));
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
        // A write may take part of the bytes, so the loop goes on from done; an interrupted call
        // is simply repeated.
        if (n <= 0) return common::failErrno("cannot write the track " + _path);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

void GpxTrackWriter::syncNowAndThen() {
    const std::int64_t now = detail::steadyMs();
    // Flushing at most once a second spares the disk at high fix rates. No timer stands behind
    // this: bytes written since the last flush wait for the next point or waypoint, or for the
    // destructor.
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
                       gpxTime(w.timeMs) + "</time><name>" + gpxEscaped(w.name) + "</name>";
    if (!w.description.empty()) text += "<desc>" + gpxEscaped(w.description) + "</desc>";
    text += "<type>" + gpxEscaped(w.type) + "</type></wpt>\n";
    const std::size_t used = _waypoints.size() + text.size();
    if (used + detail::FILLER_MIN > _region) {
        _waypoints += text;
        return rewriteWithRoom(2 * (used + detail::FILLER_MIN));
    }
    // In place: the new waypoint in one small write over the filler's blanks.
    const auto at = static_cast<std::int64_t>(_head.size() + _waypoints.size());
    if (auto s = writeAt(at, text); !s) return s;
    _waypoints += text;
    syncNowAndThen();
    return {};
}

// A region that is full: the whole document again, with twice the room, written beside the
// file and renamed over it, so a kill sees the old file or the new one. The points are copied
// a piece at a time: a long outing is never held in memory.
common::Status GpxTrackWriter::rewriteWithRoom(std::size_t room) {
    const auto oldRegionEnd = static_cast<std::int64_t>(_head.size() + _region);
    const std::int64_t trackSize = _tailAt - oldRegionEnd;
    int readError = 0;
    const auto produce = [&](const ByteSink& sink) {
        if (!sink(_head) || !sink(_waypoints) || !sink(detail::filler(room - _waypoints.size())))
            return false;
        std::string piece(64 * 1024, '\0');
        for (std::int64_t done = 0; done < trackSize;) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(trackSize - done, std::int64_t(piece.size())));
            const ssize_t n =
                ::pread(_fd, piece.data(), want, static_cast<off_t>(oldRegionEnd + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                readError = n < 0 ? errno : EIO;
                return false;
            }
            if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(n)))) return false;
            done += n;
        }
        return sink(detail::TRACK_TAIL);
    };
    if (auto error = writeFileAtomicallyFrom(_path, produce, 0600)) {
        if (readError) return common::failErrno("cannot read the track " + _path, readError);
        return common::fail("cannot write the track: " + *error);
    }
    const int fd = ::open(_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return common::failErrno("cannot open the track " + _path);
    ::close(_fd);
    _fd = fd;
    _region = room;
    _tailAt = static_cast<std::int64_t>(_head.size() + _region) + trackSize;
    _lastSyncMs = detail::steadyMs();
    return {};
}

} // namespace platform
