#include "sim/services.h"

#include "sim/shell.h"

#include "platform/base/event_loop.h"
#include "platform/social/runtime.h"

namespace sim {

std::string buildServices(const Options& options, const app::Settings& settings,
                          platform::EventLoop& loop, Services& services,
                          platform::Runtime& runtime) {
    platform::ServiceOptions wanted;
    wanted.dataDir = options.dataDir;
    wanted.replayFile = options.replay;
    wanted.resourceDir = resourceRoot(options);
    wanted.gpsdHost = options.gpsdHost;
    wanted.gpsdPort = options.gpsdPort;
    // A script drives the locations even in a window, unless a gpsd was named: then it is the
    // source, so a script can take screenshots of a live receiver.
    wanted.headless = (options.headless || options.script.has_value()) && !options.gpsdGiven;
    // The certificate authority of the back end (--ca-file, else the settings file's).
    wanted.caFile = settings.caFile;
    std::string error;
    services.platform = platform::makePlatformServices(loop, wanted, error);
    if (!services.platform) return error;
    platform::fill(runtime, *services.platform);
    services.scriptedLocation = services.platform->scripted;
    platform::PreferenceStore* prefs = services.platform->preferences.get();
    services.dumpPreferences = [prefs] {
        platform::Json out = platform::Json::object();
        for (const auto& [key, value] : prefs->all()) {
            if (const double* d = std::get_if<double>(&value))
                out[key] = *d;
            else
                out[key] = std::get<std::string>(value);
        }
        return out;
    };
    return {};
}

} // namespace sim
