#include "platform/base/location/track.h"

#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/nmea_reader.h"
#include "platform/base/location/track_store.h"
#include "platform/base/log.h"
#include "platform/base/storage/named_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace platform {

namespace detail {

std::optional<double> number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    // from_chars refuses a leading plus, so it is taken off here.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "12.5" passes, "12.5x" does not.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> digits(std::string_view s) {
    // Nine digits reach 999,999,999 at most, which fits an int, so the loop below cannot overflow.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 2000-03-01 era is 5 and doe
    // is 0, so the result is 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void LineNotes::note(const std::string& line) {
    if (++_count <= SHOWN) log(line);
}

void LineNotes::finish() {
    if (_count > SHOWN)
        log("Replay: " + std::to_string(_count - SHOWN) + " more lines skipped or adjusted (" +
            std::to_string(_count) + " in all)");
    _count = 0;
}

} // namespace detail

// The points of a stream made without a TrackPoints, every value as read: 48 bytes a point
// until they become the Track.
class TrackStream::Own final : public detail::PackedPoints<double> {
public:
    Track take() {
        Track out;
        out.reserve(_points.size()); // no room to spare: a long track is held whole
        for (std::size_t i = 0; i < _points.size(); ++i)
            out.push_back(at(i));
        _points = {};
        return out;
    }
};

TrackStream::TrackStream(MakeReader make, TrackPoints* out)
    : _own(out ? nullptr : std::make_unique<Own>()), _reader(make(out ? *out : *_own)) {}

TrackStream::~TrackStream() = default;

Track TrackStream::finish() {
    _reader->finish();
    return _own ? _own->take() : Track();
}

namespace detail {

// Reads path in pieces into out, or without out into the Track returned.
common::Result<Track> readTrack(const std::string& path, TrackPoints* out) {
    // Read in pieces, so a file of any size costs no more memory than its points.
    auto file = openNamedFile(path, TRACK_FILE_LIMIT, "the track");
    if (!file) return file.failure();
    constexpr std::size_t PIECE = 64 * 1024;
    std::string piece(PIECE, '\0');
    // The first character that is not blank tells the reader; blanks before it wait for it.
    std::string head;
    std::unique_ptr<TrackStream> stream;
    auto decide = [&](bool isGpx) {
        if (isGpx)
            stream = out ? std::make_unique<GpxStream>(*out) : std::make_unique<GpxStream>();
        else
            stream = out ? std::make_unique<NmeaStream>(*out) : std::make_unique<NmeaStream>();
        stream->feed(head);
        head = std::string();
    };
    for (;;) {
        const ssize_t n = ::read(file->get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return common::failErrno("cannot read the track " + shownPath(path));
        if (n == 0) break;
        const std::string_view text(piece.data(), static_cast<std::size_t>(n));
        if (stream) {
            stream->feed(text);
            continue;
        }
        head.append(text);
        const auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        if (first != std::string::npos)
            decide(head[first] == '<');
        else if (head.size() >= (std::size_t(1) << 20))
            decide(false); // no track starts with a megabyte of blanks; lines hold no memory
    }
    if (!stream) decide(false);
    Track track = stream->finish();
    if (out ? out->size() == 0 : track.empty())
        return common::fail("no fix with a speed in " + shownPath(path),
                            common::ErrorKind::Invalid);
    return track;
}

} // namespace detail

std::optional<Track> loadTrack(const std::string& path) {
    auto track = readTrackFile(path);
    if (!track) {
        log("Replay: " + track.error());
        return std::nullopt;
    }
    return std::move(*track);
}

common::Result<Track> readTrackFile(const std::string& path) {
    return detail::readTrack(path, nullptr);
}

common::Status readTrackFile(const std::string& path, TrackPoints& points) {
    auto read = detail::readTrack(path, &points);
    if (!read) return read.failure();
    return {};
}

} // namespace platform
