#include "app_fixture.h"

#include "client/encoders.h"

#include "support/param_name.h"

#include <algorithm>

namespace {

using app_test::AppTest;

// Searching backwards from position 0 can match only at the start of a line, so a line that merely
// contains the prefix further on is kept.
std::vector<std::string> without(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) != 0) out.push_back(l);
    return out;
}

TEST_F(AppTest, StartUpRunsInOrderWithItsDebugLines) {
    startApp();
    // The whole sequence is compared, so an added, lost or moved step fails here. The back end's
    // own lines are taken out first, as they are not steps of the start.
    EXPECT_EQ(without(lines, "Halvane Cloud"),
              (std::vector<std::string>{"maxSpeedTodayFloat = 0", "maxSpeedEverSpeedFloat = 0",
                                        "hook providerInit", "facebookID = -",
                                        "facebookIDPreference not set yet",
                                        "hook registerScoresListener", "saved unit was: km/h",
                                        "hook createRecordsScreen", "hook fillRecordsScreen"}));
    EXPECT_EQ(provider->id, "halvane");
    EXPECT_TRUE(location.hasListener());
    EXPECT_EQ(platform::device().statusBarStyle, "dark");
    EXPECT_FALSE(platform::device().idleTimerEnabled);
}

TEST_F(AppTest, ProviderGetsTheKeysAndTheFacebookApplicationId) {
    // Set before the start, because the provider is given its keys while the app starts up.
    settings.HC_Access_Key = "access";
    settings.HC_Secret_Key = "secret";
    startApp();
    EXPECT_EQ(provider->settings.accessKey, "access");
    EXPECT_EQ(provider->settings.secretKey, "secret");
    EXPECT_EQ(provider->settings.facebookApplicationId, settings.fbAppId);
}

TEST_F(AppTest, HooksSeeTheStateOfTheirStep) {
    std::vector<std::string> seen;
    app::Features f;
    auto r = std::make_unique<app_test::RecordingFeature>();
    // Notes the app's state at the moment of each hook, which the log alone would not show. It has
    // to be set before the feature is moved into f, after which r is null.
    r->onCall = [&](const std::string& name, app::Main& m) {
        seen.push_back(name + (location.hasListener() ? " listening" : "") +
                       " alerts=" + std::to_string(ui.alerts().size()));
        if (name == "createRecordsScreen") {
            // The main screen must already exist, with its readouts filled, when the records
            // screen is created.
            EXPECT_EQ(m.mainScreen().readout(0).text(), "0.00");
        }
    };
    f.records = std::move(r);
    platform::device().environment = "simulator";
    main = std::make_unique<app::Main>(rt, settings, std::move(f));
    main->start();
    // No entry says "listening": the location listener is attached after the last of these hooks.
    // The alert count goes from 0 to 1 between createRecordsScreen and simulatorLogin, which is
    // where the disclaimer opens.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "registerScoresListener alerts=0", "createRecordsScreen alerts=0",
                        "simulatorLogin alerts=1", "fillRecordsScreen alerts=1"}));
    EXPECT_TRUE(main->fbLoggedIn());
}

