// A recorded track for replay: one point per fix, the track's own time and the speed over
// ground. loadTrack reads a file in pieces and picks the reader by content: NMEA sentences
// (nmea_reader.h) or a GPX document ('<' first, gpx_reader.h); both are a TrackStream, which
// hands each point to a TrackPoints: a Track here, or the replay's compact store straight away
// (track_store.h), so a long track is held once while it loads.
//
//   auto track = platform::loadTrack("lap.nmea");
//   if (track) platform::ReplayLocationSource replay(loop, *track);
#pragma once

#include "common/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct TrackPoint {
    std::int64_t timeMs = 0; // the track's own clock (milliseconds; only differences count)
    double speed = 0;        // metres per second
    std::optional<double> latitude{}, longitude{}; // degrees, where the track gives them
    std::optional<double> altitude{};   // metres above mean sea level, where the track gives it
    std::optional<double> speedError{}; // metres per second, the receiver's estimate, where given
};

using Track = std::vector<TrackPoint>;

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

// Where a reader puts its points, in their order, starting empty. The GPX reader, which judges
// a speed by the points around it, keeps what it reads here (a speed it lacks as NaN) and then
// rewrites it in place, so no second copy of the track is made.
class TrackPoints {
public:
    virtual ~TrackPoints() = default;
    virtual std::size_t size() const = 0;
    virtual void push(const TrackPoint& point) = 0;
    virtual TrackPoint at(std::size_t i) const = 0;
    virtual void set(std::size_t i, const TrackPoint& point) = 0;
    virtual void truncate(std::size_t size) = 0; // drops the points from size on
};

// Nothing when path cannot be read or has no point (logged).
std::optional<Track> loadTrack(const std::string& path);
// The same with the reason: path is a file the user named (named_file.h), of at most
// TRACK_FILE_LIMIT bytes, and holds a point.
common::Result<Track> readTrackFile(const std::string& path);
// The same into points (empty), such as the replay's store.
common::Status readTrackFile(const std::string& path, TrackPoints& points);

// A track reader fed in pieces of any size, cut anywhere; what it holds between pieces is its
// reader's own bound. finish() reads what the last piece left: the points are then all in the
// TrackPoints the stream was made with, or, made without, in the Track it returns.
class TrackStream {
public:
    // What a reader does with the pieces; each reader's source file has its own.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual void feed(std::string_view text) = 0;
        virtual void finish() = 0;
    };

    virtual ~TrackStream(); // loadTrack holds whichever it picked as a TrackStream
    void feed(std::string_view text) { _reader->feed(text); }
    Track finish();
    // The whole text as one piece.
    Track parse(std::string_view text) {
        feed(text);
        return finish();
    }

protected:
    class Own;
    // A reader made with its points (out), or with none: then the stream keeps them (own).
    using MakeReader = std::unique_ptr<Reader> (*)(TrackPoints& out);
    TrackStream(MakeReader make, TrackPoints* out);

private:
    std::unique_ptr<Own> _own;
    std::unique_ptr<Reader> _reader;
};

namespace detail {

// Field parsers both readers share. A number: optional blanks and '+', finite.
std::optional<double> number(std::string_view s);
// Up to nine decimal digits and nothing else.
std::optional<int> digits(std::string_view s);
// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);

// A reader's notes on single lines (skipped, adjusted): the first SHOWN go to the log, and
// finish() says in one line how many more there were, so a file of noise costs a few lines.
class LineNotes {
public:
    static constexpr std::size_t SHOWN = 10;
    void note(const std::string& line);
    void finish();

private:
    std::size_t _count = 0;
};

} // namespace detail

} // namespace platform
