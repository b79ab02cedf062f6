#include "sim/services.h"

#include "app/settings.h"
#include "platform/credentials.h"
#include "platform/curl_http.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/gpsd_location.h"
#include "platform/location_track.h"
#include "platform/log.h"
#include "platform/preferences.h"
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

namespace detail {

// A --replay file that cannot be read: its listener learns it as one location error.
class UnreadableTrack final : public platform::LocationService {
public:
    UnreadableTrack(platform::EventLoop& loop, std::string message)
        : _loop(loop), _message(std::move(message)) {}
    void setListener(platform::LocationListener listener) override {
        if (!listener) return;
        _loop.post([listener, message = _message, alive = std::weak_ptr<bool>(_alive)] {
            if (alive.lock())
                listener(
                    platform::LocationEvent::failure(platform::LOCATION_TRACK_INVALID, message));
        });
    }

private:
    platform::EventLoop& _loop;
    std::string _message;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace detail

void buildServices(const Options& options, const DataDirs& dirs, platform::EventLoop& loop,
                   Services& services, platform::Runtime& runtime) {
    (void)dirs;
    const platform::DataPlaces places = platform::DataPlaces::resolve(options.dataDir);
    if (!places.create())
        platform::log("The data directories cannot be made under " + places.dataDir);

    auto prefs = std::make_unique<platform::FilePreferenceStore>(places.preferencesFile());
    platform::PreferenceStore* prefsRaw = prefs.get();
    services.preferences = std::move(prefs);
    runtime.preferences = prefsRaw;
    services.dumpPreferences = [prefsRaw] {
        platform::Json out = platform::Json::object();
        for (const auto& [key, value] : prefsRaw->all()) {
            if (const double* d = std::get_if<double>(&value))
                out[key] = *d;
            else
                out[key] = std::get<std::string>(value);
        }
        return out;
    };
    // A run with its own data directory keeps its secrets there too, isolated from the
    // desktop's keyring.
    if (options.dataDir)
        services.credentials =
            std::make_unique<platform::FileCredentialStore>(places.credentialsDir);
    else
        services.credentials = platform::openCredentialStore(places);
    runtime.credentials = services.credentials.get();
    services.files = std::make_unique<platform::DiskFiles>(places);
    runtime.files = services.files.get();

    // The certificate authority of the back end: the option, else the settings file's.
    std::string caFile;
    if (options.caFile) {
        caFile = *options.caFile;
    } else {
        app::SettingsSources sources;
        sources.dataDir = places.dataDir;
        sources.settingsFile = options.settings;
        caFile = app::loadSettings(sources).settings.caFile;
    }
    platform::HttpOptions http;
    http.caFile = caFile;
    services.http = std::make_unique<platform::CurlHttpClient>(loop, http);
    runtime.http = services.http.get();

    // Locations: a replayed track, the script's commands headless, else gpsd.
    if (options.replay) {
        if (auto track = platform::loadTrack(*options.replay))
            services.location =
                std::make_unique<platform::ReplayLocationSource>(loop, std::move(*track));
        else
            services.location = std::make_unique<detail::UnreadableTrack>(
                loop, "The track " + *options.replay + " cannot be replayed");
        runtime.location = services.location.get();
    } else if (options.headless || options.script) {
        services.scriptedLocation = std::make_unique<platform::ScriptedLocationSource>();
        runtime.location = services.scriptedLocation.get();
    } else {
        services.location = std::make_unique<platform::GpsdLocationSource>(loop);
        runtime.location = services.location.get();
    }
}

} // namespace sim
