// The real platform services of one run, made from the shell's options: preferences, the
// credential storage and files under the data places, the libcurl HTTP client (made on its
// first request), and the location source (a replayed track and, when headless, the script's
// events; else gpsd).
//
//   std::string error;
//   auto services = platform::makePlatformServices(loop, {.dataDir = dir, .headless = true},
//                                                  error);
//   if (!services) { platform::log(error); return 1; }
//   platform::fill(runtime, *services);        // platform/social/runtime.h
//   services->scripted->pushSpeed(12.5);       // the script's `location 12.5`
#pragma once

#include "platform/base/credentials.h"
#include "platform/base/curl_http.h"
#include "platform/base/data_lock.h"
#include "platform/base/files.h"
#include "platform/base/http.h"
#include "platform/base/location.h"
#include "platform/base/preferences.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class EventLoop;

struct ServiceOptions {
    std::optional<std::string> dataDir{};    // `--data-dir`
    std::string caFile{};                    // `--ca-file`
    std::optional<std::string> replayFile{}; // `--replay`
    bool headless = false;                   // location from the script instead of gpsd
    std::string gpsdHost = "localhost";
    std::string gpsdPort = "2947";
    std::int64_t httpStallTimeoutMs = HttpOptions::STALL_TIMEOUT_MS;
    std::function<void(std::string_view)> httpDebug{}; // sees masked lines only
    std::string resourceDir{};                         // empty: looked up (see DataPlaces)
};

struct PlatformServices {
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
};

// Nothing, with error set, when the data directories cannot be made or are not only ours,
// another run holds the data directory, the preferences or the credential store exist but
// cannot be read, or the replay file gives no track.
[[nodiscard]] std::optional<PlatformServices>
makePlatformServices(EventLoop& loop, const ServiceOptions& options, std::string& error);

} // namespace platform
