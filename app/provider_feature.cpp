#include "app/provider_feature.h"

#include "app/main.h"

#include "platform/base/log.h"

namespace app {

GameProviderFeature::GameProviderFeature(platform::FacebookBridge* facebook,
                                         dashboard::Windows windows)
    : _facebook(facebook), _windows(std::move(windows)) {}

void GameProviderFeature::init(Main& main, const std::string& providerId,
                               const ProviderSettings& settings) {
    _provider = std::make_unique<provider::halvaneGameProvider>(
        main.runtime(),
        provider::ProviderOptions{.serviceHost = main.settings().HC_URL,
                                  .developerPortal = main.settings().developerPortal,
                                  .facebook = _facebook,
                                  .windows = std::move(_windows)});
    // Its message is on the log already; the app relies on nothing that init gives back
    // beyond telling the user where keys that are missing come from.
    const auto refused =
        _provider->init(providerId, {.accessKey = settings.accessKey,
                                     .secretKey = settings.secretKey,
                                     .facebookApplicationId = settings.facebookApplicationId});
    if (refused && (settings.accessKey.empty() || settings.secretKey.empty()))
        platform::log(MISSING_KEYS_HINT);
}

} // namespace app
