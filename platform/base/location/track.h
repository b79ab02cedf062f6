// A recorded track for replay: one point per fix, the track's own time and the speed over
// ground. loadTrack reads a file in pieces and picks the reader by content: NMEA sentences
// (nmea_reader.h) or a GPX document ('<' first, gpx_reader.h).
//
//   auto track = platform::loadTrack("lap.nmea");
//   if (track) platform::ReplayLocationSource replay(loop, std::move(*track));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TrackPoint {
    std::int64_t timeMs = 0; // the track's own clock (milliseconds; only differences count)
    double speed = 0;        // metres per second
    std::optional<double> latitude{}, longitude{}; // degrees, where the track gives them
};

using Track = std::vector<TrackPoint>;

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

// Nothing when path cannot be read or has no point.
std::optional<Track> loadTrack(const std::string& path);

namespace detail {

// Field parsers both readers share. A number: optional blanks and '+', finite.
std::optional<double> number(std::string_view s);
// Up to nine decimal digits and nothing else.
std::optional<int> digits(std::string_view s);
// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);

} // namespace detail

} // namespace platform
