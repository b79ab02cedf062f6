// Replays a recorded track (track.h) on the app clock: the first point when the listener is
// set, each later one after the time difference the track records. Ends after the last point.
//
//   auto track = platform::loadTrack("lap.nmea");
//   platform::ReplayLocationSource replay(loop, std::move(*track));
//   replay.setListener(onLocation);
#pragma once

#include "platform/base/location/location.h"
#include "platform/base/location/track.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class EventLoop;

class ReplayLocationSource final : public LocationService {
public:
    ReplayLocationSource(EventLoop& loop, Track track);
    ~ReplayLocationSource() override;
    ReplayLocationSource(const ReplayLocationSource&) = delete;
    ReplayLocationSource& operator=(const ReplayLocationSource&) = delete;
    void setListener(LocationListener listener) override;
    bool finished() const { return _next >= _track.size(); }

private:
    // A point as the replay keeps it, absent values NaN: half a TrackPoint, so a track of ten
    // million points takes 400 MB rather than a gigabyte.
    struct Kept {
        std::int64_t timeMs = 0;
        double speed = 0, latitude = 0, longitude = 0;
        float altitude = 0, speedError = 0; // room for what the fix may carry some day
    };
    void _deliver();
    EventLoop& _loop;
    std::vector<Kept> _track;
    LocationListener _listener;
    std::size_t _next = 0;
    std::uint64_t _timer = 0;
};

} // namespace platform
