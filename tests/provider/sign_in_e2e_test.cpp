// The provider's sign-in end to end: the real HTTPS client, the Facebook bridge and the cache
// file on disk against the local service started in-process. A "run" is one provider on the
// same files and credential storage, so a second run is a restart of the app.
#include "provider_fixture.h"

#include "platform/base/net/curl_http.h"
#include "platform/base/storage/credentials.h"
#include "platform/social/facebook.h"
#include "service/service_fixture.h"
#include "support/temp_dir.h"

#include <map>

namespace {

using provider_test::recordingWindows;
using provider_test::Shown;
using servicetest::TEST_PASSWORD;

// The limit given to loop.settle(); a test whose requests are not finished by then fails.
constexpr std::int64_t SETTLE_MS = 30000;
const char* EMAIL = "simulator@velmora.test";
const char* FACEBOOK_ID = "100000000000001";

// The members are declared in the order they depend on each other. The temporary directory comes
// first and is therefore removed last, after the stores that work in it.
class SignInE2E : public servicetest::ServiceTest {
protected:
    testsupport::TempDir dir;
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    // The client is told to trust the certificate file of the local server. This initialiser runs
    // before SetUp(), so the service must already be available when the fixture is constructed.
    platform::CurlHttpClient http{loop, {.caFile = service().server->caFile()}};
    platform::DataPlaces places = platform::DataPlaces::resolve(dir.path(), dir.path());
    platform::DiskFiles files{places};
    platform::FileCredentialStore credentials{places.credentialsDir};
    platform::Runtime rt{loop};
    std::unique_ptr<platform::GraphFacebookBridge> bridge;
    // The provider gets only a plain pointer to this caller, so the caller has to live at least as
    // long as the provider does.
    std::unique_ptr<platform::FacebookBridge> providerFacebook;
    velmora_test::LogCapture log;
    Shown shown;
    std::unique_ptr<provider::halvaneGameProvider> provider;

    void SetUp() override {
        ServiceTest::SetUp();
        // The directories have to exist before a test writes a cache file or a credential into
        // them.
        ASSERT_TRUE(places.create());
        rt.stage = &stage;
        rt.ui = &ui;
        rt.http = &http;
        rt.files = &files;
        rt.credentials = &credentials;
        bridge = std::make_unique<platform::GraphFacebookBridge>(
            loop, http,
            platform::GraphBridgeOptions{.graphURL = "https://" + host() + "/graph",
                                         .credentials = &credentials,
                                         .prompt = {}});
        providerFacebook = bridge->newCaller();
    }
    // Goes from user to used: the provider points to its caller, and the caller came from the
    // bridge.
    void TearDown() override {
        provider.reset();
        providerFacebook.reset();
        bridge.reset();
    }
    // Asks the server for its port at each call, so no fixed port is assumed.
    std::string host() const { return "127.0.0.1:" + std::to_string(service().server->port()); }

    // A run of the app: a new provider on the same stores.
    provider::halvaneGameProvider& run() {
        // The old provider is destroyed before the new one starts, so the two never work on the
        // same files at once, as with a real restart. A reference from an earlier run() is
        // dangling from here on.
        provider.reset();
        // Emptied in place: the calls read after a restart are those of the new run alone.
        shown = {};
        provider = std::make_unique<provider::halvaneGameProvider>(
            rt, provider::ProviderOptions{.serviceHost = host(),
                                          .facebook = providerFacebook.get(),
                                          .windows = recordingWindows(shown)});
        EXPECT_FALSE(provider->init("halvane", {.accessKey = servicetest::ACCESS_KEY,
                                                .secretKey = servicetest::SECRET_KEY,
                                                .facebookApplicationId = "417305926184730"}));
        return *provider;
    }
    void settle() { ASSERT_TRUE(loop.settle(SETTLE_MS)) << "requests still in flight"; }

