#include "platform/base/location/gpsd_location.h"

#include "platform/base/dynamic_library.h"
#include "platform/base/event_loop.h"
#include "platform/base/log.h"

#include <gps.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

namespace detail {

// libgps is loaded when a source first connects, so that runs on a replayed track or a script
// do not load it and the D-Bus, systemd and compression libraries it links.
#define VELMORA_GPS_FUNCTIONS(X)                                                                   \
    X(gps_close)                                                                                   \
    X(gps_errstr)                                                                                  \
    X(gps_open)                                                                                    \
    X(gps_read)                                                                                    \
    X(gps_stream)                                                                                  \
    X(gps_waiting)

struct GpsApi {
#define VELMORA_GPS_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_GPS_FUNCTIONS(VELMORA_GPS_POINTER)
#undef VELMORA_GPS_POINTER
};

} // namespace detail

struct GpsdLocationSource::State {
    EventLoop& loop;
    std::string host;
    std::string port;
    std::int64_t reconnectMs;
    std::string libraryName;
    std::unique_ptr<DynamicLibrary> library;
    detail::GpsApi gps;
    LocationListener listener;
    gps_data_t data{};
    bool open = false;
    bool errorReported = false;
    std::int64_t nextDelayMs = 0; // 0: the first retry of an outage waits reconnectMs
    EventLoop::Id watch = 0;
    EventLoop::Id retry = 0;
    std::optional<std::pair<long long, long>> lastFix;

    State(EventLoop& l, std::string h, std::string p, std::int64_t r, std::string lib)
        : loop(l), host(std::move(h)), port(std::move(p)), reconnectMs(r),
          libraryName(lib.empty() ? VELMORA_LIBGPS_SONAME : std::move(lib)) {}

    ~State() {
        if (retry) loop.cancelTimer(retry);
        close();
    }

    void close() {
        if (watch) loop.unwatchFd(watch);
        watch = 0;
        if (open) {
            gps.gps_stream(&data, WATCH_DISABLE, nullptr);
            gps.gps_close(&data);
        }
        open = false;
    }

    // False, with the one error event, when libgps cannot be loaded: no later try would find
    // it, so none is made.
    bool load() {
        if (library) return library->loaded();
        library = std::make_unique<DynamicLibrary>(libraryName.c_str(), "libgps");
        detail::GpsApi api;
#define VELMORA_GPS_BIND(name) library->bind(api.name, #name);
        VELMORA_GPS_FUNCTIONS(VELMORA_GPS_BIND)
#undef VELMORA_GPS_BIND
        if (!library->loaded()) {
            fail(library->error(), false);
            return false;
        }
        gps = api;
        return true;
    }

    void connect() {
        retry = 0;
        if (!load()) return;
        if (gps.gps_open(host.c_str(), port.c_str(), &data) != 0) {
            fail(std::string("cannot reach gpsd at ") + host + ":" + port + ": " +
                 gps.gps_errstr(errno));
            return;
        }
        open = true;
        if (gps.gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
            close();
            fail("gpsd refused the watch request");
            return;
        }
        errorReported = false;
        nextDelayMs = 0;
        watch = loop.watchFd(data.gps_fd, EventLoop::Readable, [this](int, int) { readable(); });
    }

    void fail(const std::string& message, bool reconnect = true) {
        // One event per outage; the retries that follow only say when the next one is.
        if (!errorReported) {
            errorReported = true;
            log("Location: " + message);
            if (auto l = listener) l(LocationEvent::failure(LOCATION_UNAVAILABLE, message));
        }
        if (reconnect && !retry) {
            // Backing off, so a gpsd that is not there wakes the run seldom.
            const std::int64_t delay = nextDelayMs ? nextDelayMs : reconnectMs;
            nextDelayMs = std::min(delay * 2, std::max(reconnectMs, MAX_RECONNECT_MS));
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(delay) / 1000);
            log(std::string("Location: next try to reach gpsd in ") + seconds + " s");
            retry = loop.addTimer(delay, [this] { connect(); });
        }
    }

    void readable() {
        // Every report already received is handled now, not on the next wake-up.
        do {
            if (gps.gps_read(&data, nullptr, 0) < 0) {
                close();
                fail("connection to gpsd lost");
                return;
            }
            report();
        } while (open && gps.gps_waiting(&data, 0));
    }

    void report() {
        if (!(data.set & TIME_SET) || !(data.set & SPEED_SET)) return;
        if (data.fix.mode < MODE_2D) return;
        if (!plausibleSpeed(data.fix.speed)) {
            char speed[32];
            std::snprintf(speed, sizeof speed, "%g", data.fix.speed);
            log(std::string("Location: fix dropped: speed ") + speed + " m/s is not a receiver's");
            return;
        }
        const std::pair<long long, long> t{static_cast<long long>(data.fix.time.tv_sec),
                                           data.fix.time.tv_nsec};
        if (lastFix && *lastFix == t) return; // another report of the same fix
        lastFix = t;
        if (auto l = listener)
            l(LocationEvent::fromSpeed(std::max(0.0, data.fix.speed), details()));
    }

    // What the report tells beside the speed, for the track log.
    FixDetails details() const {
        FixDetails d;
        d.timeMs = static_cast<std::int64_t>(data.fix.time.tv_sec) * 1000 +
                   data.fix.time.tv_nsec / 1000000;
        auto finite = [](double v) { return std::isfinite(v) ? std::optional(v) : std::nullopt; };
        if ((data.set & LATLON_SET) && std::isfinite(data.fix.latitude) &&
            std::isfinite(data.fix.longitude)) {
            d.latitude = data.fix.latitude;
            d.longitude = data.fix.longitude;
        }
        if (data.fix.mode >= MODE_3D) d.altitude = finite(data.fix.altMSL);
        d.horizontalError = finite(data.fix.eph);
        d.speedError = finite(data.fix.eps);
        d.hdop = finite(data.dop.hdop);
        if (data.satellites_used > 0) d.satellites = data.satellites_used;
        d.mode = data.fix.mode >= MODE_3D ? 3 : 2;
        return d;
    }
};

GpsdLocationSource::GpsdLocationSource(EventLoop& loop, std::string host, std::string port,
                                       std::int64_t reconnectMs, std::string library)
    : _state(std::make_unique<State>(loop, std::move(host), std::move(port), reconnectMs,
                                     std::move(library))) {}

GpsdLocationSource::~GpsdLocationSource() = default;

void GpsdLocationSource::setListener(LocationListener listener) {
    const bool starting = !_state->listener && listener && !_state->open && !_state->retry;
    _state->listener = std::move(listener);
    if (starting) {
        // The connection is made from the loop, so the error event never reaches the caller
        // inside setListener.
        _state->retry = _state->loop.addTimer(0, [s = _state.get()] { s->connect(); });
    }
}

bool GpsdLocationSource::connected() const {
    return _state->open;
}

} // namespace platform
