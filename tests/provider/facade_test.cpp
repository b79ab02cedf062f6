// The facade: loading, init and its messages, show by name signed in and signed out, the
// banners, the setters and the show operations that reload the cache file first.
#include "provider_fixture.h"

#include "provider/theme_loader.h"
#include "support/scratch.h"

#include <filesystem>

namespace {

using namespace provider_test;
using dashboard::CacheRecord;

// One pair of keys and the error it must give. A key that is absent and a key that is empty are
// separate inputs, and both are refused.
struct InitCase {
    const char* what;
    std::optional<std::string> accessKey, secretKey;
    const char* message; // nothing: init succeeds
};

// Runs the key check of init once for each InitCase.
class ProviderInit : public ProviderTest, public testing::WithParamInterface<InitCase> {};

TEST_P(ProviderInit, RefusesMissingKeysAccessKeyFirst) {
    // Built by hand and not with make(), because init itself is under test here. The portal
    // address given as an option must turn up in the error text.
    provider = std::make_unique<provider::halvaneGameProvider>(
        rt, provider::ProviderOptions{.developerPortal = "https://portal.test/keys"});
    // init gives back an error text, or nothing when it succeeds, so a true value means failure
    // here and in the tests below.
    const auto error = provider->init(
        "halvane", {.accessKey = GetParam().accessKey, .secretKey = GetParam().secretKey});
    if (!GetParam().message) {
        EXPECT_FALSE(error) << *error;
        EXPECT_TRUE(provider->enabled());
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GetParam().message);
    EXPECT_TRUE(log.contains(GetParam().message));
    EXPECT_FALSE(provider->enabled());
    EXPECT_FALSE(provider->overlay._bg) << "nothing set up";
    // A banner is the sharpest probe, since it needs no sign-in: if it stays away, the reason is
    // that the provider is not enabled.
    provider->show("post_highscore", {"100"});
    EXPECT_TRUE(shown.calls.empty());
}

// The third case lacks both keys, yet only the access key is named, which fixes the order of the
// checks.
INSTANTIATE_TEST_SUITE_P(
    Keys, ProviderInit,
    testing::Values(
        InitCase{"both", ACCESS_KEY, SECRET_KEY, nullptr},
        InitCase{"noAccess", std::nullopt, SECRET_KEY,
                 "ERROR: You must supply a accessKey obtained from https://portal.test/keys"},
        InitCase{"emptyAccessNoSecret", "", std::nullopt,
                 "ERROR: You must supply a accessKey obtained from https://portal.test/keys"},
        InitCase{"emptySecret", ACCESS_KEY, "",
                 "ERROR: You must supply a secretKey obtained from https://portal.test/keys"}),
    [](const auto& info) { return std::string(info.param.what); });

// Three providers on one runtime: one with the defaults, one with an application id and a single
// orientation, and one with both given but empty, which must behave like the defaults.
TEST_F(ProviderTest, InitTakesFacebookAndOrientationsAndBuildsTheOverlay) {
    auto& p = make();
    EXPECT_FALSE(p._usesFacebook);
    ASSERT_TRUE(p.overlay._bg);
    EXPECT_FALSE(p.overlay._bg->isVisible());
    ASSERT_TRUE(p.overlay._activityIndicator);
    // The indicator is built during init but kept fully transparent until it is wanted.
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);
    EXPECT_EQ(p.cc.HC_ACCESS_KEY, ACCESS_KEY);
    EXPECT_EQ(p.cc.HC_URL, "cloud.test");

    provider::halvaneGameProvider q(rt, {});
    ASSERT_FALSE(
        q.init("halvane", {.accessKey = ACCESS_KEY,
                           .secretKey = SECRET_KEY,
                           .facebookApplicationId = "417305926184730",
                           .supportedOrientations = std::vector<std::string>{"portrait"}}));
    EXPECT_TRUE(q._usesFacebook);
    EXPECT_EQ(q.signIn._facebookAppId, "417305926184730");
    EXPECT_EQ(q.overlay._orientations, std::vector<std::string>{"portrait"});
    provider::halvaneGameProvider r(rt, {});
    ASSERT_FALSE(r.init("halvane", {.accessKey = ACCESS_KEY,
                                    .secretKey = SECRET_KEY,
                                    .facebookApplicationId = "",
                                    .supportedOrientations = std::vector<std::string>{}}));
    EXPECT_FALSE(r._usesFacebook);
    EXPECT_EQ(r.overlay._orientations.size(), 4u) << "an empty list keeps the default";
}

