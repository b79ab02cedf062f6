// Everything the layers above reach the platform through, in one record. The shell builds
// the real services and hands a Runtime to the app and the provider; tests build one from
// doubles. Each pointer may be null where a layer does not need that service.
//
//   void start(platform::Runtime& rt) { rt.loop.addTimer(500, [&] { ... }); }
#pragma once

namespace platform {

class EventLoop;
class HttpClient;
// Display engine (platform/display*.h and friends).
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

} // namespace platform
