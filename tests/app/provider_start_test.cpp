// The start-up's step 8 with the real provider: initialised with the keys and the Facebook
// application id, or, without keys or without its artwork, off with its reason on the log
// while the speedometer runs on.
#include "app_fixture.h"

#include "app/provider_feature.h"
#include "provider/theme_loader.h"
#include "support/scratch.h"

namespace {

// Puts the real provider feature in place of the recording one. The base class's `feature` and
// `provider` pointers stay null because startApp() is not used.
class ProviderStart : public app_test::AppTest {
protected:
    // TearDown resets `main` before this member is destroyed, so the app does not outlive the
    // files it was given.
    platform::MemoryFiles files;
    app::GameProviderFeature* games = nullptr;

    // The file store goes into the runtime before Main is built from it. The disclaimer is
    // accepted at the end, so a test begins without an open alert.
    app::Main& startWithProvider() {
        rt.files = &files;
        app::Features f;
        auto g = std::make_unique<app::GameProviderFeature>();
        games = g.get();
        f.provider = std::move(g);
        main = std::make_unique<app::Main>(rt, settings, std::move(f));
        main->start();
        acceptDisclaimer();
        return *main;
    }
    // Matches a whole line, not a part of one.
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Eleven samples are the least that yield a speed: 10 m/s becomes a record of 36.00 km/h.
    void speedometerStillWorks() {
        speeds(10, 11);
        EXPECT_EQ(readout(1), "36.00") << "today's record in km/h";
    }
};

TEST_F(ProviderStart, InitialisesTheProvidersOwnClient) {
    // The fixture's stage knows only the assets folder. Without this further folder the provider
    // does not find its artwork and stays off.
    stage.addResourceDir(VELMORA_BINARY_DIR);
    settings.HC_Access_Key = std::string(40, 'a');
    settings.HC_Secret_Key = std::string(40, 'b');
    auto& m = startWithProvider();
    provider::halvaneGameProvider* p = games->provider();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->enabled());
    EXPECT_EQ(p->cc.HC_ACCESS_KEY, settings.HC_Access_Key);
    EXPECT_EQ(p->cc.HC_URL, settings.HC_URL);
    EXPECT_TRUE(p->_usesFacebook);
    EXPECT_EQ(p->signIn._facebookAppId, settings.fbAppId);
    // The overlay is created during init but stays hidden until something is shown.
    ASSERT_TRUE(p->overlay._bg);
    EXPECT_FALSE(p->overlay._bg->isVisible());
    EXPECT_TRUE(m.cloud().HC_ACCESS_KEY.empty()) << "the app's own client waits for a login";
    speedometerStillWorks();
}

// The artwork is present, so the keys alone are the reason for being off. The configured portal
// address has to appear in the message.
TEST_F(ProviderStart, WithoutKeysTheProviderIsOffAndTheAppRunsOn) {
    stage.addResourceDir(VELMORA_BINARY_DIR);
    settings.developerPortal = "https://portal.velmora.test";
    startWithProvider();
    EXPECT_TRUE(
        logged("ERROR: You must supply a accessKey obtained from https://portal.velmora.test"));
    EXPECT_TRUE(logged(app::MISSING_KEYS_HINT));
    ASSERT_TRUE(games->provider());
    EXPECT_FALSE(games->provider()->enabled());
    // A provider that is off must ignore show() and send no request.
    games->provider()->show("leaderboards");
    EXPECT_TRUE(http.calls().empty());
    speedometerStillWorks();
}

// Here the keys are given and the extra resource folder is left out, so the artwork alone is the
// reason.
TEST_F(ProviderStart, WithoutItsArtworkTheProviderIsOffAndTheAppRunsOn) {
    settings.HC_Access_Key = std::string(40, 'a');
    settings.HC_Secret_Key = std::string(40, 'b');
    startWithProvider();
    EXPECT_TRUE(logged(provider::MISSING_ASSETS_ERROR));
    EXPECT_FALSE(games->provider()->enabled());
    speedometerStillWorks();
}

// The default is written in two places, the app's settings and the provider, which must stay
// equal.
TEST_F(ProviderStart, ThePortalsDefaultIsTheProviders) {
    EXPECT_EQ(app::Settings{}.developerPortal, provider::DEFAULT_DEVELOPER_PORTAL);
}

} // namespace
