#include "sim/platform_choice.h"

#include "sim/shell.h"

#include "platform/base/event_loop.h"
#include "platform/display/runtime.h"

namespace sim {

std::string choosePlatform(const Options& options, const app::Settings& settings,
                           platform::EventLoop& loop, PlatformChoice& choice,
                           platform::Runtime& runtime) {
    platform::HostOptions wanted;
    wanted.dataDir = options.dataDir;
    wanted.replayFile = options.replay;
    wanted.resourceDir = resourceRoot(options);
    wanted.gpsdHost = options.gpsdHost;
    wanted.gpsdPort = options.gpsdPort;
    wanted.recordFile = options.record;
    wanted.recordLive = !options.noRecord;
    wanted.keepTracks = options.keepTracks;
    // A script drives the locations even in a window, unless a gpsd was named: then it is the
    // source, so a script can take screenshots of a live receiver.
    wanted.headless = (options.headless || options.script.has_value()) && !options.gpsdGiven;
    // The certificate authority of the back end (--ca-file, else the settings file's).
    wanted.caFile = settings.caFile;
    std::string error;
    choice.platform = platform::makeHostPlatform(loop, wanted, error);
    if (!choice.platform) return error;
    platform::fill(runtime, *choice.platform);
    choice.scriptedLocation = choice.platform->scripted;
    platform::PreferenceStore* prefs = choice.platform->preferences.get();
    choice.dumpPreferences = [prefs] {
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
