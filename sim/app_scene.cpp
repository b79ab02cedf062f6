/*
 * Starts the app on the shell's runtime with real services. The data directory and settings are
 * resolved first, then the services are built, lent to the runtime as plain pointers, and used by
 * app::Main, which is started last. AppRun owns it all, and its destruction takes the services out
 * of the runtime again.
 */
#include "sim/app_scene.h"

#include "app/main.h"
#include "app/social_feature.h"
#include "platform/ads.h"
#include "platform/credentials.h"
#include "platform/curl_http.h"
#include "platform/facebook.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "sim/shell.h"

namespace sim {

// Members are destroyed in reverse order, so the order here matters: facebook uses http and
// credentials and must go before them. The runtime is borrowed from the shell and has to outlive
// the run.
struct AppRun {
    std::unique_ptr<platform::CurlHttpClient> http;
    std::unique_ptr<platform::FilePreferenceStore> preferences;
    std::unique_ptr<platform::CredentialStore> credentials;
    std::unique_ptr<platform::GraphFacebookBridge> facebook;
    std::unique_ptr<platform::PlaceholderAdService> ads;
    std::unique_ptr<app::Main> main;
    platform::Runtime* runtime = nullptr;

    ~AppRun() {
        // The app goes first; then nothing in the runtime points at what is gone.
        main.reset();
        if (runtime) {
            runtime->http = nullptr;
            runtime->preferences = nullptr;
            runtime->credentials = nullptr;
            runtime->facebook = nullptr;
            runtime->ads = nullptr;
        }
    }
};

void AppRunDeleter::operator()(AppRun* run) const {
    delete run;
}

namespace {

// Shows the login message as a native alert. show returns the alert's id, which close takes to
// withdraw it. ui is held by reference and must outlive the prompt.
platform::LoginPrompt alertPrompt(platform::NativeUi& ui) {
    platform::LoginPrompt prompt;
    prompt.show = [&ui](const std::string& title, const std::string& message,
                        std::function<void()> onCancel) {
        return ui.showAlert(title, message, {"Cancel"},
                            [onCancel = std::move(onCancel)](const platform::AlertEvent& e) {
                                // A click on the one button cancels the login; an alert that ends
                                // with another action does not.
                                if (e.action == "clicked" && onCancel) onCancel();
                            });
    };
    prompt.close = [&ui](std::uint64_t id) { (void)ui.cancelAlert(id); };
    return prompt;
}

} // namespace

AppRunPtr startAppScene(Shell& shell) {
    AppRunPtr run(new AppRun);
    platform::Runtime& rt = shell.runtime();
    run->runtime = &rt;
    const Options& o = shell.options();

    const platform::DataPlaces places = platform::DataPlaces::resolve(o.dataDir);
    // A failure here or in the settings is logged and the start goes on.
    if (!places.create()) platform::log("app: cannot create " + places.dataDir);

    app::SettingsResult loaded = app::loadSettings({.dataDir = places.dataDir,
                                                    .settingsFile = o.settings,
                                                    .serviceHost = o.service,
                                                    .graphURL = o.graph,
                                                    .caFile = o.caFile});
    if (!loaded.error.empty()) platform::log("app: " + loaded.error);
    const app::Settings& settings = loaded.settings;

    run->http = std::make_unique<platform::CurlHttpClient>(
        shell.loop(), platform::HttpOptions{.caFile = settings.caFile});
    run->preferences = std::make_unique<platform::FilePreferenceStore>(places.preferencesFile());
    // A run with its own data directory keeps its secrets there too, apart from the desktop's.
    if (o.dataDir)
        run->credentials = std::make_unique<platform::FileCredentialStore>(places.credentialsDir);
    else
        run->credentials = platform::openCredentialStore(places);
    // The bridge keeps the session under the app's own name for the token: one copy of it.
    run->facebook = std::make_unique<platform::GraphFacebookBridge>(
        shell.loop(), *run->http,
        platform::GraphBridgeOptions{.graphURL = settings.graphURL,
                                     .credentials = run->credentials.get(),
                                     .tokenName = "fbAccess_tokenPreference",
                                     .prompt = alertPrompt(shell.ui())});
    run->ads = std::make_unique<platform::PlaceholderAdService>(shell.stage());

    // Set before app::Main is built, because Main is handed this runtime.
    rt.http = run->http.get();
    rt.preferences = run->preferences.get();
    rt.credentials = run->credentials.get();
    rt.facebook = run->facebook.get();
    rt.ads = run->ads.get();

    // The closure holds a plain pointer into the run, so it may be called only while the run
    // lives.
    platform::FilePreferenceStore* prefs = run->preferences.get();
    shell.services().dumpPreferences = [prefs] {
        platform::Json out = platform::Json::object();
        for (const auto& [key, value] : prefs->all()) {
            // Numbers stay numbers in the dump; other values go through textOr, with an empty text
            // as fallback.
            if (platform::isNumber(value))
                out[key] = platform::numberOr(value, 0);
            else
                out[key] = platform::textOr(value, "");
        }
        return out;
    };

    app::Features features;
    features.records = std::make_unique<app::SocialFeature>();
    run->main = std::make_unique<app::Main>(rt, settings, std::move(features));
    run->main->cloud().debugEnabled = true;
    // Comes last, when the services, the feature and the debug flag are in place.
    run->main->start();
    return run;
}

} // namespace sim
