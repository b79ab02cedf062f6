/*
 * Makes a cut GPX track whole again in place, finding its parts by searching for tags at known
 * places instead of parsing it. completeTrackFile() locates the waypoints' region, the start of
 * the segment and the last whole point, blanks a torn waypoint, then writes the document's tail
 * after that point. The marker beside the track is removed last, so a repair that fails halfway is
 * taken up again by the next call. TrackFile does the reads, searches and writes in pieces at
 * given offsets, so a long track is not held in memory.
 */
#include "platform/base/location/track_repair.h"

#include "platform/base/storage/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

namespace detail {

constexpr std::size_t REPAIR_PIECE = 64 * 1024;

// Owns the descriptor and closes it with the object; open() must succeed before any other access.
// Reads and writes name their offset, so a search and a write do not disturb each other's
// position.
class TrackFile {
public:
    explicit TrackFile(std::string path) : _path(std::move(path)) {}
    ~TrackFile() {
        if (_fd >= 0) ::close(_fd);
    }
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    common::Status open() {
        // A symbolic link as the last part of the path is refused, and O_NONBLOCK keeps the open
        // from waiting on something that is no regular file. The type is then asked of the
        // descriptor, so it is that of the file really opened.
        _fd = ::open(_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (_fd < 0) return common::failErrno("cannot read the track " + shownPath(_path));
        struct stat st {};
        if (::fstat(_fd, &st) != 0)
            return common::failErrno("cannot read the track " + shownPath(_path));
        if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > TRACK_FILE_LIMIT)
            return common::fail("the track " + shownPath(_path) + " is no track file",
                                common::ErrorKind::Invalid);
        // Taken once and not updated by writes: blank() keeps the length, and endAt(), which
        // changes it, comes last in completeTrackFile().
        _size = st.st_size;
        return {};
    }

    std::int64_t size() const { return _size; }

