// The start-up steps and screen actions that the world records screen, the Facebook sign-in
// and the advertising banner bring, and the start-up hook of a game-network provider. Main
// calls each at its place in the start-up and on the RECORDS button; a feature that is not
// given is skipped, so nothing stands in for it.
//
//   app::Features f;
//   f.records = std::make_unique<app::SocialFeature>();   // a RecordsFeature
//   app::Main main(rt, settings, std::move(f));
#pragma once

#include "app/lap_options.h"
#include "app/run_options.h"

#include <memory>
#include <string>

namespace app {

class Main;

class RecordsFeature {
public:
    virtual ~RecordsFeature() = default;
    // Start-up: the banner on iPad, iPhone and iPod (Main checks the model first).
    virtual void startAdvertising(Main& main) = 0;
    // Start-up with a stored Facebook id, and the sign-in prompt's "Login". Main has written
    // the line "facebook.login called" before it calls this.
    virtual void startFacebookLogin(Main& main) = 0;
    // Start-up: the scores listener on the leaderboards of main.cloud().
    virtual void registerScoresListener(Main& main) = 0;
    // Start-up: the world records screen's group, hidden.
    virtual void createRecordsScreen(Main& main) = 0;
    // Start-up in the simulator, after its two text lines: the test login; sets fbLoggedIn.
    virtual void simulatorLogin(Main& main) = 0;
    // Start-up: background, list with its placeholder row, bar, title and buttons.
    virtual void fillRecordsScreen(Main& main) = 0;
    // RECORDS while signed in: the scores of the current unit's board, then the screen.
    virtual void getSpeedRecordsForCurrentUnit(Main& main) = 0;
    virtual void showRecordsScreen(Main& main) = 0;
};

// What the provider's init receives.
struct ProviderSettings {
    std::string accessKey;
    std::string secretKey;
    std::string facebookApplicationId;
};

class ProviderFeature {
public:
    virtual ~ProviderFeature() = default;
    // Start-up: init with the provider id "halvane" and the settings.
    virtual void init(Main& main, const std::string& providerId,
                      const ProviderSettings& settings) = 0;
};

struct Features {
    std::unique_ptr<RecordsFeature> records;
    std::unique_ptr<ProviderFeature> provider;
    // Lap timing (the band, the laps screen), when the run has a circuit or circuits to search.
    LapOptions laps{};
    // Performance runs (0-100 km/h, the quarter mile, braking...) and their screen.
    RunTimingOptions runs{};
};

} // namespace app
