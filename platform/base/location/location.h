// The location service: events with the speed in metres per second, or an error code and a
// message. Sources: gpsd (GpsdLocationSource), a recorded NMEA or GPX track replayed on the app
// clock (ReplayLocationSource), and events pushed by a script (ScriptedLocationSource).
// Every event reaches the one listener on the event loop.
//
//   rt.location->setListener([](const platform::LocationEvent& e) {
//       if (!e.isError) use(e.speed);
//   });
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// What a receiver tells of a fix beside its speed, where it tells it; the app reads only the
// speed, the track log the rest.
struct FixDetails {
    std::optional<std::int64_t> timeMs{};                  // UTC, milliseconds since the epoch
    std::optional<double> latitude{}, longitude{};         // degrees
    std::optional<double> altitude{};                      // metres above mean sea level
    std::optional<double> horizontalError{}, speedError{}; // metres, metres per second
    std::optional<double> hdop{};
    std::optional<int> satellites{}; // used in the fix
    std::optional<int> mode{};       // 2 or 3 dimensions
};

struct LocationEvent {
    bool isError = false;
    double speed = 0; // metres per second, finite and not negative
    int errorCode = 0;
    std::string errorMessage{};
    FixDetails fix{};

    static LocationEvent fromSpeed(double metresPerSecond, FixDetails fix = {}) {
        return {false, metresPerSecond, 0, {}, std::move(fix)};
    }
    static LocationEvent failure(int code, std::string message) {
        return {true, 0, code, std::move(message), {}};
    }
};

using LocationListener = std::function<void(const LocationEvent&)>;

// A civilian receiver reports at most 1,000 knots: the sources drop fixes above this speed
// (m/s), and those without a finite one, with a debug line each.
inline constexpr double MAX_FIX_SPEED = 515.0;
inline bool plausibleSpeed(double metresPerSecond) {
    return std::isfinite(metresPerSecond) && metresPerSecond <= MAX_FIX_SPEED;
}

// Error codes of the sources.
enum LocationError : int {
    LOCATION_UNAVAILABLE = 1,  // the receiver cannot be reached, or the connection dropped
    LOCATION_TRACK_INVALID = 2 // a replay file that cannot be read or holds no fix
};

class LocationService {
public:
    virtual ~LocationService() = default;
    // Sets the one listener (an empty one removes it). A source starts delivering once it has
    // a listener; a replay starts its track at that moment.
    virtual void setListener(LocationListener listener) = 0;
};

// The source of headless runs: the shell's `location` and `location-error` commands push here.
// Each push reaches the listener at once; without a listener it is dropped.
class ScriptedLocationSource final : public LocationService {
public:
    void setListener(LocationListener listener) override { _listener = std::move(listener); }
    void push(const LocationEvent& event) {
        if (auto l = _listener) l(event);
    }
    void pushSpeed(double metresPerSecond) { push(LocationEvent::fromSpeed(metresPerSecond)); }
    void pushError(int code, std::string message) {
        push(LocationEvent::failure(code, std::move(message)));
    }
    bool hasListener() const { return static_cast<bool>(_listener); }

private:
    LocationListener _listener;
};

} // namespace platform
