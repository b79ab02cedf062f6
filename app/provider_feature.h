// The game-network provider as the app's start-up sets it up (step 8): loaded on the app's
// runtime and initialised with the provider id, the back-end keys and the Facebook
// application id. A provider whose theme or init fails has said why on the debug log and
// stays disabled; the speedometer runs on.
//
//   app::Features f;
//   f.provider = std::make_unique<app::GameProviderFeature>(providerFacebook);
//   app::Main main(rt, settings, std::move(f));   // main.start() runs init
#pragma once

#include "app/features.h"

#include "dashboard/window_interfaces.h"
#include "provider/halvane_game_provider.h"

#include <memory>

namespace app {

// Logged after the provider's own message when it refuses to start for want of a key.
inline constexpr const char* MISSING_KEYS_HINT =
    "The back end's keys come from the settings: HC_Access_Key and HC_Secret_Key in "
    "velmora.settings in the data folder, or in the file that --settings names; "
    "service/run-local starts a local back end and writes such a file";

class GameProviderFeature final : public ProviderFeature {
public:
    // facebook: the provider's own caller of the Facebook bridge (null: no Facebook sign-in).
    explicit GameProviderFeature(platform::FacebookBridge* facebook = nullptr,
                                 dashboard::Windows windows = {});

    void init(Main& main, const std::string& providerId, const ProviderSettings& settings) override;

    // Null before the start-up's init.
    provider::halvaneGameProvider* provider() const { return _provider.get(); }

private:
    platform::FacebookBridge* _facebook;
    dashboard::Windows _windows;
    std::unique_ptr<provider::halvaneGameProvider> _provider;
};

} // namespace app