TEST_F(AppTest, FirstStartOnEmptyStoresWritesTheDefaults) {
    startApp();
    // Compares the complete store, so it also shows that no date of today's record is written
    // before a speed has arrived.
    EXPECT_EQ(prefs.all(), (platform::PreferenceEntries{{"defaultSegmentUserPreference", 1.0},
                                                        {"facebookIDPreference", "-"},
                                                        {"fbAccess_tokenPreference", "-"},
                                                        {"maxSpeedEverPreference", 0.0},
                                                        {"maxSpeedTodayPreference", 0.0}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readout(i), "0.00");
    EXPECT_EQ(main->mainScreen().unitLabel(0).text(), "km/h");
    EXPECT_EQ(main->access_token(), "-");
    EXPECT_TRUE(http.calls().empty());
}

struct ModelCase {
    const char* model;
    bool ads;
    // GoogleTest finds this overload by argument-dependent lookup and prints the model instead of
    // the struct's raw bytes.
    friend void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.model; }
};
class Advertising : public AppTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(Advertising, OnlyOnExactlyTheseModels) {
    platform::device().model = GetParam().model;
    startApp();
    const bool called = std::count(lines.begin(), lines.end(), "hook startAdvertising") == 1;
    EXPECT_EQ(called, GetParam().ads);
    // It comes right after the records are read.
    if (called) {
        // Entries 0 and 1 are the two stored speeds, so 2 is the first place after them.
        EXPECT_EQ(lines[2], "hook startAdvertising");
    }
}

// The match is on the whole name and on case: "iPhone 15" fails although it begins with a listed
// model, and so does "ipad".
INSTANTIATE_TEST_SUITE_P(Models, Advertising,
                         testing::Values(ModelCase{"iPad", true}, ModelCase{"iPhone", true},
                                         ModelCase{"iPod", true}, ModelCase{"iPhone 15", false},
                                         ModelCase{"ipad", false}, ModelCase{"Nexus", false},
                                         ModelCase{"Linux", false}),
                         velmora_test::PrintedName());

TEST_F(AppTest, AStoredFacebookIdStartsTheLoginBeforeTheMainScreen) {
    (void)prefs.save({{"facebookIDPreference", std::string("100000000000001")}});
    startApp();
    // A line that was never logged gets the index lines.size(), so its absence fails any
    // comparison where it stands on the left.
    const auto at = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) - lines.begin();
    };
    EXPECT_LT(at("facebookID = 100000000000001"), at("facebook.login called"));
    EXPECT_LT(at("facebook.login called"), at("hook startFacebookLogin"));
    EXPECT_LT(at("hook startFacebookLogin"), at("saved unit was: km/h"));
    EXPECT_EQ(main->facebookID(), "100000000000001");
}

TEST_F(AppTest, AStoredTokenMovesIntoTheCredentialStorage) {
    (void)prefs.save({{"fbAccess_tokenPreference", std::string("EAAtok")}});
    startApp();
    EXPECT_EQ(credentials.entries().at("fbAccess_tokenPreference"), "EAAtok");
    // The preference is set to "-", the same text an app without a token stores, so the token is
    // left in one place only.
    EXPECT_EQ(platform::textOr(*pref("fbAccess_tokenPreference"), "?"), "-");
    EXPECT_EQ(main->access_token(), "EAAtok");
    // The token must not show up in any log line, neither while it is moved nor when it is read.
    for (const auto& l : lines)
        EXPECT_EQ(l.find("EAAtok"), std::string::npos) << l;
    // A restart reads it from the protected storage.
    restart();
    EXPECT_EQ(main->access_token(), "EAAtok");
}

TEST_F(AppTest, AFailedTokenMoveKeepsTheTokenWhereItWas) {
    (void)prefs.save({{"fbAccess_tokenPreference", std::string("EAAtok")}});
    // Set before the start, since that is when the move is tried. The preference then holds the
    // only stored copy, so it may be cleared only after a successful write.
    credentials.failWrites = true;
    startApp();
    EXPECT_EQ(platform::textOr(*pref("fbAccess_tokenPreference"), "?"), "EAAtok");
    EXPECT_EQ(main->access_token(), "EAAtok");
    for (const auto& l : lines)
        EXPECT_EQ(l.find("EAAtok"), std::string::npos) << l;
}

TEST_F(AppTest, ATokenInBothPlacesLeavesOnlyTheProtectedOne) {
    (void)credentials.put("fbAccess_tokenPreference", "new");
    (void)prefs.save({{"fbAccess_tokenPreference", std::string("old")}});
    startApp();
    // The protected copy wins: "old" is neither used nor written over "new", and the preference is
    // still cleared to "-".
    EXPECT_EQ(main->access_token(), "new");
    EXPECT_EQ(platform::textOr(*pref("fbAccess_tokenPreference"), "?"), "-");
}

