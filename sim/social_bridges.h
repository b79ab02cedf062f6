// The social bridges of the app scene: the Facebook bridge to the Graph host of the settings
// (its device-login prompt as a native alert, its session kept in the run's credential
// storage under the app's token name) with a caller of its own for the game-network provider,
// and the placeholder banner of the advertising layer.
//
//   auto social = sim::buildSocialBridges(shell, shell.settings().settings);  // before the app
//   auto main = app::launch(shell.runtime(), shell.settings(), sim::socialFeatures(social.get()));
#pragma once

#include "app/features.h"
#include "app/provider_feature.h"
#include "app/settings.h"
#include "sim/shell.h"

#include <memory>

namespace platform {
struct Runtime;
class FacebookBridge;
class GraphFacebookBridge;
class PlaceholderAdService;
} // namespace platform

namespace sim {

class Shell;

struct SocialBridges {
    std::unique_ptr<platform::GraphFacebookBridge> facebook;
    // The provider's view of the same bridge: its logins' events and answers reach it alone.
    std::unique_ptr<platform::FacebookBridge> providerFacebook;
    std::unique_ptr<platform::PlaceholderAdService> ads;
    platform::Runtime* runtime = nullptr;
    SocialBridges();
    // Takes the bridge and the banner out of the runtime, so nothing points at them.
    ~SocialBridges();
};

// Fills the runtime's facebook and ads; needs the shell's HTTP client and credential storage.
std::unique_ptr<SocialBridges> buildSocialBridges(Shell& shell, const app::Settings& settings);

// The features the app scene runs with: the world records screen, the sign-in and the
// game-network provider (with Facebook when social has a bridge).
app::Features socialFeatures(const SocialBridges* social = nullptr);

// The shell's `provider NAME ARGS...` for the provider of the app's features: show with the name
// and the arguments; an error text for a name that show does not know or a banner without
// its arguments.
ProviderCommand providerCommand(app::GameProviderFeature* games);

} // namespace sim