// The only resource directory is an empty scratch directory, so the artwork cannot be found.
// Loading fails, and every later call must stay quiet.
TEST_F(ProviderTest, AProviderWithoutItsArtworkStaysDisabled) {
    const std::string empty = velmora_test::scratchDir("res");
    platform::Stage bare(loop, {320, 568, 1, {empty}});
    // The runtime is shared with the fixture, so its stage is swapped only for this test.
    rt.stage = &bare;
    provider::halvaneGameProvider p(rt, {.windows = recordingWindows(shown)});
    EXPECT_FALSE(p.loaded());
    EXPECT_TRUE(log.contains(provider::MISSING_ASSETS_ERROR));
    // The keys are good, so the error comes from the missing artwork: init repeats it and sets
    // nothing up.
    EXPECT_EQ(p.init("halvane", {.accessKey = ACCESS_KEY, .secretKey = SECRET_KEY}),
              provider::MISSING_ASSETS_ERROR);
    // One section and one banner, as the two take different ways through show.
    p.show("leaderboards");
    p.show("post_highscore", {"100"});
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_TRUE(http.calls().empty());
    // bare ends with this test while the runtime lives on, so the pointer has to go back to the
    // fixture's stage. The checks above are all EXPECT; an ASSERT that failed among them would
    // return before this line.
    rt.stage = &stage;
}

// Goes through the five section names on one provider. Each must open the welcome dialog and be
// remembered as the section to show after the sign-in.
TEST_F(ProviderTest, SignedOutEverySectionRestoresAndWelcomes) {
    auto& p = make();
    for (const char* name : {"dashboard", "achievements", "leaderboards", "friends", "news"}) {
        // Cleared in each round so that the comparison sees the calls of this name alone.
        shown.calls.clear();
        p.show(name);
        EXPECT_EQ(shown.calls, std::vector<std::string>{"halvaneWelcomeDialog.show"}) << name;
        EXPECT_EQ(p.signIn._requestedSection, name);
    }
    EXPECT_TRUE(http.calls().empty()) << "no stored sign-in, no login";
    // The loop ended with news. An unknown name and an empty one must leave that request standing.
    p.show("messages");
    p.show("");
    EXPECT_EQ(p.signIn._requestedSection, "news") << "other names do nothing";
}

// A section name for show and the window call it must lead to.
struct SectionCase {
    const char* name;
    const char* window;
};

class ProviderSignedIn : public ProviderTest, public testing::WithParamInterface<SectionCase> {};

// The login state is set by hand, so no request is needed. The section opens directly and nothing
// is kept waiting for a sign-in.
TEST_P(ProviderSignedIn, ShowsTheSectionAtOnce) {
    auto& p = make();
    p.cc.isLoggedIn = true;
    p.show(GetParam().name);
    EXPECT_EQ(shown.calls, std::vector<std::string>{GetParam().window});
    EXPECT_EQ(p.signIn._requestedSection, "");
}

// The window names are not built from the section names by one rule: most start with halvaneCloud,
// but news leads to halvaneNews.
INSTANTIATE_TEST_SUITE_P(
    Sections, ProviderSignedIn,
    testing::Values(SectionCase{"dashboard", "halvaneCloudDashboard.show"},
                    SectionCase{"achievements", "halvaneCloudAchievements.show"},
                    SectionCase{"leaderboards", "halvaneCloudLeaderboards.show"},
                    SectionCase{"friends", "halvaneCloudFriends.show"},
                    SectionCase{"news", "halvaneNews.show"}));

TEST_F(ProviderTest, BannersWorkSignedOutAndHideTheOverlay) {
    auto& p = make();
    // Init leaves the overlay hidden, so it is made visible first; otherwise the check that the
    // banner hides it would prove nothing. The same is done again before the second banner.
    p.overlay._bg->setIsVisible(true);
    p.show("post_highscore", {"1000"});
    EXPECT_EQ(shown.calls, std::vector<std::string>{"halvaneSubmitHighscore.show"});
    EXPECT_EQ(shown.lists.back(), Json::array({"1000"}));
    EXPECT_EQ(p._highscoreTable, std::vector<std::string>{"1000"});
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_EQ(p._currentSection, dashboard::S_POST_HIGHSCORE);

    p.overlay._bg->setIsVisible(true);
    // An achievement takes two arguments. The third is dropped, both from what the window receives
    // and from what the provider keeps.
    p.show("unlock_achievement", {"First Lap", "10", "ignored"});
    EXPECT_EQ(shown.lists.back(), Json::array({"First Lap", "10"}));
    EXPECT_EQ(p._achievementTable, (std::vector<std::string>{"First Lap", "10"}));
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_EQ(p.signIn._requestedSection, "") << "a banner is no section";

    shown.calls.clear();
    // Too few arguments open nothing: an achievement needs two and a highscore one.
    p.show("unlock_achievement", {"First Lap"});
    p.show("post_highscore");
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_TRUE(log.contains("halvaneGameProvider: post_highscore needs a score"));
}

// Here the artwork is there and the windows are recorded; only init is left out. Neither the
// banner nor the section may get through.
TEST_F(ProviderTest, ShowBeforeInitDoesNothing) {
    provider::halvaneGameProvider p(rt, {.windows = recordingWindows(shown)});
    p.show("post_highscore", {"5"});
    p.show("leaderboards");
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_TRUE(http.calls().empty());
}

