/*
 * Connects the app's social features to the shell. buildSocialBridges() creates the Facebook
 * bridge and the banner service and lends them to the runtime as plain pointers; socialFeatures()
 * then borrows the provider's caller from the result, and providerCommand() wraps the finished
 * feature for scripts and keys. The SocialBridges object owns what the others borrow, so it has to
 * outlive the features, yet go before the shell, whose runtime its destructor writes to.
 */
#include "sim/social_bridges.h"

#include "app/provider_feature.h"
#include "app/social_feature.h"
#include "platform/base/log.h"
#include "platform/display/native_ui.h"
#include "platform/social/ads.h"
#include "platform/social/facebook.h"
#include "provider/built_in_windows.h"
#include "sim/shell.h"

namespace sim {

namespace {

// Both callbacks keep a reference to ui, which must outlive the prompt. The id that show returns
// is the one close expects.
platform::LoginPrompt alertPrompt(platform::NativeUi& ui) {
    platform::LoginPrompt prompt;
    prompt.show = [&ui](const std::string& title, const std::string& message,
                        std::function<void()> onCancel) {
        return ui.showAlert(title, message, {"Cancel"},
                            [onCancel = std::move(onCancel)](const platform::AlertEvent& e) {
                                if (e.action == "clicked" && onCancel) onCancel();
                            });
    };
    // Closed by the bridge: the listener then hears "cancelled", which cancels nothing.
    prompt.close = [&ui](std::uint64_t id) { (void)ui.cancelAlert(id); };
    return prompt;
}

} // namespace

// Defined here, where the bridge types are complete, because the header only declares them.
SocialBridges::SocialBridges() = default;

// A null runtime means nothing was lent. The members go after this body in reverse order, so the
// provider's caller is destroyed before the bridge it came from.
SocialBridges::~SocialBridges() {
    if (!runtime) return;
    runtime->facebook = nullptr;
    runtime->ads = nullptr;
}

std::unique_ptr<SocialBridges> buildSocialBridges(Shell& shell, const app::Settings& settings) {
    auto social = std::make_unique<SocialBridges>();
    platform::Runtime& rt = shell.runtime();
    social->runtime = &rt;
    // Without an HTTP client both Facebook pointers stay null, while the banner below is still
    // built.
    if (rt.http) {
        social->facebook = std::make_unique<platform::GraphFacebookBridge>(
            shell.loop(), *rt.http,
            platform::GraphBridgeOptions{.graphURL = settings.graphURL,
                                         .credentials = rt.credentials,
                                         // One copy of the token: the app's own entry.
                                         .tokenName = "fbAccess_tokenPreference",
                                         .prompt = alertPrompt(shell.ui())});
        rt.facebook = social->facebook.get();
        social->providerFacebook = social->facebook->newCaller();
    }
    social->ads = std::make_unique<platform::PlaceholderAdService>(shell.stage());
    rt.ads = social->ads.get();
    return social;
}

// A null social, or one without a bridge, gives the provider a null Facebook pointer.
app::Features socialFeatures(const SocialBridges* social) {
    app::Features features;
    features.records = std::make_unique<app::SocialFeature>();
    features.provider = std::make_unique<app::GameProviderFeature>(
        social ? social->providerFacebook.get() : nullptr, provider::builtInWindows());
    return features;
}

ProviderCommand providerCommand(app::GameProviderFeature* games) {
    return [games](const std::string& name,
                   const std::vector<std::string>& args) -> std::optional<std::string> {
        // Names and argument counts are checked before the provider's state, so a mistyped command
        // is reported even when the provider is off. Extra arguments are passed on.
        if (!provider::halvaneGameProvider::isShowName(name)) return "no section " + name;
        if (name == "unlock_achievement" && args.size() < 2)
            return std::string("unlock_achievement takes a name and points");
        if (name == "post_highscore" && args.empty())
            return std::string("post_highscore takes a score");
        // Fetched on each call, so the command follows the feature's current provider.
        provider::halvaneGameProvider* p = games ? games->provider() : nullptr;
        // A provider that is absent or off is logged and returns no error text, so the caller sees
        // success.
        if (!p || !p->enabled()) {
            platform::log("provider: the provider is off (its reason is on the log)");
            return std::nullopt;
        }
        p->show(name, args);
        return std::nullopt;
    };
}

} // namespace sim
