// Location from gpsd through libgps. The socket sits in the event loop; each wake-up drains
// every buffered report. One event per fix time (reports of the same fix count once), only for
// fixes with a plausible speed (finite, at most MAX_FIX_SPEED; others give a debug line). When
// gpsd cannot be reached or the connection drops, the listener gets one error event, then the
// source reconnects quietly every few seconds. libgps is loaded when the source first connects;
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
