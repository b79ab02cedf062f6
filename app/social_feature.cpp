/*
 * Passes the records-screen and Facebook calls on to two helper objects that are built on first
 * use and then kept, and starts the advertising banner directly. Sign-in needs the records screen,
 * so asking for it builds both.
 */
#include "app/social_feature.h"

#include "app/main.h"

#include "platform/base/log.h"

namespace app {

RecordsScreen& SocialFeature::records(Main& main) {
    if (!_records) _records = std::make_unique<RecordsScreen>(main);
    return *_records;
}

FacebookSignIn& SocialFeature::signIn(Main& main) {
    if (!_signIn) {
        // The callback refers to the screen object itself, which outlives it: _records is set once
        // and, declared before _signIn, is destroyed after it.
        RecordsScreen& screen = records(main);
        _signIn = std::make_unique<FacebookSignIn>(
            main, [&screen] { screen.getSpeedRecordsForCurrentUnit(); });
    }
    return *_signIn;
}

void SocialFeature::adsListener(const platform::AdEvent& event) {
    if (event.isError) platform::log(platform::logExcerpt(event.response));
}

void SocialFeature::startAdvertising(Main& main) {
    platform::AdService* ads = main.runtime().ads;
    if (!ads) return;
    // The banner is asked for only when init returns true; with no ad service nothing happens.
    if (ads->init("iads", main.settings().adsAppId, &SocialFeature::adsListener))
        ads->show("banner", 0, 515);
}

void SocialFeature::startFacebookLogin(Main& main) {
    signIn(main).startFacebookLogin();
}

void SocialFeature::registerScoresListener(Main& main) {
    records(main).registerScoresListener();
}

void SocialFeature::createRecordsScreen(Main& main) {
    records(main).createRecordsScreen();
}

void SocialFeature::simulatorLogin(Main& main) {
    signIn(main).simulatorLogin();
}

void SocialFeature::fillRecordsScreen(Main& main) {
    records(main).fillRecordsScreen();
}

void SocialFeature::getSpeedRecordsForCurrentUnit(Main& main) {
    records(main).getSpeedRecordsForCurrentUnit();
}

void SocialFeature::showRecordsScreen(Main& main) {
    records(main).showRecordsScreen();
}

} // namespace app
