// Everything the layers above reach the platform through, in one record. The shell builds
// the real services and hands a Runtime to the app; tests build one from doubles. Each
// pointer may be null where a layer does not need that service.
//
//   void start(platform::Runtime& rt) { rt.loop.addTimer(500, [&] { ... }); }
#pragma once

#include "platform/base/host_platform.h"

namespace platform {

class EventLoop;
class HttpClient;
// Display engine (platform/display/).
class Stage;
class NativeUi;
// Storage and location.
class PreferenceStore;
class CredentialStore;
class Files;
class LocationService;
// Social and advertising bridges.
class FacebookBridge;
class AdService;

struct Runtime {
    EventLoop& loop;
    Stage* stage = nullptr;
    NativeUi* ui = nullptr;
    HttpClient* http = nullptr;
    PreferenceStore* preferences = nullptr;
    CredentialStore* credentials = nullptr;
    Files* files = nullptr;
    LocationService* location = nullptr;
    FacebookBridge* facebook = nullptr;
    AdService* ads = nullptr;
};

// Puts every service of the host platform into the runtime record.
inline void fill(Runtime& runtime, const HostPlatform& host) {
    runtime.preferences = host.preferences.get();
    runtime.credentials = host.credentials.get();
    runtime.files = host.files.get();
    runtime.http = host.http.get();
    runtime.location = host.location.get();
}

} // namespace platform
