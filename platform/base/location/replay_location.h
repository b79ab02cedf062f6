// Replays a recorded track (track.h) on the app clock: the first point when the listener is
// set, each later one after the time difference the track records. Ends after the last point.
// It keeps the points in the compact store the readers write (track_store.h).
//
//   platform::TrackStore points;
//   if (platform::readTrackFile("lap.nmea", points)) {
//       platform::ReplayLocationSource replay(loop, std::move(points));
//       replay.setListener(onLocation);
//   }
#pragma once

#include "platform/base/location/location.h"
#include "platform/base/location/track.h"
#include "platform/base/location/track_store.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class EventLoop;

class ReplayLocationSource final : public LocationService {
public:
    ReplayLocationSource(EventLoop& loop, TrackStore track);
    ReplayLocationSource(EventLoop& loop, const Track& track);
    ~ReplayLocationSource() override;
    ReplayLocationSource(const ReplayLocationSource&) = delete;
    ReplayLocationSource& operator=(const ReplayLocationSource&) = delete;
    void setListener(LocationListener listener) override;
    bool finished() const { return _next >= _track.size(); }

private:
    void _deliver();
    EventLoop& _loop;
    TrackStore _track;
    LocationListener _listener;
    std::size_t _next = 0;
    std::uint64_t _timer = 0;
};

} // namespace platform
