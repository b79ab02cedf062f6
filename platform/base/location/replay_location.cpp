#include "platform/base/location/replay_location.h"

#include "platform/base/event_loop.h"

#include <cmath>
#include <limits>
#include <optional>

namespace platform {

namespace detail {

constexpr double ABSENT = std::numeric_limits<double>::quiet_NaN();

std::optional<double> present(double v) {
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

} // namespace detail

ReplayLocationSource::ReplayLocationSource(EventLoop& loop, Track track) : _loop(loop) {
    _track.reserve(track.size());
    for (const TrackPoint& p : track)
        _track.push_back({p.timeMs, p.speed, p.latitude.value_or(detail::ABSENT),
                          p.longitude.value_or(detail::ABSENT),
                          static_cast<float>(p.altitude.value_or(detail::ABSENT)),
                          static_cast<float>(p.speedError.value_or(detail::ABSENT))});
}

ReplayLocationSource::~ReplayLocationSource() {
    if (_timer) _loop.cancelTimer(_timer);
}

void ReplayLocationSource::setListener(LocationListener listener) {
    const bool starting = !_listener && listener && _next == 0 && !_timer;
    _listener = std::move(listener);
    if (starting && !_track.empty()) _timer = _loop.addTimer(0, [this] { _deliver(); });
}

void ReplayLocationSource::_deliver() {
    _timer = 0;
    const Kept point = _track[_next++];
    if (_next < _track.size()) {
        _timer = _loop.addTimer(_track[_next].timeMs - point.timeMs, [this] { _deliver(); });
    }
    if (auto l = _listener)
        l(LocationEvent::fromSpeed(point.speed, {.latitude = detail::present(point.latitude),
                                                 .longitude = detail::present(point.longitude)}));
}

} // namespace platform