TEST_F(AppTest, FirstTenEventsReadZeroThenTheTrimmedMean) {
    startApp();
    for (int i = 1; i <= 10; ++i) {
        location.pushSpeed(i);
        EXPECT_EQ(readout(0), "0.00") << i;
    }
    location.pushSpeed(100);
    // The window now holds 2 to 10 and 100. Without the three smallest and the three largest, 5,
    // 6, 7 and 8 remain; their mean of 6.5 times 3.6 is 23.40, and the outlier of 100 has no
    // effect.
    EXPECT_EQ(readout(0), "23.40"); // 6.5 m/s
    EXPECT_EQ(readout(1), "23.40");
    EXPECT_EQ(readout(2), "23.40");
}

TEST_F(AppTest, ARisingRecordIsSubmittedKmhThenMph) {
    startApp();
    speeds(10, 10);
    // Used below as the index of the first new request, so the two earlier ones don't shift the
    // check.
    const std::size_t before = http.calls().size(); // the first event of the day: two at 0
    EXPECT_EQ(before, 2u);
    location.pushSpeed(10);
    // An ASSERT, because the next lines index into these calls.
    ASSERT_EQ(http.calls().size(), before + 2);
    const auto& kmh = http.calls()[before].request;
    const auto& mph = http.calls()[before + 1].request;
    EXPECT_NE(kmh.url.find("leaderboards/kmhboard/scores.json"), std::string::npos) << kmh.url;
    EXPECT_NE(mph.url.find("leaderboards/mphboard/scores.json"), std::string::npos) << mph.url;
    // Joins address and body, so the check holds whichever of the two carries the value; a request
    // without a body adds nothing.
    auto all = [](const platform::HttpRequest& r) { return r.url + (r.body ? *r.body : ""); };
    // The values go unrounded, in the client's number text, form-encoded.
    EXPECT_NE(all(kmh).find("value=" + client::formEncode(client::numberText(36))),
              std::string::npos)
        << all(kmh);
    // The app's mph factor is 2.25 per m/s, so 10 m/s gives 22.5.
    EXPECT_NE(all(mph).find("value=" + client::formEncode(client::numberText(22.5))),
              std::string::npos)
        << all(mph);
    EXPECT_EQ(readout(0), "36.00");
    // Only a strictly higher speed counts as a rise.
    location.pushSpeed(10); // equal: nothing more
    EXPECT_EQ(http.calls().size(), before + 2);
}

// Signed out, a rising record is still submitted: with the settings' keys, so that the back
// end's answer names the real reason (no signed-in user), never keys that are fine.
TEST_F(AppTest, ARecordSubmittedBeforeAnySignInCarriesTheSettingsKeys) {
    settings.HC_Access_Key = "access";
    settings.HC_Secret_Key = "secret";
    startApp();
    speeds(10, 10);
    // Without this the loop below could pass by checking no request at all.
    ASSERT_FALSE(http.calls().empty());
    for (const auto& call : http.calls()) {
        // Stays empty if the header is missing, which then fails the comparison.
        std::string authorization;
        for (const auto& [name, value] : call.request.headers)
            if (name == "Authorization") authorization = value;
        EXPECT_EQ(authorization, client::basicAuthHeader("access", "secret")) << call.request.url;
    }
}

