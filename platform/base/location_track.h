// Recorded tracks for replay: NMEA sentences (RMC and VTG speed over ground) and GPX files
// (speed elements, else distance over time between points). Readers skip what does not parse,
// speeds above MAX_FIX_SPEED and GPX speeds worked out over less than 0.1 s, with one debug
// line each, and never throw; the points keep the track's own time stamps.
//
//   auto track = platform::loadTrack("lap.nmea");   // by content: '<' starts a GPX file
//   platform::ReplayLocationSource replay(loop, *track);
#pragma once

#include "platform/base/location.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class EventLoop;

struct TrackPoint {
    std::int64_t timeMs = 0; // the track's own clock (milliseconds; only differences count)
    double speed = 0;        // metres per second
};

using Track = std::vector<TrackPoint>;

constexpr double METRES_PER_SECOND_PER_KNOT = 1852.0 / 3600.0;

// A longer line is skipped whole with one debug line, and never held: a real sentence has at
// most 82 characters.
inline constexpr std::size_t NMEA_LINE_LIMIT = 1024;
// A longer piece of GPX markup (a tag with its attributes, a comment) ends the reading; the
// points before it are kept.
inline constexpr std::size_t GPX_MARKUP_LIMIT = 64 * 1024;

// One speed per fix time: an RMC and a VTG of the same fix count once. VTG sentences carry no
// time and take that of the RMC before them.
Track parseNmea(std::string_view text);
Track parseGpx(std::string_view text);
// Reads path in pieces and picks the reader by content; nothing when it cannot be read or has
// no point.
std::optional<Track> loadTrack(const std::string& path);

// NMEA checksum check of one sentence "$...*HH" (without line end); sentences without '*' pass.
bool nmeaChecksumOk(std::string_view sentence);

// Replays a track on the app clock: the first point when the listener is set, each later
// one after the time difference the track records. Ends after the last point.
class ReplayLocationSource final : public LocationService {
public:
    ReplayLocationSource(EventLoop& loop, Track track);
    ~ReplayLocationSource() override;
    ReplayLocationSource(const ReplayLocationSource&) = delete;
    ReplayLocationSource& operator=(const ReplayLocationSource&) = delete;
    void setListener(LocationListener listener) override;
    bool finished() const { return _next >= _track.size(); }

private:
    void _deliver();
    EventLoop& _loop;
    Track _track;
    LocationListener _listener;
    std::size_t _next = 0;
    std::uint64_t _timer = 0;
};

} // namespace platform