TEST_F(ProviderTest, ShowLeaderboardsAndAchievementsPreferTheFilesList) {
    auto& p = make();
    // A list with a mark of its own, so that each check can tell whether the window received this
    // one or the one from the file.
    const Json passed = Json::array({{{"_id", "passed"}}});
    CacheRecord r;
    r._leaderboardsCache = Json::array({{{"_id", "b1"}, {"name", "Top speed (km/h)"}}});
    r._achievementsCache = Json::array({{{"name", "First Lap"}}});
    r._newsCache = Json::array({{{"title", "t"}}});
    // Written after make(), when the provider is already running. The file is read anew by each of
    // these show operations, so what the test changes between two calls takes effect without a new
    // provider.
    writeCache(r);
    p.showLeaderboards(passed);
    EXPECT_EQ(shown.lists.back(), r._leaderboardsCache);
    EXPECT_EQ(p.caches._cache, r) << "the file's record replaced the one in memory";
    p.showAchievements(passed);
    EXPECT_EQ(shown.lists.back(), r._achievementsCache);

    // A file without the list: the list passed; no file at all: the empty record's list.
    writeCacheText(R"({"_newsCache":[]})");
    p.showLeaderboards(passed);
    EXPECT_EQ(shown.lists.back(), passed);
    // With the file gone the list passed is not used: the window receives an empty list, unlike
    // the case before, where the file was there but lacked the list.
    ASSERT_TRUE(files.remove(platform::FileDir::Documents, "cData"));
    p.showAchievements(passed);
    EXPECT_EQ(shown.lists.back(), Json::array());
}

TEST_F(ProviderTest, TheOtherShowOperations) {
    auto& p = make();
    p.showFriends(Json::array({1}));
    p.showLeaderboardDetails(2, "extra");
    p.showNews();
    p.showDashboard();
    p.showRegisterDialog();
    // The recorder keeps the arguments in the order of the calls, so 0 belongs to the friends and
    // 1 to the leaderboard details. The latter is the bare number 2 and not a list.
    EXPECT_EQ(shown.lists[0], Json::array({1}));
    EXPECT_EQ(shown.lists[1], 2);
    shown.calls.clear();
    // The order matters: the welcome dialog goes first, then the old texts are cleared, and only
    // then is the login shown, so it never appears with earlier input.
    p.showLoginDialog();
    EXPECT_EQ(shown.calls, (std::vector<std::string>{"halvaneWelcomeDialog.hide",
                                                     "halvaneLoginDialog.cleanTexts",
                                                     "halvaneLoginDialog.show"}));
}

// The options hold no windows at all. Signed out, the call misses the welcome dialog; signed in,
// the same call misses the news window. Both are only logged and the provider keeps running.
TEST_F(ProviderTest, AMissingWindowIsSaidNotFatal) {
    provider = std::make_unique<provider::halvaneGameProvider>(rt, provider::ProviderOptions{});
    ASSERT_FALSE(provider->init("halvane", {.accessKey = ACCESS_KEY, .secretKey = SECRET_KEY}));
    provider->show("news");
    provider->cc.isLoggedIn = true;
    provider->show("news");
    EXPECT_TRUE(log.contains("halvaneGameProvider: this build has no halvaneWelcomeDialog"));
    EXPECT_TRUE(log.contains("halvaneGameProvider: this build has no halvaneNews"));
}

// The setters are tried on one provider in turn, so each check also sees what the earlier calls
// left.
TEST_F(ProviderTest, Setters) {
    auto& p = make();
    p.setTheme("cloud_assets.other");
    EXPECT_EQ(p._theme, "cloud_assets.other");
    EXPECT_EQ(p.conf().theme, "cloud_assets.other");
    EXPECT_EQ(p.conf().fileSuffix, "@2x") << "the sheet stays";
    p.set("debugEnabled", true);
    EXPECT_TRUE(p.cc.debugEnabled);
    // An unknown name is ignored: debugEnabled stays true although false is passed.
    p.set("somethingElse", false);
    EXPECT_TRUE(p.cc.debugEnabled);
    p.setAutoCreateAccounts(true);
    EXPECT_TRUE(p._autoCreateAccounts);
    p.getInfo();
    EXPECT_EQ(paths(), std::vector<std::string>{"info.json"});
    // The answer goes straight into the cache file, where cacheFile() reads it back.
    http.succeed(0, R"({"name":"Velmora","logo_url":"https://x/logo.png"})");
    EXPECT_EQ(cacheFile()._infoCache["name"], "Velmora");
}

TEST_F(ProviderTest, LeaderboardScoresGoThroughTheClient) {
    auto& p = make();
    // The call is made through the Delegate interface and not on the provider's own type, which
    // shows that the client can be reached that way. The board's id becomes part of the path.
    dashboard::Delegate& d = p;
    d.leaderboards().getScores("6b6d68000000000000000001");
    EXPECT_EQ(paths(),
              std::vector<std::string>{"leaderboards/6b6d68000000000000000001/scores.json"});
}

} // namespace
