// The host platform of one run, made from the shell's options: preferences, the
// credential storage and files under the data places, the libcurl HTTP client (made on its
// first request), and the location source (a replayed track and, when headless, the script's
// events; else gpsd).
//
//   std::string error;
//   auto host = platform::makeHostPlatform(loop, {.dataDir = dir, .headless = true}, error);
//   if (!host) { platform::log(error); return 1; }
//   platform::fill(runtime, *host);        // platform/display/runtime.h
//   host->scripted->pushSpeed(12.5);       // the script's `location 12.5`
#pragma once

#include "platform/base/data_lock.h"
#include "platform/base/location/location.h"
#include "platform/base/net/curl_http.h"
#include "platform/base/net/http.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/base/storage/preferences.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class EventLoop;
class RecordedLocationSource;

struct HostOptions {
    std::optional<std::string> dataDir{};    // `--data-dir`
    std::string caFile{};                    // `--ca-file`
    std::optional<std::string> replayFile{}; // `--replay`
    bool headless = false;                   // location from the script instead of gpsd
    std::string gpsdHost = "localhost";
    std::string gpsdPort = "2947";
    std::int64_t httpStallTimeoutMs = HttpOptions::STALL_TIMEOUT_MS;
    std::function<void(std::string_view)> httpDebug{}; // sees masked lines only
    std::string resourceDir{};                         // empty: looked up (see DataPlaces)
    // The track log: a live run records into documents/tracks/ unless recordLive is off
    // (`--no-record`); recordFile (`--record FILE`) records any source into that file.
    std::optional<std::string> recordFile{};
    bool recordLive = true;
    std::size_t keepTracks = 100; // the tracks a live run keeps, the oldest removed first
};

struct HostPlatform {
    DataPlaces places;
    // Held for the life of the run: a second run on the same data directory is refused.
    std::optional<DataDirLock> dataLock;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<Files> files;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<LocationService> location;
    // Set in headless runs (with or without a replay): the script's `location` commands push here.
    ScriptedLocationSource* scripted = nullptr;
    // Set when this run records its fixes: the app marks its record rises there.
    RecordedLocationSource* trackLog = nullptr;
};

// Nothing, with error set, when the data directories cannot be made or are not only ours,
// another run holds the data directory, the preferences or the credential store exist but
// cannot be read, the replay file gives no track, or the file to record into cannot be made.
[[nodiscard]] std::optional<HostPlatform>
makeHostPlatform(EventLoop& loop, const HostOptions& options, std::string& error);

} // namespace platform
