/*
 * Plays a track through event-loop timers, one armed at a time: a delivery takes the point at
 * _next, arms the timer for the one after it by the difference of their timeMs, then calls the
 * listener.
 */
#include "platform/base/location/replay_location.h"

#include "platform/base/event_loop.h"

#include <utility>

namespace platform {

namespace detail {

TrackStore storedTrack(const Track& track) {
    TrackStore points;
    for (const TrackPoint& p : track)
        points.push(p);
    return points;
}

} // namespace detail

ReplayLocationSource::ReplayLocationSource(EventLoop& loop, TrackStore track)
    : _loop(loop), _track(std::move(track)) {}

ReplayLocationSource::ReplayLocationSource(EventLoop& loop, const Track& track)
    : ReplayLocationSource(loop, detail::storedTrack(track)) {}

ReplayLocationSource::~ReplayLocationSource() {
    if (_timer) _loop.cancelTimer(_timer);
}

void ReplayLocationSource::setListener(LocationListener listener) {
    // The run starts once: a listener set later joins it where it stands, and points that fall due
    // without a listener are passed over.
    const bool starting = !_listener && listener && _next == 0 && !_timer;
    _listener = std::move(listener);
    if (starting && _track.size() > 0) _timer = _loop.addTimer(0, [this] { _deliver(); });
}

void ReplayLocationSource::_deliver() {
    _timer = 0;
    const TrackStore::Point point = _track[_next++];
    if (_next < _track.size()) {
        _timer = _loop.addTimer(_track[_next].timeMs - point.timeMs, [this] { _deliver(); });
    }
    // The copy keeps the callable alive if the listener replaces itself.
    if (auto l = _listener)
        l(LocationEvent::fromSpeed(point.speed, {.latitude = detail::present(point.latitude),
                                                 .longitude = detail::present(point.longitude)}));
}

} // namespace platform
