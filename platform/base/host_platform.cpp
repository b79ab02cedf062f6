#include "platform/base/host_platform.h"

#include "platform/base/storage/atomic_file.h"

#include "platform/base/location/gpsd_location.h"
#include "platform/base/location/replay_location.h"
#include "platform/base/location/track_log.h"
#include "platform/base/net/curl_http.h"

#include <vector>

namespace platform {

namespace detail {

// Several sources feeding the one listener: a replay in a headless run still takes the
// script's `location` commands.
class CombinedLocation final : public LocationService {
public:
    void add(std::unique_ptr<LocationService> source) { _sources.push_back(std::move(source)); }
    void setListener(LocationListener listener) override {
        for (auto& source : _sources)
            source->setListener(listener);
    }

private:
    std::vector<std::unique_ptr<LocationService>> _sources;
};

// The libcurl client is made on the first request: making it starts libcurl and reads the
// system's certificate authorities, which a start and its first frame do not need.
class FirstUseHttpClient final : public HttpClient {
public:
    FirstUseHttpClient(EventLoop& loop, HttpOptions options)
        : _loop(loop), _options(std::move(options)) {}

    void request(HttpRequest request, HttpCompletion done) override {
        client().request(std::move(request), std::move(done));
    }
    void download(std::string url, std::string method, std::string path,
                  DownloadCompletion done) override {
        client().download(std::move(url), std::move(method), std::move(path), std::move(done));
    }

private:
    HttpClient& client() {
        if (!_client) _client = std::make_unique<CurlHttpClient>(_loop, _options);
        return *_client;
    }
    EventLoop& _loop;
    HttpOptions _options;
    std::unique_ptr<CurlHttpClient> _client;
};

} // namespace detail

std::optional<HostPlatform> makeHostPlatform(EventLoop& loop, const HostOptions& options,
                                             std::string& error) {
    HostPlatform s;
    s.places = DataPlaces::resolve(options.dataDir, options.resourceDir);
    if (!s.places.dataDir.empty() && !s.places.temporaryDir.empty() && !s.places.create()) {
        error = "cannot create the data directories under " + s.places.dataDir;
        return std::nullopt;
    }
    if (auto own = checkOwnDirectories(s.places); !own) {
        error = own.error();
        return std::nullopt;
    }
    auto lock = DataDirLock::take(s.places.dataDir);
    if (!lock) {
        error = lock.error();
        return std::nullopt;
    }
    s.dataLock.emplace(std::move(*lock));
    // No other run uses these directories now: what a killed download left is ours to remove.
    removeStaleDownloads(s.places.temporaryDir);
    std::unique_ptr<LocationService> replay;
    if (options.replayFile) {
        auto track = loadTrack(*options.replayFile);
        if (!track) {
            error = "no track to replay in " + *options.replayFile;
            return std::nullopt;
        }
        replay = std::make_unique<ReplayLocationSource>(loop, std::move(*track));
    }
    if (options.headless) {
        auto scripted = std::make_unique<ScriptedLocationSource>();
        s.scripted = scripted.get();
        if (replay) {
            auto both = std::make_unique<detail::CombinedLocation>();
            both->add(std::move(replay));
            both->add(std::move(scripted));
            s.location = std::move(both);
        } else {
            s.location = std::move(scripted);
        }
    } else if (replay) {
        s.location = std::move(replay);
    } else {
        s.location = std::make_unique<GpsdLocationSource>(loop, options.gpsdHost, options.gpsdPort);
    }
    const bool live = !options.headless && !options.replayFile; // gpsd
    if (options.recordFile || (live && options.recordLive)) {
        TrackLogOptions log{.directory = s.places.documentsDir + "/tracks",
                            .file = options.recordFile,
                            .keepFiles = options.keepTracks};
        auto recorded =
            std::make_unique<RecordedLocationSource>(loop, std::move(s.location), std::move(log));
        if (auto made = recorded->prepare(); !made) {
            error = made.error();
            return std::nullopt;
        }
        s.trackLog = recorded.get();
        s.location = std::move(recorded);
    }
    auto preferences = std::make_unique<FilePreferenceStore>(s.places.preferencesFile());
    // A store that exists but cannot be read would read as empty: the run would start over
    // from the defaults and its first save would replace the records it holds.
    if (!preferences->openError().empty()) {
        error = preferences->openError();
        return std::nullopt;
    }
    s.preferences = std::move(preferences);
    // A run with a data directory of its own keeps its secrets there too, isolated from the
    // desktop's keyring.
    if (options.dataDir)
        s.credentials = std::make_unique<FileCredentialStore>(s.places.credentialsDir);
    else
        s.credentials = openCredentialStore(s.places);
    if (auto why = s.credentials->openError(); !why.empty()) {
        error = why;
        return std::nullopt;
    }
    s.files = std::make_unique<DiskFiles>(s.places);
    HttpOptions http;
    http.caFile = options.caFile;
    http.stallTimeoutMs = options.httpStallTimeoutMs;
    http.debug = options.httpDebug;
    s.http = std::make_unique<detail::FirstUseHttpClient>(loop, std::move(http));
    return s;
}

} // namespace platform
