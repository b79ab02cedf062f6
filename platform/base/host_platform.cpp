#include "platform/base/host_platform.h"

#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/named_file.h"

#include <sys/stat.h>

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

namespace detail {

// Whether the two paths name one file (a link or another spelling of it).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {
    }, y{};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

} // namespace detail

common::Result<HostPlatform> makeHostPlatform(EventLoop& loop, const HostOptions& options) {
    HostPlatform s;
    // The files named on the command line first: a wrong one is refused before anything is made.
    // The track goes straight into the replay's store: a long one is held once.
    std::optional<TrackStore> replayed;
    if (options.replayFile) {
        replayed.emplace();
        auto read = readTrackFile(*options.replayFile, *replayed);
        if (!read) return common::fail("no track to replay: " + read.error(), read.kind());
    }
    if (options.recordFile && options.replayFile &&
        detail::sameFile(*options.recordFile, *options.replayFile))
        return common::fail("--record " + shownPath(*options.recordFile) +
                                " is the --replay file itself; a recording would replace it",
                            common::ErrorKind::Invalid);
    s.places = DataPlaces::resolve(options.dataDir, options.resourceDir);
    // A folder refused as shared gets nothing made inside it.
    if (!s.places.dataDir.empty() && !s.places.temporaryDir.empty())
        if (common::Status own = checkOwnDirectories(s.places, true); !own) return own.failure();
    if (!s.places.dataDir.empty() && !s.places.temporaryDir.empty())
        if (common::Status made = s.places.create(); !made)
            return common::fail("cannot create the data directories under " +
                                    shownPath(s.places.dataDir) + ": " + made.error(),
                                made.kind());
    if (common::Status own = checkOwnDirectories(s.places); !own) return own.failure();
    auto lock = DataDirLock::take(s.places.dataDir);
    if (!lock) return lock.failure();
    s.dataLock.emplace(std::move(*lock));
    // No other run uses these directories now: what a killed download left is ours to remove.
    removeStaleDownloads(s.places.temporaryDir);
    std::unique_ptr<LocationService> replay;
    if (replayed) replay = std::make_unique<ReplayLocationSource>(loop, std::move(*replayed));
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
        if (auto made = recorded->prepare(); !made) return made.failure();
        s.trackLog = recorded.get();
        s.location = std::move(recorded);
    }
    auto preferences = std::make_unique<FilePreferenceStore>(s.places.preferencesFile());
    // A store that exists but cannot be read would read as empty: the run would start over
    // from the defaults and its first save would replace the records it holds.
    if (!preferences->openError().empty()) return common::fail(preferences->openError());
    s.preferences = std::move(preferences);
    // A run with a data directory of its own keeps its secrets there too, isolated from the
    // desktop's keyring.
    if (options.dataDir)
        s.credentials = std::make_unique<FileCredentialStore>(s.places.credentialsDir);
    else
        s.credentials = openCredentialStore(s.places);
    if (auto why = s.credentials->openError(); !why.empty()) return common::fail(why);
    s.files = std::make_unique<DiskFiles>(s.places);
    HttpOptions http;
    http.caFile = options.caFile;
    http.stallTimeoutMs = options.httpStallTimeoutMs;
    http.debug = options.httpDebug;
    s.http = std::make_unique<detail::FirstUseHttpClient>(loop, std::move(http));
    return s;
}

} // namespace platform