TEST_F(AppTest, LocationErrorsOpenOneAlertEachAndChangeNothing) {
    (void)prefs.save({{"maxSpeedTodayPreference", 5.0}, {"maxSpeedEverPreference", 9.0}});
    startApp();
    acceptDisclaimer();
    // Counted after the start, which itself may save values.
    const auto savesBefore = prefs.saves.size();
    location.pushError(1, "no fix");
    // The same code a second time still opens its own alert; errors are not merged.
    location.pushError(1, "still no fix");
    ASSERT_EQ(ui.alerts().size(), 2u);
    EXPECT_EQ(ui.alerts()[0].title, "GPS Location Error");
    EXPECT_EQ(ui.alerts()[0].message, "no fix");
    EXPECT_EQ(ui.alerts()[1].message, "still no fix");
    EXPECT_EQ(ui.alerts()[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(lines.back(), "Location error: still no fix");
    // The stored 5 m/s, still shown as 18.00 km/h.
    EXPECT_TRUE(main->mainScreen().readout(1).text() == "18.00");
    EXPECT_EQ(prefs.saves.size(), savesBefore);
    EXPECT_TRUE(http.calls().empty());
    // Each press closes one alert, so the second succeeds only because both were open.
    EXPECT_TRUE(ui.press(1));
    EXPECT_TRUE(ui.press(1));
    // The window is untouched: ten good samples still read 0.
    speeds(7, 10);
    // Had an error counted as a sample, these ten would have gone past the first ten that read 0.
    EXPECT_EQ(readout(0), "0.00");
}

TEST_F(AppTest, UnitSwitchStoresTheUnitAndSurvivesARestart) {
    (void)prefs.save({{"maxSpeedTodayPreference", 10.0}, {"maxSpeedEverPreference", 20.0}});
    startApp();
    acceptDisclaimer();
    tapScreen(160, 65);
    EXPECT_FALSE(main->kmhSelected());
    // The stored unit is 2 for mph and 1 for km/h. The speeds themselves stay in m/s, so a switch
    // only changes how they are shown: 10 m/s goes from 36.00 to 22.50.
    EXPECT_EQ(platform::numberOr(*pref("defaultSegmentUserPreference"), 0), 2);
    EXPECT_EQ(lines.back(), "Selected unit is: mph");
    EXPECT_EQ(readout(1), "22.50");
    EXPECT_EQ(readout(2), "45.00");
    EXPECT_EQ(main->mainScreen().unitLabel(2).text(), "mph");

    restart();
    EXPECT_FALSE(main->kmhSelected());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "saved unit was: mph"), lines.end());
    EXPECT_EQ(readout(1), "22.50");
    // The disclaimer opens again on every start and has to be accepted before the unit is switched
    // back.
    acceptDisclaimer();
    tapScreen(160, 65);
    EXPECT_TRUE(main->kmhSelected());
    EXPECT_EQ(platform::numberOr(*pref("defaultSegmentUserPreference"), 0), 1);
    EXPECT_EQ(lines.back(), "Selected unit is: km/h");
    EXPECT_EQ(readout(1), "36.00");
}

TEST_F(AppTest, AStoreThatCannotSaveLeavesTheRunsOwnStateAsItIs) {
    // Yesterday's record on a disk that has since filled up: 72 km/h today must stay 72.
    (void)prefs.save({{"maxSpeedTodayPreference", 30.0},
                      {"maxSpeedEverPreference", 40.0},
                      {"dateOfTodayRecordPreference", std::string("2026-12-22")}});
    startApp();
    acceptDisclaimer();
    // From here on the store keeps yesterday's date and its 30 m/s. An app that read them back
    // would take each sample for the first of a new day and lose the record.
    prefs.failWrites = true;
    tapScreen(160, 65); // to mph
    speeds(20, 11);
    // These thirteen push every 20 out of the window and bring the mean down to 5, so a record of
    // 20 can only come from the app's memory, not from the current speed.
    for (double speed : {18.0, 14.0, 10.0, 6.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0})
        location.pushSpeed(speed);
    EXPECT_FALSE(main->kmhSelected());
    EXPECT_EQ(main->mainScreen().unitLabel(1).text(), "mph");
    EXPECT_EQ(readout(1), "45.00"); // 20 m/s
    EXPECT_EQ(readout(2), "90.00"); // 40 m/s
    // The first sample of the day at 0 and the rise to 20, each to both boards: nothing more.
    EXPECT_EQ(http.calls().size(), 4u);
}