    // The file once the provider's coalesced write that is still due is made.
    dashboard::CacheRecord cacheFile() {
        // Without the flush the file could lag behind the provider's record, since writes are held
        // back and combined.
        if (provider) (void)provider->caches.flush();
        const auto text = files.read(platform::FileDir::Documents, "cData");
        auto file = text ? provider::decodeCacheFile(*text) : std::nullopt;
        EXPECT_TRUE(file) << "no readable cache file";
        return file ? file->record : dashboard::CacheRecord{};
    }
    std::optional<std::string> secret() {
        return credentials.get(provider::ProviderCache::SECRET_NAME);
    }
    // How many requests of each path the service answered since the last reset.
    std::map<std::string, int> served() {
        // The service's own log is counted, so this shows what really arrived and not what the
        // client meant to send.
        std::map<std::string, int> out;
        for (const auto& r : get("admin/requests", {{"count", "500"}}).body) {
            std::string path = r["path"];
            // Profile requests carry the user's id in the path. Folding them into one key makes
            // three friends' profiles count as {"/users/ID", 3}; forgot.json sits under the same
            // prefix but is no profile and keeps its name.
            if (path.rfind("/users/", 0) == 0 && path != "/users/forgot.json") path = "/users/ID";
            ++out[path];
        }
        return out;
    }
    // The sign-in filled what the windows show from the seed.
    void cacheHoldsTheSeed() {
        // Reading the file flushes the provider first, so the comparison with its record in memory
        // is made on the latest state.
        const dashboard::CacheRecord c = cacheFile();
        EXPECT_EQ(c, provider->caches._cache) << "the file holds exactly the provider's record";
        EXPECT_EQ(c._userCache["email"], EMAIL);
        EXPECT_EQ(c._infoCache["name"], "Velmora");
        ASSERT_EQ(c._leaderboardsCache.size(), 2u);
        EXPECT_EQ(c._leaderboardDetailsCache.size(), 2u);
        EXPECT_EQ(c._achievementsCache.size(), 3u);
        ASSERT_EQ(c._newsCache.size(), 3u);
        ASSERT_EQ(c._friendsCache.size(), 3u);
        // Every friend in the list must have a profile in the details cache under the same id,
        // with the same user name; a right count alone would not show a profile stored under the
        // wrong friend.
        for (const auto& f : c._friendsCache.toJson()) {
            const auto profile = c._friendDetailsCache.profile(f["friend_id"].get<std::string>());
            ASSERT_TRUE(profile);
            EXPECT_EQ((*profile)["username"], f["username"]) << "the friend's profile arrived";
        }
    }
};

TEST_F(SignInE2E, EmailAndPasswordThenARestartSignsInBySelf) {
    auto& p = run();
    p.show("leaderboards");
    EXPECT_EQ(shown.calls, std::vector<std::string>{"halvaneWelcomeDialog.show"});
    // The dialogs are recording doubles without text fields, so the test sets the password that a
    // typed one would have left. It is expected in the credential store afterwards.
    p.signIn._pass = TEST_PASSWORD;
    p.authenticateUser(EMAIL, TEST_PASSWORD);
    settle();
    EXPECT_TRUE(p.cc.isLoggedIn);
    EXPECT_EQ(shown.count("halvaneCloudLeaderboards.show"), 2) << "opened, then the one reload";
    EXPECT_EQ(p._currentSection, dashboard::S_LEADERBOARDS);
    cacheHoldsTheSeed();
    EXPECT_EQ(cacheFile()._loginMode, "w");
    EXPECT_EQ(secret(), TEST_PASSWORD);
    // Searches the raw text and not the decoded record, so the password would be found under any
    // key. The file was flushed by the checks above.
    const std::string onDisk = *files.read(platform::FileDir::Documents, "cData");
    EXPECT_EQ(onDisk.find(TEST_PASSWORD), std::string::npos);
    // The maps are compared whole: a path that is missing, extra or asked for once too often
    // fails.
    EXPECT_EQ(served(), (std::map<std::string, int>{{"/user_sessions/user_login.json", 1},
                                                    {"/my_profile.json", 1},
                                                    {"/leaderboards.json", 2},
                                                    {"/info.json", 1},
                                                    {"/friends.json", 1},
                                                    {"/news.json", 1},
                                                    {"/achievements.json", 1},
                                                    {"/users/ID", 3}}));

    // The next start: the restore signs in without any dialog being used.
    auto& q = run();
    q.show("news");
    // Checked before the loop runs, while the restore cannot have been answered yet; after
    // settle() the indicator must be gone again.
    EXPECT_EQ(q.overlay._activityIndicator->alpha(), 1);
    settle();
    EXPECT_TRUE(q.cc.isLoggedIn);
    EXPECT_TRUE(shown.has("halvaneNews.show"));
    EXPECT_EQ(q.overlay._activityIndicator->alpha(), 0);
    EXPECT_TRUE(ui.alerts().empty());
}

TEST_F(SignInE2E, AWrongStoredPasswordEndsInTheAlertAndTheLoginDialogStillWorks) {
    dashboard::CacheRecord r;
    r._userCache = {{"email", EMAIL}};
    r._loginMode = "w";
    r._sessionCache = "";
    ASSERT_TRUE(files.write(platform::FileDir::Documents, "cData", provider::encodeCacheFile(r)));
    // Together with mode "w" and the email in the file this is enough for the provider to try a
    // restore without the user, which the service then refuses.
    ASSERT_TRUE(credentials.put(provider::ProviderCache::SECRET_NAME, "not the password"));
    auto& p = run();
    p.show("friends");
    settle();
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].title, "Halvane Cloud");
    EXPECT_EQ(ui.alerts()[0].message, "Invalid email or password");
    EXPECT_FALSE(p.cc.isLoggedIn);
    EXPECT_FALSE(secret()) << "a refused secret is not replayed";
    // The friends window that was asked for has not come up, since the sign-in failed.
    EXPECT_EQ(shown.calls, std::vector<std::string>{"halvaneWelcomeDialog.show"});
    // Answers the alert, so the second attempt does not start with it still open.
    ASSERT_TRUE(ui.press(1));

    p.showLoginDialog();
    p.signIn._pass = TEST_PASSWORD;
    p.authenticateUser(EMAIL, TEST_PASSWORD);
    settle();
    EXPECT_TRUE(p.cc.isLoggedIn);
    // show("friends") is not called again: the section asked for before the failed restore is
    // remembered and opens after the later sign-in.
    EXPECT_TRUE(shown.has("halvaneCloudFriends.show"));
    EXPECT_EQ(secret(), TEST_PASSWORD);
    cacheHoldsTheSeed();
}

