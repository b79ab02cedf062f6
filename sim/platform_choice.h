// The host platform of one run, chosen and built from the options: the one place where the
// shell decides which real service (or which scripted stand-in) a layer gets.
//
//   sim::PlatformChoice choice;
//   auto error = sim::choosePlatform(options, settings, loop, choice, runtime);
//   if (!error.empty()) ...
#pragma once

#include "app/settings.h"
#include "platform/base/host_platform.h"
#include "platform/base/json.h"
#include "sim/options.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {
class EventLoop;
struct Runtime;
} // namespace platform

namespace sim {

struct PlatformChoice {
    // The real services of the run (the runtime points at them).
    std::optional<platform::HostPlatform> platform;
    // The source of the `location` and `location-error` script commands; null in a window
    // run without a script, which takes its locations from gpsd or the replayed track.
    platform::ScriptedLocationSource* scriptedLocation = nullptr;
    // Every key of the preference store with its value (the `preferences` command).
    std::function<platform::Json()> dumpPreferences;
};

// Fills choice and the runtime's service pointers; gives the reason when the run cannot
// have them (data directories that cannot be made, stores that are there but cannot be read,
// a --replay file with no track).
// The display (stage, native UI) is the shell's own and is already in runtime.
[[nodiscard]] std::string choosePlatform(const Options& options, const app::Settings& settings,
                                         platform::EventLoop& loop, PlatformChoice& choice,
                                         platform::Runtime& runtime);

} // namespace sim