TEST_F(AppTest, RecordsSurviveARestart) {
    startApp();
    acceptDisclaimer();
    speeds(25, 11);
    EXPECT_EQ(readout(1), "90.00");
    restart();
    // The current speed is not stored: the new run starts with an empty window, while both records
    // come back.
    EXPECT_EQ(readout(0), "0.00");
    EXPECT_EQ(readout(1), "90.00");
    EXPECT_EQ(readout(2), "90.00");
    // Logged in m/s as stored, so 25 here matches 90.00 on the readout.
    EXPECT_EQ(lines[0], "maxSpeedTodayFloat = 25");
}

// Only exactly 1 means km/h; 1.5 is not rounded, and a stored 0 is not treated as missing. A value
// that really is missing gets the default of 1.
class StoredUnit : public AppTest, public testing::WithParamInterface<double> {};
TEST_P(StoredUnit, AnythingButOneReadsAsMph) {
    (void)prefs.save({{"defaultSegmentUserPreference", GetParam()}});
    startApp();
    EXPECT_EQ(main->kmhSelected(), GetParam() == 1);
}
INSTANTIATE_TEST_SUITE_P(Values, StoredUnit, testing::Values(1.0, 0.0, 2.0, 3.0, 1.5),
                         velmora_test::PrintedName());

TEST_F(AppTest, TheDisclaimerIsUpAtStartAndAcceptingChangesNothing) {
    (void)prefs.save({{"maxSpeedTodayPreference", 10.0}, {"maxSpeedEverPreference", 20.0}});
    startApp();
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].message,
              "This app shall not be used on public roads! It has been developed for race track "
              "performance measurement only. Do not interact with the app while driving! Use at "
              "your own risk!");
    EXPECT_EQ(ui.alerts()[0].buttons, std::vector<std::string>{"I understand and accept!"});
    // Counted after the start, so that only a save caused by accepting would show.
    const auto saves = prefs.saves.size();
    acceptDisclaimer();
    EXPECT_TRUE(ui.alerts().empty());
    EXPECT_EQ(prefs.saves.size(), saves);
    EXPECT_EQ(readout(1), "36.00");
}

// The button counts from 1, as ui.press takes it. The two texts are the readouts expected
// afterwards in km/h, from stored records of 10 and 20 m/s.
struct ResetCase {
    int button;
    const char* today;
    const char* ever;
    friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << "button " << c.button; }
};
class ResetAlert : public AppTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(ResetAlert, EachButtonHasItsOutcome) {
    (void)prefs.save({{"maxSpeedTodayPreference", 10.0},
                      {"maxSpeedEverPreference", 20.0},
                      {"dateOfTodayRecordPreference", std::string("2026-12-23")}});
    startApp();
    acceptDisclaimer();
    tapScreen(270, 65);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].title, "RESET RECORDS?");
    EXPECT_EQ(ui.alerts()[0].message,
              "Do you really want to reset your records? Reset daily or all-time record?");
    EXPECT_EQ(ui.alerts()[0].buttons,
              (std::vector<std::string>{"Reset daily record", "Reset all-time record", "Cancel"}));
    ASSERT_TRUE(ui.press(GetParam().button));
    EXPECT_EQ(readout(1), GetParam().today);
    EXPECT_EQ(readout(2), GetParam().ever);
    // The store holds m/s, so it is converted to compare with the readout's text. The fallback of
    // -1 keeps a missing key apart from a record reset to 0.
    EXPECT_EQ(app::formatSpeed(3.6 * platform::numberOr(*pref("maxSpeedTodayPreference"), -1)),
              GetParam().today);
    EXPECT_EQ(app::formatSpeed(3.6 * platform::numberOr(*pref("maxSpeedEverPreference"), -1)),
              GetParam().ever);
    // A reset leaves the date of today's record alone, and it submits nothing.
    EXPECT_EQ(platform::textOr(*pref("dateOfTodayRecordPreference"), ""), "2026-12-23");
    EXPECT_TRUE(http.calls().empty());
}

