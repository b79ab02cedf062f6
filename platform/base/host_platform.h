// The host platform of one run, made from the shell's options: preferences, the
// credential storage and files under the data places, the libcurl HTTP client (made on its
// first request), and the location source (a replayed track and, when headless, the script's
// events; else gpsd).
//
//   auto host = platform::makeHostPlatform(loop, {.dataDir = dir, .headless = true});
//   if (!host) { platform::log(host.error()); return 1; }
//   platform::fill(runtime, *host);        // platform/display/runtime.h
//   host->scripted->pushSpeed(12.5);       // the script's `location 12.5`
#pragma once

#include "common/result.h"
#include "platform/base/location.h"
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
};

struct HostPlatform {
    DataPlaces places;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<CredentialStore> credentials;
    std::unique_ptr<Files> files;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<LocationService> location;
    // Set in headless runs (with or without a replay): the script's `location` commands push here.
    ScriptedLocationSource* scripted = nullptr;
};

// The reason when the data directories cannot be made, the preferences or the credential store
// exist but cannot be read, or the replay file gives no track.
common::Result<HostPlatform> makeHostPlatform(EventLoop& loop, const HostOptions& options);

} // namespace platform