    // Bytes [from, from + n) of the file, fewer at its end.
    common::Result<std::string> read(std::int64_t from, std::size_t n) const {
        std::string out(n, '\0');
        std::size_t done = 0;
        // pread may give less than asked, so it is repeated until n bytes are there or the file
        // ends.
        while (done < n) {
            const ssize_t got =
                ::pread(_fd, out.data() + done, n - done, static_cast<off_t>(from) + off_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return common::failErrno("cannot read the track " + shownPath(_path));
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        out.resize(done);
        return out;
    }

    // The first place of needle in [from, to), read forward in pieces.
    common::Result<std::optional<std::int64_t>>
    findForward(std::string_view needle, std::int64_t from, std::int64_t to) const {
        for (std::int64_t at = from; at < to;) {
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(to - at, std::int64_t(REPAIR_PIECE + needle.size())));
            auto piece = read(at, n);
            if (!piece) return piece.failure();
            if (auto hit = piece->find(needle); hit != std::string::npos)
                return std::optional<std::int64_t>(at + std::int64_t(hit));
            // A short piece means the file's end; a range no longer than the needle has just been
            // searched whole, and going on with a shorter one would wrap the step below.
            if (piece->size() < n || n <= needle.size()) break;
            // Pieces overlap by one byte less than the needle, so one that straddles a border is
            // found whole. For "<trk>" a full piece has 65541 bytes and the step is 65537: the
            // last 4 are read again.
            at += std::int64_t(n - needle.size() + 1);
        }
        return std::optional<std::int64_t>();
    }

    // The last place of needle in [from, to), read backward in pieces.
    common::Result<std::optional<std::int64_t>>
    findBackward(std::string_view needle, std::int64_t from, std::int64_t to) const {
        for (std::int64_t end = to; end - from >= std::int64_t(needle.size());) {
            const std::int64_t start =
                std::max<std::int64_t>(from, end - std::int64_t(REPAIR_PIECE + needle.size()));
            auto piece = read(start, static_cast<std::size_t>(end - start));
            if (!piece) return piece.failure();
            if (auto hit = piece->rfind(needle); hit != std::string::npos)
                return std::optional<std::int64_t>(start + std::int64_t(hit));
            if (start == from) break;
            // The same overlap going backward: for "</trkpt>" the next piece ends 7 bytes after
            // this one's start.
            end = start + std::int64_t(needle.size()) - 1;
        }
        return std::optional<std::int64_t>();
    }

    // Whether [from, to) holds only blanks, or one whole comment after blanks (the filler of
    // tracks written before the filler was blank).
    common::Result<bool> isFiller(std::int64_t from, std::int64_t to) const {
        // An empty range counts as filler. Inside the comment only blanks are accepted; other
        // text, a second comment or one left unclosed gives false.
        bool inComment = false, closed = false;
        for (std::int64_t at = from; at < to; at += std::int64_t(REPAIR_PIECE)) {
            auto piece =
                read(at, static_cast<std::size_t>(std::min<std::int64_t>(to - at, REPAIR_PIECE)));
            if (!piece) return piece.failure();
            for (std::size_t i = 0; i < piece->size(); ++i) {
                const char c = (*piece)[i];
                if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
                if (!inComment && !closed && piece->compare(i, 4, "<!--") == 0) {
                    inComment = true;
                    // Together with the loop's own step this passes the four characters of the
                    // opening mark.
                    i += 3;
                } else if (inComment && piece->compare(i, 3, "-->") == 0) {
                    inComment = false;
                    closed = true;
                    i += 2;
                } else {
                    return false;
                }
            }
        }
        return !inComment;
    }

    common::Status write(std::int64_t at, std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(_fd, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(at) + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return common::failErrno("cannot complete the track " + shownPath(_path));
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    // Blanks over [from, to), a piece at a time.
    common::Status blank(std::int64_t from, std::int64_t to) {
        // Overwriting keeps the length, so the track behind the region stays at its offset and
        // need not be moved.
        const std::string spaces(REPAIR_PIECE, ' ');
        for (std::int64_t at = from; at < to; at += std::int64_t(REPAIR_PIECE)) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(to - at, REPAIR_PIECE));
            if (auto s = write(at, std::string_view(spaces).substr(0, n)); !s) return s;
        }
        // The last byte becomes a line feed, so "<trk>" still starts a line.
        if (to > from)
            if (auto s = write(to - 1, "\n"); !s) return s;
        return {};
    }

    // Ends the document at the offset at: the tail goes over what stood there, the file is cut
    // behind it, and fsync puts it on disk before the caller removes the marker.
    common::Status endAt(std::int64_t at) {
        const std::string tail = std::string("\n") + GPX_TRACK_TAIL;
        if (auto s = write(at, tail); !s) return s;
        if (::ftruncate(_fd, static_cast<off_t>(at) + off_t(tail.size())) != 0 || ::fsync(_fd) != 0)
            return common::failErrno("cannot complete the track " + shownPath(_path));
        return {};
    }

    const std::string& path() const { return _path; }

private:
    std::string _path;
    int _fd = -1;
    std::int64_t _size = 0;
};

// The Invalid kind is what makes completeCutTracks() move the file aside.
common::Error noTrack(const std::string& path, const char* why) {
    return common::fail("the track " + shownPath(path) + " " + why, common::ErrorKind::Invalid);
}

// Whether the file ends with the document's end; only its last bytes are read.
common::Result<bool> endsWhole(const TrackFile& file) {
    auto last = file.read(std::max<std::int64_t>(0, file.size() - 64), 64);
    if (!last) return last.failure();
    const auto end = last->find_last_not_of(" \t\r\n");
    // end is the place of the last character that is not blank, so the six characters of the tag
    // start at end - 5; a smaller end leaves no room for them.
    return end != std::string::npos && end >= 5 && last->compare(end - 5, 6, "</gpx>") == 0;
}

} // namespace detail

std::string openMarker(const std::string& path) {
    return path + ".open";
}

common::Result<bool> completeTrackFile(const std::string& path) {
    const std::string marker = openMarker(path);
    detail::TrackFile file(path);
    if (auto opened = file.open(); !opened) return opened.failure();
    // With a marker a proper ending is not enough, since a waypoint in front of the track may
    // still be torn. Without one, the ending alone decides whether the rest is looked at.
    const bool open = ::access(marker.c_str(), F_OK) == 0;
    if (!open) {
        auto whole = detail::endsWhole(file);
        if (!whole) return whole.failure();
        if (*whole) return false;
    }
    // The head is the writer's few lines; the waypoints' region runs from its end to the track.
    auto head = file.read(0, 4096);
    if (!head) return head.failure();
    const auto metadataEnd = head->find("</metadata>\n");
    // A waypoint's texts are escaped: "<trk>" is where the region ends.
    auto trk = file.findForward(
        "<trk>", metadataEnd == std::string::npos ? 0 : std::int64_t(metadataEnd), file.size());
    if (!trk) return trk.failure();
    if (!*trk) return detail::noTrack(path, "was cut before its first point");
    // 12 is the length of "</metadata>" with its line feed. Without metadata the region is empty
    // and there is nothing to blank.
    const std::int64_t regionAt =
        metadataEnd == std::string::npos ? **trk : std::int64_t(metadataEnd + 12);
    auto seg = file.findForward("<trkseg>", **trk, std::min(file.size(), **trk + 4096));
    if (!seg) return seg.failure();
    if (!*seg) return detail::noTrack(path, "was cut before its first point");
    const std::int64_t segEnd = **seg + 8;
    // A kill can cut a write only where it crosses a page, so at most the last point or the
    // last waypoint is cut: the points end after the last whole one, near the file's end.
    const std::int64_t reachFrom = std::max(segEnd, file.size() - std::int64_t(CUT_REACH));
    auto lastPoint = file.findBackward("</trkpt>", reachFrom, file.size());
    if (!lastPoint) return lastPoint.failure();
    // keep is where the kept bytes end. If the file stops within "<trkpt lat=", that is right
    // after the "</trkpt>" before it, and the torn point is overwritten by the tail.
    std::int64_t keep = segEnd;
    if (*lastPoint) {
        keep = **lastPoint + 8;
    } else if (reachFrom > segEnd) {
        // The search did not reach back to the segment's start, so whole points may lie further
        // ahead; the file is refused rather than cut there. When it did reach it, the segment is
        // left empty.
        return detail::noTrack(path, "ends in more than a cut point: no track of ours");
    }
    bool changed = false;
    // A waypoint torn by the cut: blanks over it, up to the track.
    auto lastWaypoint = file.findBackward("</wpt>\n", regionAt, **trk);
    if (!lastWaypoint) return lastWaypoint.failure();
    // Seven characters, "</wpt>" and its line feed, so the filler starts on a new line; with no
    // whole waypoint the entire region is tested.
    const std::int64_t fillerAt = *lastWaypoint ? **lastWaypoint + 7 : regionAt;
    auto filler = file.isFiller(fillerAt, **trk);
    if (!filler) return filler.failure();
    if (!*filler) {
        if (auto s = file.blank(fillerAt, **trk); !s) return s.failure();
        changed = true;
    }
    auto rest = file.read(
        keep, static_cast<std::size_t>(std::min<std::int64_t>(file.size() - keep, CUT_REACH)));
    if (!rest) return rest.failure();
    // Exactly the tail after the last whole point means the ending is right and is not written
    // again.
    if (*rest != std::string("\n") + GPX_TRACK_TAIL) {
        if (auto s = file.endAt(keep); !s) return s.failure();
        changed = true;
    }
    ::unlink(marker.c_str());
    // False also when only a leftover marker had to go, so completeCutTracks() logs nothing for
    // it.
    return changed;
}

} // namespace platform
