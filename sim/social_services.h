// The social services of the app scene: the Facebook bridge to the Graph host of the settings
// (its device-login prompt as a native alert, its session kept in the run's credential
// storage under the app's token name) and the placeholder banner of the advertising layer.
//
//   auto social = sim::buildSocialServices(shell, shell.settings().settings);  // before the app
//   auto main = app::launch(shell.runtime(), shell.settings(), sim::socialFeatures());
#pragma once

#include "app/features.h"
#include "app/settings.h"

#include <memory>

namespace platform {
struct Runtime;
class GraphFacebookBridge;
class PlaceholderAdService;
} // namespace platform

namespace sim {

class Shell;

struct SocialServices {
    std::unique_ptr<platform::GraphFacebookBridge> facebook;
    std::unique_ptr<platform::PlaceholderAdService> ads;
    platform::Runtime* runtime = nullptr;
    SocialServices();
    // Takes the bridge and the banner out of the runtime, so nothing points at them.
    ~SocialServices();
};

// Fills the runtime's facebook and ads; needs the shell's HTTP client and credential storage.
std::unique_ptr<SocialServices> buildSocialServices(Shell& shell, const app::Settings& settings);

// The features the app scene runs with: the world records screen and the sign-in.
app::Features socialFeatures();

} // namespace sim
