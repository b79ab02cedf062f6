#include "tools/velmora-track/outing.h"

#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/nmea_reader.h"
#include "platform/base/storage/named_file.h"
#include "timing/circuit_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace velmora_track {

namespace detail {

// Whether text holds anything of a track: a GPX document, or one NMEA sentence whose checksum
// holds. A file with neither is no track at all, which is the user's mistake, not an outing
// without a fix.
bool looksLikeTrack(std::string_view head, bool gpx) {
    if (gpx) return head.find("<gpx") != std::string_view::npos;
    for (std::size_t at = head.find('$'); at != std::string_view::npos;
         at = head.find('$', at + 1)) {
        const auto end = head.find_first_of("\r\n", at);
        const std::string_view line =
            head.substr(at, end == std::string_view::npos ? end : end - at);
        if (line.size() >= 7 && line.size() <= platform::NMEA_LINE_LIMIT &&
            platform::nmeaChecksumOk(line) && line.find('*') != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace detail

std::variant<Outing, OutingFailure> readOuting(const std::string& path,
                                               const std::optional<std::string>& circuitFile,
                                               const std::vector<std::string>& circuitDirs) {
    // As the app opens a track it is given: never waiting on a FIFO, never reading a device.
    auto opened = platform::openNamedFile(path, platform::TRACK_FILE_LIMIT, "the track");
    if (!opened) {
        if (opened.kind() == common::ErrorKind::Invalid)
            return OutingFailure{OutingError::BadInput, path + ": not a track file"};
        return OutingFailure{OutingError::BadInput, opened.error()};
    }
    const int fd = ::dup(opened->get());
    if (fd < 0) return OutingFailure{OutingError::BadInput, path + ": " + std::strerror(errno)};
    // Read in pieces as the replay does; the first character that is not blank picks the reader.
    constexpr std::size_t PIECE = 64 * 1024;
    std::string piece(PIECE, '\0');
    std::string head;
    std::unique_ptr<platform::TrackStream> stream;
    bool gpx = false, trackSeen = false, failed = false;
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            err = errno;
        }
        if (n <= 0) break;
        const std::string_view text(piece.data(), static_cast<std::size_t>(n));
        if (!trackSeen) {
            head.append(text);
            if (!stream) {
                const auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
                if (first == std::string::npos) continue;
                gpx = head[first] == '<';
                if (gpx)
                    stream = std::make_unique<platform::GpxStream>();
                else
                    stream = std::make_unique<platform::NmeaStream>();
                stream->feed(head);
            } else {
                stream->feed(text);
            }
            trackSeen = detail::looksLikeTrack(head, gpx);
            // What the look needs is at the start; beyond a megabyte without it there is none.
            if (!trackSeen && head.size() > (std::size_t(1) << 20)) break;
            if (trackSeen) head = std::string();
            continue;
        }
        stream->feed(text);
    }
    ::close(fd);
    if (failed) return OutingFailure{OutingError::BadInput, path + ": " + std::strerror(err)};
    if (!trackSeen || !stream)
        return OutingFailure{OutingError::BadInput, path + ": not an NMEA or GPX track"};
    Outing outing;
    outing.path = path;
    for (const platform::TrackPoint& p : stream->finish())
        outing.fixes.push_back(timing::fromTrackPoint(p));
    if (outing.fixes.empty())
        return OutingFailure{OutingError::NoFix, path + ": the track holds no fix"};
    if (circuitFile) {
        auto circuit = timing::readCircuitFile(*circuitFile);
        if (!circuit) return OutingFailure{OutingError::BadInput, circuit.error()};
        outing.circuit = std::move(*circuit);
        outing.circuitPath = *circuitFile;
        return outing;
    }
    const auto first = std::find_if(outing.fixes.begin(), outing.fixes.end(),
                                    [](const timing::Fix& f) { return f.placed(); });
    if (first == outing.fixes.end()) return outing;
    auto found = timing::searchCircuits(circuitDirs, *first);
    outing.circuit = std::move(found.circuit);
    outing.circuitPath = std::move(found.path);
    outing.problems = std::move(found.problems);
    return outing;
}

} // namespace velmora_track
