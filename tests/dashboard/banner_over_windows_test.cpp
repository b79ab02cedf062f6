// A banner that passes over the dashboard or a list screen: the window keeps its controls while
// the banner is up and after it has gone, no touch reaches the app under a window that is
// drawn (the banner hides the overlay), and a turn while the banner is up shows the banner
// again as the rebuild table says, the window after it.
#include "list_fixture.h"

#include "support/param_name.h"

namespace {

using namespace provider_test;
using namespace dashboard;

class BannerOver : public ListScreens {
protected:
    int appTouches = 0, appTaps = 0;
    // The app's screen under everything the provider draws.
    void appBelow() {
        auto app = stage.root().newRect(0, 0, 568, 568);
        app->name = "appScreen";
        app->setTouchListener([this](const platform::TouchEvent&) { return ++appTouches, true; });
        app->setTapListener([this](const platform::TapEvent&) { return ++appTaps, true; });
        app->toBack();
    }
    void open(const std::string& screen) {
        if (screen == "scores") {
            openScores(1);
        } else {
            ListScreens::open(screen);
        }
    }
    // Points of the window that are no control, and beside the window.
    void tapBesideTheControls() {
        for (const auto& [x, y] :
             {std::pair{270.0, 65.0}, {5.0, 300.0}, {315.0, 5.0}, {160.0, 560.0}})
            tap(x, y);
    }
};

struct OverCase {
    const char* screen; // the section shown, or "scores"
    const char* module; // its group
    int section;
    const char* control; // tapped after the banner has gone
    int after;           // the section then
    const char* landed;  // the screen group left once the slide has ended, "" for none
};

void PrintTo(const OverCase& c, std::ostream* os) {
    *os << c.screen << " " << c.control;
}

class BannerOverWindow : public BannerOver, public testing::WithParamInterface<OverCase> {};

TEST_P(BannerOverWindow, KeepsItsControlsAndTheAppGetsNoTouch) {
    const OverCase& c = GetParam();
    auto& p = up();
    appBelow();
    open(c.screen);
    ASSERT_EQ(p._currentSection, c.section);
    p.show("post_highscore", {"244.02"});
    loop.advance(600);
    ASSERT_EQ(p._currentSection, S_POST_HIGHSCORE);
    EXPECT_FALSE(p.overlay._bg->isVisible()) << "the banner hides the overlay";
    tapBesideTheControls();
    loop.advance(3000); // the banner has faded out and gone
    ASSERT_FALSE(find("halvaneSubmitHighscore"));
    EXPECT_EQ(p._currentSection, c.section) << "the window under the banner is the one up";
    EXPECT_TRUE(p.visible);
    tapBesideTheControls();
    EXPECT_EQ(appTouches + appTaps, 0) << "a window is drawn all the while";
    tapOn(c.control);
    loop.advance(450);
    EXPECT_EQ(p._currentSection, c.after);
    const std::vector<std::string> landed =
        *c.landed ? std::vector<std::string>{c.landed} : std::vector<std::string>{};
    EXPECT_EQ(screensOnStage(), landed);
    // Once nothing of the provider is drawn, the app has its touches back.
    if (landed.empty()) {
        tap(5, 300);
        EXPECT_EQ(appTouches, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, BannerOverWindow,
    testing::Values(
        OverCase{"dashboard", "halvaneCloudDashboard", S_DASHBOARD, "closeButton", 0, ""},
        OverCase{"dashboard", "halvaneCloudDashboard", S_DASHBOARD, "newsLabel", S_NEWS,
                 "halvaneNews"},
        OverCase{"news", "halvaneNews", S_NEWS, "closeButton", 0, ""},
        OverCase{"news", "halvaneNews", S_NEWS, "logoButton", S_DASHBOARD, "halvaneCloudDashboard"},
        OverCase{"scores", "halvaneCloudLeaderboardDetails", S_LEADERBOARD_DETAILS, "title",
                 S_LEADERBOARDS, "halvaneCloudLeaderboards"}),
    velmora_test::PrintedName());

TEST_F(BannerOver, TheWindowTakesTouchesWhileTheBannerIsUp) {
    auto& p = up();
    open("dashboard");
    p.show("unlock_achievement", {"First Lap", "10"});
    loop.advance(600);
    tapOn("leaderboardsLabel");
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS);
    loop.advance(3000);
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS) << "the banner leaves a newer window alone";
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{"halvaneCloudLeaderboards"});
}

TEST_F(BannerOver, ATurnWhileTheBannerIsUpShowsTheBannerAgainAndTheWindowAfterIt) {
    auto& p = up();
    open("news");
    const auto* portraitNews = find("halvaneNews");
    p.show("post_highscore", {"244.02"});
    loop.advance(1000);
    stage.setOrientation("landscapeLeft");
    // The rebuild table: the banner again from above the screen, the window as it stood.
    EXPECT_EQ(p._currentSection, S_POST_HIGHSCORE);
    EXPECT_EQ(find("halvaneNews"), portraitNews);
    ASSERT_TRUE(find("halvaneSubmitHighscore"));
    EXPECT_EQ(find("halvaneSubmitHighscore")->y(), -320.0 / 2 - 60);
    loop.advance(2500); // the first banner's timer has hidden the second
    ASSERT_FALSE(find("halvaneSubmitHighscore"));
    EXPECT_EQ(p._currentSection, S_NEWS);
    // The next turn lays the window out again, as for any window up.
    stage.setOrientation("landscapeRight");
    EXPECT_NE(find("halvaneNews"), portraitNews);
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->maskFile(), "cloud_assets/mask-320x366.png");
    EXPECT_TRUE(p.overlay._bg->isVisible()) << "the window shown again brings its overlay";
}

} // namespace
