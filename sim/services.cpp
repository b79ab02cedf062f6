#include "sim/services.h"

#include "app/settings.h"
#include "platform/event_loop.h"
#include "platform/runtime.h"

namespace sim {

std::string buildServices(const Options& options, platform::EventLoop& loop, Services& services,
                          platform::Runtime& runtime) {
    platform::ServiceOptions wanted;
    wanted.dataDir = options.dataDir;
    wanted.replayFile = options.replay;
    // A script drives the locations even in a window.
    wanted.headless = options.headless || options.script.has_value();
    // The certificate authority of the back end: the option, else the settings file's.
    if (options.caFile) {
        wanted.caFile = *options.caFile;
    } else {
        app::SettingsSources sources;
        sources.dataDir = platform::DataPlaces::resolve(options.dataDir).dataDir;
        sources.settingsFile = options.settings;
        wanted.caFile = app::loadSettings(sources).settings.caFile;
    }
    std::string error;
    services.platform = platform::makePlatformServices(loop, wanted, error);
    if (!services.platform) return error;
    services.platform->fill(runtime);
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
