// The platform services of one run, chosen and built from the options: the one place where
// the shell decides which real service (or which scripted stand-in) a layer gets.
//
//   sim::Services services;
//   sim::buildServices(options, dirs, loop, services, runtime);
#pragma once

#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/location.h"
#include "platform/preferences.h"
#include "sim/options.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class EventLoop;
struct Runtime;
} // namespace platform

namespace sim {

// Where a run keeps its data: `--data-dir DIR` puts everything under DIR.
struct DataDirs {
    std::string data;      // $XDG_DATA_HOME/velmora, or DIR
    std::string temporary; // $XDG_CACHE_HOME/velmora, or DIR/tmp
    static DataDirs resolve(const std::optional<std::string>& dataDir);
    [[nodiscard]] bool create() const;
};

struct Services {
    // The real services of the run (the runtime points at them).
    std::unique_ptr<platform::PreferenceStore> preferences;
    std::unique_ptr<platform::CredentialStore> credentials;
    std::unique_ptr<platform::Files> files;
    std::unique_ptr<platform::HttpClient> http;
    // A replayed track or gpsd, when the locations do not come from the script.
    std::unique_ptr<platform::LocationService> location;
    // The source of the `location` and `location-error` script commands; null when the run
    // takes its locations elsewhere (a replayed track, gpsd).
    std::unique_ptr<platform::ScriptedLocationSource> scriptedLocation;
    // Every key of the preference store with its value (the `preferences` command).
    std::function<platform::Json()> dumpPreferences;
};

// Construction point of the services: fills services and the runtime's service pointers.
// The display (stage, native UI) is the shell's own and is already in runtime.
void buildServices(const Options& options, const DataDirs& dirs, platform::EventLoop& loop,
                   Services& services, platform::Runtime& runtime);

} // namespace sim
