#include "sim/services.h"

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/runtime.h"

#include <cstdlib>
#include <filesystem>

namespace sim {

DataDirs DataDirs::resolve(const std::optional<std::string>& dataDir) {
    if (dataDir) return {*dataDir, *dataDir + "/tmp"};
    auto base = [](const char* var, const char* fallback) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(v);
        const char* home = std::getenv("HOME");
        return std::string(home && *home ? home : ".") + fallback;
    };
    return {base("XDG_DATA_HOME", "/.local/share") + "/velmora",
            base("XDG_CACHE_HOME", "/.cache") + "/velmora"};
}

bool DataDirs::create() const {
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) return false;
    std::filesystem::create_directories(temporary, ec);
    return !ec;
}

void buildServices(const Options& options, const DataDirs& dirs, platform::EventLoop& loop,
                   Services& services, platform::Runtime& runtime) {
    (void)dirs;
    (void)loop;
    // Locations: scripted unless a track is replayed.
    // FIXME: --replay and gpsd need the replay and gpsd sources of the services layer.
    if (options.replay) platform::log("Location: the replay source is not available in this build");
    services.scriptedLocation = std::make_unique<platform::ScriptedLocationSource>();
    runtime.location = services.scriptedLocation.get();
    // FIXME: the preference store, credential store, files and HTTP client of the services
    // layer go here; until then `preferences` writes an empty object.
    services.dumpPreferences = [] { return platform::Json::object(); };
}

} // namespace sim