TEST_F(SignInE2E, FacebookThroughTheBridgeThenARestartInModeF) {
    // A session the bridge kept from an earlier start: its login needs no device prompt.
    const auto token =
        post("admin/graph/token", {{"facebook_id", FACEBOOK_ID}, {"name", "Velmora Driver"}});
    ASSERT_TRUE(token.body.contains("access_token")) << token.text;
    ASSERT_TRUE(
        credentials.put("facebookSessionToken", token.body["access_token"].get<std::string>()));
    // Made anew so that it starts with the session stored just above; the bridge from SetUp() was
    // created before that. This has to precede run(), which hands the provider the caller taken
    // from the new bridge.
    bridge = std::make_unique<platform::GraphFacebookBridge>(
        loop, http,
        platform::GraphBridgeOptions{
            .graphURL = "https://" + host() + "/graph", .credentials = &credentials, .prompt = {}});
    providerFacebook = bridge->newCaller();
    // The app signs in through the same bridge at the same time, with its own listener.
    std::vector<platform::FacebookEvent> app;
    // The listener asks for "me" only once the session event has come, which gives the app exactly
    // two events: its login and that answer. The provider's own login goes through its separate
    // caller and must not appear in `app`.
    bridge->login("417305926184730",
                  [&](const platform::FacebookEvent& e) {
                      app.push_back(e);
                      if (e.kind == "session") bridge->request("me");
                  },
                  {"publish_stream", "email"});

    auto& p = run();
    p.show("achievements");
    p.facebookLogin();
    settle();
    EXPECT_TRUE(p.cc.isLoggedIn);
    EXPECT_EQ(p.signIn._facebookId, FACEBOOK_ID);
    EXPECT_TRUE(shown.has("halvaneCloudAchievements.show"));
    const dashboard::CacheRecord c = cacheFile();
    EXPECT_EQ(c._loginMode, "f");
    // In mode "f" the cache file holds the Facebook id, while the access token is what the
    // credential store keeps as the secret.
    EXPECT_EQ(c._sessionCache, FACEBOOK_ID);
    EXPECT_EQ(c._userCache["username"], "Velmora Driver") << "the back end's profile came after";
    EXPECT_EQ(secret(), token.body["access_token"]);
    ASSERT_EQ(app.size(), 2u) << "the app hears its own login and its own answer only";
    EXPECT_EQ(app[0].phase, "login");
    EXPECT_EQ(app[1].path, "me");
    EXPECT_NE(app[1].response.find(FACEBOOK_ID), std::string::npos);

    auto& q = run();
    // Only show() is called in this run, not facebookLogin(): the mode in the file makes the
    // provider sign in through Facebook by itself. That accounts for the second
    // /facebook_login.json, one for each run.
    q.show("dashboard");
    settle();
    EXPECT_TRUE(q.cc.isLoggedIn);
    EXPECT_TRUE(shown.has("halvaneCloudDashboard.show"));
    EXPECT_EQ(served()["/facebook_login.json"], 2);
}

TEST_F(SignInE2E, OneFailedRequestOfTheFetchLeavesItsCacheAndTheRestArrives) {
    // Makes the service drop a single request for the friends list. The echoed path is checked
    // first, because without the fault in place the test would exercise an ordinary sign-in.
    auto fault =
        post("admin/faults", {{"kind", "drop"}, {"count", "1"}, {"path", "/friends.json"}});
    ASSERT_EQ(fault.body["path"], "/friends.json") << fault.text;
    auto& p = run();
    p.show("leaderboards");
    p.signIn._pass = TEST_PASSWORD;
    p.authenticateUser(EMAIL, TEST_PASSWORD);
    settle();
    EXPECT_TRUE(p.cc.isLoggedIn);
    const dashboard::CacheRecord c = cacheFile();
    // The cache was empty before the sign-in, so "unchanged" here means an empty array and not a
    // null.
    EXPECT_EQ(c._friendsCache.toJson(), platform::Json::array())
        << "no data: the friends stay as they were";
    EXPECT_EQ(c._newsCache.size(), 3u);
    EXPECT_EQ(c._achievementsCache.size(), 3u);
    // The dropped request is counted like the ones that were answered. If it were not, the counter
    // would stop at 5 and the open window would miss its reload.
    EXPECT_EQ(p.caches._cacheCounter, 6);
    EXPECT_EQ(shown.count("halvaneCloudLeaderboards.show"), 2) << "the reload at the sixth";
    EXPECT_TRUE(ui.alerts().empty()) << "a failed fetch request is not shown";
}

} // namespace