// Button 2 clears both, as today's record can't stand above the all-time one. Button 3 cancels,
// leaving 36.00 and 72.00.
INSTANTIATE_TEST_SUITE_P(Buttons, ResetAlert,
                         testing::Values(ResetCase{1, "0.00", "72.00"},
                                         ResetCase{2, "0.00", "0.00"},
                                         ResetCase{3, "36.00", "72.00"}),
                         velmora_test::PrintedName());

TEST_F(AppTest, RecordsWithoutSignInShowsThePrompt) {
    startApp();
    acceptDisclaimer();
    tapScreen(50, 65);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].title, "Facebook Login");
    EXPECT_EQ(ui.alerts()[0].message, "You need to login with your Facebook account in order to "
                                      "submit scores and see the World records");
    EXPECT_EQ(ui.alerts()[0].buttons, (std::vector<std::string>{"Login", "Cancel"}));
    lines.clear();
    ASSERT_TRUE(ui.press(2));
    // Cancel logs nothing and starts no login, and the next tap on the same button asks again.
    EXPECT_TRUE(lines.empty());
    tapScreen(50, 65);
    ASSERT_TRUE(ui.press(1));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"facebook.login called", "hook startFacebookLogin"}));
}

TEST_F(AppTest, RecordsWhenSignedInRequestsTheScoresThenShowsTheScreen) {
    // In this environment the start signs in through the simulatorLogin hook, so the tap skips the
    // login prompt.
    platform::device().environment = "simulator";
    startApp();
    acceptDisclaimer();
    lines.clear();
    tapScreen(50, 65);
    EXPECT_TRUE(ui.alerts().empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"hook getSpeedRecords", "hook showRecordsScreen"}));
}

TEST_F(AppTest, WithoutFeaturesTheMissingStepsAreSkipped) {
    platform::device().environment = "simulator";
    startApp(false);
    // The simulator's sign-in is done by a feature hook. With no features it is skipped, the app
    // stays signed out, and the records button leads to the prompt instead.
    EXPECT_FALSE(main->fbLoggedIn());
    acceptDisclaimer();
    tapScreen(50, 65);
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].title, "Facebook Login");
}

TEST_F(AppTest, GermanSystemGetsTheGermanLabels) {
    platform::device().uiLanguage = "de";
    startApp();
    EXPECT_EQ(main->languageCode(), "de");
    EXPECT_EQ(ui.alerts()[0].title, "Warnung!");
    acceptDisclaimer();
    tapScreen(270, 65);
    // The escapes are the UTF-8 bytes of the capital O with umlaut; the S after them is no hex
    // digit, so the second escape ends there. The accepted disclaimer is gone, which makes this
    // alert the first.
    EXPECT_EQ(ui.alerts()[0].title, "REKORDE L\xc3\x96SCHEN?");
}

} // namespace

namespace {

TEST_F(AppTest, EventsAfterTheAppIsGoneReachNothing) {
    startApp();
    tapScreen(270, 65); // the reset alert over the disclaimer
    // Destroys the app while both its alerts are still open, so their buttons outlive the object
    // they were made for.
    main.reset();
    const auto saves = prefs.saves.size();
    EXPECT_FALSE(location.hasListener());
    EXPECT_TRUE(ui.press(1)); // "Reset daily record" of an app that is gone
    EXPECT_TRUE(ui.press(1));
    // The place of the unit switch: a tap there must no longer save a unit.
    tapScreen(160, 65);
    EXPECT_EQ(prefs.saves.size(), saves);
}

} // namespace
