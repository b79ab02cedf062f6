// Location from gpsd through libgps. The socket sits in the event loop; each wake-up drains
// every buffered report. One event per fix time (reports of the same fix count once), only for
// fixes with a plausible speed (finite, at most MAX_FIX_SPEED; others give a debug line), with
// the fix's time, place and accuracy. When gpsd cannot be reached or the connection drops, the
// listener gets one error event, then the source retries on the app clock, waiting twice as
// long each time up to MAX_RECONNECT_MS, with a log line saying when. libgps is loaded when the source first connects;
// when it cannot be, the listener gets one error event saying so, and nothing is retried.
//
//   platform::GpsdLocationSource gps(loop, "127.0.0.1", "2947");
//   gps.setListener(onLocation);
#pragma once

#include "platform/base/location/location.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class EventLoop;

class GpsdLocationSource final : public LocationService {
public:
    static constexpr std::int64_t RECONNECT_MS = 3000;
    // The retries of an outage back off, doubling up to this.
    static constexpr std::int64_t MAX_RECONNECT_MS = 30000;

    // library: the libgps to load, by soname; empty for the one the build was made with.
    GpsdLocationSource(EventLoop& loop, std::string host = "localhost", std::string port = "2947",
                       std::int64_t reconnectMs = RECONNECT_MS, std::string library = {});
    ~GpsdLocationSource() override;
    GpsdLocationSource(const GpsdLocationSource&) = delete;
    GpsdLocationSource& operator=(const GpsdLocationSource&) = delete;
    void setListener(LocationListener listener) override;
    bool connected() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace platform
