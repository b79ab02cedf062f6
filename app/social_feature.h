// The start-up steps and screen actions of the world records screen, the Facebook sign-in
// and the advertising banner, as the entry module calls them. The shell gives it to Main.
//
//   app::Features f;
//   f.records = std::make_unique<app::SocialFeature>();
//   app::Main main(rt, settings, std::move(f));
#pragma once

#include "app/facebook_sign_in.h"
#include "app/features.h"
#include "app/records_screen.h"

#include "platform/social/ads.h"

#include <memory>

namespace app {

class SocialFeature final : public RecordsFeature {
public:
    SocialFeature() = default;

    void startAdvertising(Main& main) override;
    void startFacebookLogin(Main& main) override;
    void registerScoresListener(Main& main) override;
    void createRecordsScreen(Main& main) override;
    void simulatorLogin(Main& main) override;
    void fillRecordsScreen(Main& main) override;
    void getSpeedRecordsForCurrentUnit(Main& main) override;
    void showRecordsScreen(Main& main) override;

    static void adsListener(const platform::AdEvent& event);

    // Made on the first call that needs them.
    RecordsScreen& records(Main& main);
    FacebookSignIn& signIn(Main& main);
    RecordsScreen* recordsScreen() const { return _records.get(); }

private:
    std::unique_ptr<RecordsScreen> _records;
    std::unique_ptr<FacebookSignIn> _signIn;
};

} // namespace app
