/*
 * Plays a track through a chain of timers with at most one pending: each delivery clears its
 * timer, arms the next from the gap between the two points' times, then calls the listener.
 */
#include "platform/base/location/replay_location.h"

#include "platform/base/event_loop.h"

namespace platform {

ReplayLocationSource::ReplayLocationSource(EventLoop& loop, Track track)
    : _loop(loop), _track(std::move(track)) {}

ReplayLocationSource::~ReplayLocationSource() {
    if (_timer) _loop.cancelTimer(_timer);
}

void ReplayLocationSource::setListener(LocationListener listener) {
    // Setting off needs an untouched track, so replacing the listener later neither restarts the
    // replay nor adds a second chain.
    const bool starting = !_listener && listener && _next == 0 && !_timer;
    _listener = std::move(listener);
    if (starting && !_track.empty()) _timer = _loop.addTimer(0, [this] { _deliver(); });
}

void ReplayLocationSource::_deliver() {
    _timer = 0;
    const TrackPoint point = _track[_next++];
    if (_next < _track.size()) {
        _timer = _loop.addTimer(_track[_next].timeMs - point.timeMs, [this] { _deliver(); });
    }
    if (auto l = _listener)
        l(LocationEvent::fromSpeed(point.speed,
                                   {.latitude = point.latitude, .longitude = point.longitude}));
}

} // namespace platform
