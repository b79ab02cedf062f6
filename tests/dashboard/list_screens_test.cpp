// The list screen frame with the real provider and its five screens: the layout in portrait and
// landscape, the header block's user name, counters and points, the controls that go back or
// close, the slides on the virtual clock, rotation, and the remote game logo.
#include "list_fixture.h"

#include "dashboard/list_screen.h"
#include "support/param_name.h"

namespace {

using namespace provider_test;
using namespace dashboard;

// What sets the five list screens apart. The layout, placeholder and rotation tests run over the
// same table, so a screen added to it is covered by all three.
struct ScreenCase {
    const char* name;   // the section given to show, or "scores"
    const char* module; // the screen group's name
    // The value _currentSection holds while this screen is up.
    int section;
    const char* title;
    const char* icon; // the section icon's picture, at 2x
    const char* empty;
};

// The scores screen takes its title from the board, here the sample's first one, while the others
// have fixed titles. It shares its icon with the leaderboards.
const ScreenCase SCREENS[] = {
    {"leaderboards", "halvaneCloudLeaderboards", S_LEADERBOARDS, "LEADERBOARDS",
     "dash_leaderboards@2x", "No leaderboards defined."},
    {"scores", "halvaneCloudLeaderboardDetails", S_LEADERBOARD_DETAILS, "Km/h",
     "dash_leaderboards@2x", "No scores."},
    {"achievements", "halvaneCloudAchievements", S_ACHIEVEMENTS, "ACHIEVEMENTS",
     "dash_achievements@2x", "No achievements defined."},
    {"friends", "halvaneCloudFriends", S_FRIENDS, "FRIENDS", "dash_friends@2x",
     "No friends found."},
    {"news", "halvaneNews", S_NEWS, "NEWS", "dash_news@2x", "No news found."},
};

// The module name is used because it differs for each screen, which keeps the printed cases apart.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.module;
}

class Frame : public ListScreens {
protected:
    // The scores are not reached through a section name but through a board's position, so the
    // first board has to exist in the record when this is called.
    void show(const ScreenCase& c) {
        if (std::string(c.name) == "scores")
            openScores(1);
        else
            open(c.name);
    }
};

// The measures that change with the orientation. What depends only on the content size is worked
// out in the test itself.
struct LayoutCase {
    const char* orientation;
    platform::Bounds list;
    const char* mask;
    // The top edge of the navigation bar, which is 43 high, and the vertical centre of the logo
    // button.
    double navigationTop, logoMiddle;
};

// The list begins where the bar ends: 107 + 43 = 150 in portrait and 84 + 43 = 127 in landscape.
// Its sides stay 21 from the edges of the content, so it runs to 299 of 320 and to 459 of 480.
const LayoutCase LAYOUTS[] = {
    {"portrait", {21, 150, 299, 452}, "cloud_assets/mask-portrait.png", 107, 66},
    {"landscapeLeft", {21, 127, 459, 289}, "cloud_assets/mask-320x366.png", 84, 53},
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.orientation;
}

class FrameLayout : public Frame,
                    public testing::WithParamInterface<std::tuple<ScreenCase, LayoutCase>> {};

// Runs for each pair of screen and orientation, ten in all, since the frame has to be the same
// around all five lists.
TEST_P(FrameLayout, WindowHeaderNavigationBarListAndCloseButton) {
    const auto& [c, l] = GetParam();
    stage.setOrientation(l.orientation);
    auto& p = up();
    show(c);
    // Read after the orientation is set, because width and height change places when the stage
    // turns.
    const double w = stage.contentWidth(), h = stage.contentHeight();
    EXPECT_EQ(p._currentSection, c.section);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.module});

    // A lambda that returns a value cannot use ASSERT, so a missing object is reported by EXPECT
    // and answered with empty bounds, and the test goes on without following a null pointer.
    const auto bounds = [&](const std::string& name) {
        const auto* o = find(name);
        EXPECT_TRUE(o) << name;
        return o ? o->contentBounds() : platform::Bounds{};
    };
    const auto expectBounds = [&](const std::string& name, platform::Bounds want) {
        const auto b = bounds(name);
        EXPECT_NEAR(b.xMin, want.xMin, 0.01) << name;
        EXPECT_NEAR(b.yMin, want.yMin, 0.01) << name;
        EXPECT_NEAR(b.xMax, want.xMax, 0.01) << name;
        EXPECT_NEAR(b.yMax, want.yMax, 0.01) << name;
    };
    expectBounds("window", {20, 20, w - 20, h - 20});
    // The header reaches down to 150 in both layouts, so in landscape it and the bar, from 84 to
    // 127, share the same area.
    expectBounds("header", {20, 20, w - 20, 150});
    expectBounds("navigationBar", {20, l.navigationTop, w - 20, l.navigationTop + 43});
    auto* table = list();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->maskFile(), l.mask);
    const auto b = table->contentBounds();
    EXPECT_NEAR(b.xMin, l.list.xMin, 0.01);
    EXPECT_NEAR(b.yMin, l.list.yMin, 0.01);
    EXPECT_NEAR(table->x() + 0, l.list.xMin, 0.01);
    // The mask covers the list (its picture is padded to whole multiples of 4 pixels).
    const platform::Bounds mask = table->_maskRect();
    // The mask may not be smaller than the list, or rows would be cut off, and may be at most 4
    // larger. For the portrait width of 299 - 21 = 278 this accepts 278 to 282.
    EXPECT_GE(mask.xMax - mask.xMin, l.list.xMax - l.list.xMin);
    EXPECT_LE(mask.xMax - mask.xMin, l.list.xMax - l.list.xMin + 4);
    EXPECT_GE(mask.yMax - mask.yMin, l.list.yMax - l.list.yMin);
    EXPECT_LE(mask.yMax - mask.yMin, l.list.yMax - l.list.yMin + 4);
    // The window's corner is at (w - 20, 20), so the centre of the button lies 8 units inside it
    // in both directions.
    EXPECT_NEAR(centre(*find("closeButton")).first, w - 28, 0.01);
    EXPECT_NEAR(centre(*find("closeButton")).second, 28, 0.01);
    EXPECT_NEAR(find("logoButton")->contentBounds().xMin, 45, 0.01);
    EXPECT_NEAR(centre(*find("logoButton")).second, l.logoMiddle, 0.01);
    // Half of the bar's height of 43 is 21.5, so the frame is centred in the bar: at 128.5 in
    // portrait and 105.5 in landscape.
    EXPECT_NEAR(centre(*find("gameLogoFrame")).second, l.navigationTop + 21.5, 0.01);

    auto* title = textNamed("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), c.title);
    EXPECT_EQ(title->font(), "HelveticaNeue-CondensedBlack");
    EXPECT_EQ(title->size(), 15);
    auto* icon = dynamic_cast<platform::Image*>(find("sectionIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->imageName(), c.icon);
    auto* game = textNamed("gameName");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->text(), "Velmora");
    EXPECT_EQ(game->font(), "HelveticaNeue-Bold");
    EXPECT_EQ(game->textColor().r, 244);
    // Nothing of the bar leaves the window.
    EXPECT_LE(title->contentBounds().xMax, w - 20);
    // The separator is part of the screen in both orientations and is merely hidden in portrait,
    // so the search has to find it there too.
    EXPECT_EQ(find("pointsSeparator")->isVisible(), std::string(l.orientation) != "portrait");
}

INSTANTIATE_TEST_SUITE_P(All, FrameLayout,
                         testing::Combine(testing::ValuesIn(SCREENS), testing::ValuesIn(LAYOUTS)),
                         velmora_test::PrintedName());

TEST_F(Frame, FontsAndColoursOfTheHeaderTheBarAndTheRows) {
    up();
    open("leaderboards");
    // The expected looks are kept in a table by object name, so a text that changes its style
    // needs one line changed here.
    const struct {
        const char* name;
        const char* font;
        double size;
        platform::Color color;
    } texts[] = {
        {"username", "HelveticaNeue-Bold", 16, {204, 204, 204, 255}},
        {"friendsCounter", "HelveticaNeue-Medium", 13, {244, 126, 32, 255}},
        {"newsCounter", "HelveticaNeue-Medium", 13, {244, 126, 32, 255}},
        {"points", "HelveticaNeue-CondensedBold", 20, {244, 126, 32, 255}},
        {"gameName", "HelveticaNeue-Bold", 18, {244, 126, 32, 255}},
        {"title", "HelveticaNeue-CondensedBlack", 15, {255, 255, 255, 255}},
    };
    for (const auto& c : texts) {
        auto* t = textNamed(c.name);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->font(), c.font) << c.name;
        EXPECT_EQ(t->size(), c.size) << c.name;
        EXPECT_EQ(t->textColor().r, c.color.r) << c.name;
        EXPECT_EQ(t->textColor().g, c.color.g) << c.name;
    }
    const struct {
        const char* name;
        double r, g, b;
    } fills[] = {{"header", 0, 0, 0}, {"navigationBar", 69, 69, 69}, {"listPanel", 69, 69, 69}};
    for (const auto& c : fills) {
        auto* rect = dynamic_cast<platform::Rect*>(find(c.name));
        ASSERT_TRUE(rect) << c.name;
        EXPECT_EQ(rect->fillColor().r, c.r) << c.name;
        EXPECT_EQ(rect->fillColor().g, c.g) << c.name;
        EXPECT_EQ(rect->fillColor().b, c.b) << c.name;
    }
    auto* frame = dynamic_cast<platform::Rect*>(find("gameLogoFrame"));
    EXPECT_EQ(frame->strokeColor().r, 189);
    EXPECT_EQ(frame->strokeWidth(), 1);
    EXPECT_EQ(frame->cornerRadius(), 3);
    // Rows: light grey, lighter every second one, opaque; their text dark grey.
    EXPECT_EQ(list()->row(1)->color.r, 191);
    // The first two rows stand for the alternation: 191 for the first and 221 for the second.
    EXPECT_EQ(list()->row(2)->color.r, 221);
    EXPECT_EQ(list()->row(2)->color.a, 255);
    // An unset line colour means that the table draws no line between rows, so the two fills alone
    // tell them apart.
    EXPECT_FALSE(list()->row(1)->lineColor);
    // The walk stops at the first object that is a text, and in a leaderboard row this is the
    // board's name.
    auto* name = dynamic_cast<platform::Text*>(findIn(*list()->rowGroup(1), [](const auto& o) {
        return dynamic_cast<const platform::Text*>(&o) != nullptr;
    }));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->font(), "HelveticaNeue-Bold");
    EXPECT_EQ(name->size(), 15);
    EXPECT_EQ(name->textColor().r, 76);
}

TEST_F(Frame, EachScreenListsItsPlaceholderForAnEmptyListAndLeavesTheCacheAlone) {
    for (const auto& c : SCREENS) {
        // The sample is cleared completely, so no list has entries left over. One board is put
        // back because the scores screen needs a board to open, and it has no scores.
        record = {};
        record._leaderboardsCache = Json::parse(R"([{"_id": "b1", "name": "Km/h"}])");
        // For the leaderboards screen that board would itself be a row, so here the list has to be
        // empty as well.
        if (std::string(c.name) == "leaderboards") record._leaderboardsCache = Json::array();
        up();
        show(c);
        auto* table = list();
        ASSERT_TRUE(table) << c.name;
        EXPECT_EQ(table->rowCount(), 1) << c.name;
        const auto texts = rowTexts(1);
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts[0], c.empty) << c.name;
        // The placeholder is made for drawing only. If it were added to the cached lists, the
        // counters would count it and it could be saved as if it were data.
        EXPECT_EQ(provider->caches._cache._newsCache, Json::array()) << c.name;
        EXPECT_EQ(provider->caches._cache._friendsCache.toJson(), Json::array()) << c.name;
    }
}

// One cached profile with its friends and news, and the four header texts expected from them.
struct HeaderCase {
    const char* what;
    // Becomes the cached profile as it stands, so it can be empty or not a record at all.
    Json user;
    Json friends;
    Json news;
    const char* username;
    const char* points;
    const char* friendsCounter;
    const char* newsCounter;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class Header : public Frame, public testing::WithParamInterface<HeaderCase> {};

TEST_P(Header, NameCountersAndPoints) {
    const HeaderCase& c = GetParam();
    // The three caches are filled before up(), since the header reads its texts from them when the
    // screen is built.
    record._userCache = c.user;
    record._friendsCache = dashboard::FriendList::fromJson(c.friends);
    record._newsCache = c.news;
    up();
    open("achievements");
    EXPECT_EQ(textNamed("username")->text(), c.username) << c.what;
    EXPECT_EQ(textNamed("points")->text(), c.points) << c.what;
    EXPECT_EQ(textNamed("friendsCounter")->text(), c.friendsCounter) << c.what;
    EXPECT_EQ(textNamed("newsCounter")->text(), c.newsCounter) << c.what;
}

// Makes one news item for each mark given. The marks are Json values, so one call can mix
// booleans, texts, numbers and null.
Json news(std::initializer_list<Json> unread) {
    Json list = Json::array();
    for (const auto& u : unread)
        list.push_back({{"title", "t"}, {"is_unread", u}});
    return list;
}

// Missing or unusable data falls back to "Halvane User" and zeros. In the last case the marks at
// places 1, 4 and 8 are the boolean true, which gives "3"; the texts "true" and "yes" and the
// number 1 are not counted.
INSTANTIATE_TEST_SUITE_P(
    All, Header,
    testing::Values(
        HeaderCase{"whole points are grouped",
                   {{"username", "Ann"}, {"points", 1234567}},
                   Json::array(),
                   Json::array(),
                   "Ann",
                   "1,234,567",
                   "0",
                   "0"},
        HeaderCase{"a thousand",
                   {{"username", "Ann"}, {"points", 1000}},
                   Json::array(),
                   Json::array(),
                   "Ann",
                   "1,000",
                   "0",
                   "0"},
        HeaderCase{"a fraction keeps its plain text",
                   {{"username", "Ann"}, {"points", 1234.5}},
                   Json::array(),
                   Json::array(),
                   "Ann",
                   "1234.5",
                   "0",
                   "0"},
        HeaderCase{"no name and no points", Json::object(), Json::array(), Json::array(),
                   "Halvane User", "0", "0", "0"},
        HeaderCase{"a profile that is no record", nullptr, nullptr, nullptr, "Halvane User", "0",
                   "0", "0"},
        HeaderCase{"friends are counted",
                   {{"username", "Ann"}},
                   Json::parse(R"([{"friend_id": "a"}, {"friend_id": "b"}, {"friend_id": "c"}])"),
                   Json::array(),
                   "Ann",
                   "0",
                   "3",
                   "0"},
        // Ten items: three unread, one whose mark is the text "true", the rest read or
        // without a mark.
        HeaderCase{"only the boolean true is unread",
                   {{"username", "Ann"}},
                   Json::array(),
                   news({true, "true", false, true, nullptr, 1, false, true, false, "yes"}),
                   "Ann",
                   "0",
                   "0",
                   "3"}),
    velmora_test::PrintedName());

// With 400 by 400 the width is not smaller than the height, and that decides for landscape,
// although the fixture's stage is set to portrait.
TEST_F(Frame, SquareContentIsLaidOutAsLandscape) {
    stage.setOrientation("portrait");
    platform::Stage square(loop, {400, 400, 2, {VELMORA_BINARY_DIR}});
    // The provider takes its stage from rt, so this has to be changed before up() creates it.
    rt.stage = &square;
    up();
    open("news");
    // The search starts at the root of the square stage, because the screen is built there and not
    // on the fixture's own stage.
    auto* table = dynamic_cast<platform::TableView*>(
        findIn(square.root(), [](const auto& o) { return o.name == "list"; }));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->maskFile(), "cloud_assets/mask-320x366.png");
    // The provider belongs to the fixture and would outlive the local stage it draws on, so it is
    // destroyed first.
    provider.reset();
}

TEST_F(Frame, RotationRebuildsTheScreenWithTheOtherListAndMask) {
    for (const auto& c : SCREENS) {
        // The pass before this one ended in landscape, so each starts again from portrait.
        stage.setOrientation("portrait");
        up();
        show(c);
        ASSERT_EQ(list()->maskFile(), "cloud_assets/mask-portrait.png") << c.name;
        // Kept only to compare addresses. The turn removes this screen, so the pointer must not be
        // followed afterwards.
        const auto* before = find(c.module);
        // Nothing is opened after the turn, so the new screen can only come from the provider
        // answering the change of orientation. The list has to stand at the landscape top of 127
        // in the same section as before.
        stage.setOrientation("landscapeRight");
        EXPECT_NE(find(c.module), before) << c.name << ": built anew";
        EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.module}) << c.name;
        EXPECT_EQ(list()->maskFile(), "cloud_assets/mask-320x366.png") << c.name;
        EXPECT_NEAR(list()->contentBounds().yMin, 127, 0.01) << c.name;
        EXPECT_EQ(provider->_currentSection, c.section) << c.name;
    }
}

TEST_F(Frame, TheCloseButtonHidesTheScreenAndTheOverlay) {
    auto& p = up();
    open("news");
    tapOn("closeButton");
    // Zero means that no section is open. Screen, overlay and the visible flag have to go
    // together, or the overlay would stay over the game with nothing on it.
    EXPECT_EQ(p._currentSection, 0);
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_TRUE(screensOnStage().empty());
}

TEST_F(Frame, CountersAndThePointsMarkTakeNoAction) {
    auto& p = up();
    open("news");
    // These stand in the header beside controls that do react. A tap on them must neither change
    // the section nor bring up a second screen.
    for (const char* name : {"friendsCounter", "newsCounterIcon", "pointsMark", "points"})
        tapOn(name);
    EXPECT_EQ(p._currentSection, S_NEWS);
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{"halvaneNews"});
}

// The logo button of each screen, and the section icon and title of the scores screen, go
// back with the back slide; the screen that slid out is removed when it ends.
struct BackCase {
    // The screen to open, as the name given to show, or "scores".
    const char* screen;
    const char* control;
    // The group that slides out and the group that slides in.
    const char* leaving;
    const char* target;
    int section;
};

void PrintTo(const BackCase& c, std::ostream* os) {
    *os << c.screen << " " << c.control;
}

class Back : public Frame, public testing::WithParamInterface<BackCase> {};

TEST_P(Back, SlidesTheTargetInFromTheLeftAndRemovesThisScreenAtTheEnd) {
    const BackCase& c = GetParam();
    auto& p = up();
    // The scores need a board's position and not a section name, so they are opened by a call of
    // their own.
    if (std::string(c.screen) == "scores")
        openScores(1);
    else
        open(c.screen);
    tapOn(c.control);
    // The section changes at the tap and not at the end of the slide, so whatever asks for it in
    // between already gets the target.
    EXPECT_EQ(p._currentSection, c.section);
    const auto* target = find(c.target);
    const auto* leaving = find(c.leaving);
    // Both screens must be on the stage while the slide runs, and the pointers are followed right
    // below.
    ASSERT_TRUE(target && leaving);
    EXPECT_NEAR(target->x(), -320, 0.01) << "starts just beyond the left edge";
    loop.advance(200);
    // Halfway through, both have moved 160 to the right: the target from -320 to -160 and the
    // leaving screen from 0 to 160. They stay 320 apart, edge to edge.
    EXPECT_NEAR(target->x(), -160, 1);
    EXPECT_NEAR(leaving->x(), 160, 1);
    // Together with the first 200 this makes 420, enough for the slide to end and the screen that
    // left to be removed.
    loop.advance(220);
    EXPECT_NEAR(target->x(), 0, 0.01);
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.target});
}

// The four list screens go back to the dashboard. The scores go back to the leaderboards, by the
// logo button, the section icon or the title.
INSTANTIATE_TEST_SUITE_P(
    All, Back,
    testing::Values(BackCase{"leaderboards", "logoButton", "halvaneCloudLeaderboards",
                             "halvaneCloudDashboard", S_DASHBOARD},
                    BackCase{"achievements", "logoButton", "halvaneCloudAchievements",
                             "halvaneCloudDashboard", S_DASHBOARD},
                    BackCase{"friends", "logoButton", "halvaneCloudFriends",
                             "halvaneCloudDashboard", S_DASHBOARD},
                    BackCase{"news", "logoButton", "halvaneNews", "halvaneCloudDashboard",
                             S_DASHBOARD},
                    BackCase{"scores", "logoButton", "halvaneCloudLeaderboardDetails",
                             "halvaneCloudLeaderboards", S_LEADERBOARDS},
                    BackCase{"scores", "sectionIcon", "halvaneCloudLeaderboardDetails",
                             "halvaneCloudLeaderboards", S_LEADERBOARDS},
                    BackCase{"scores", "title", "halvaneCloudLeaderboardDetails",
                             "halvaneCloudLeaderboards", S_LEADERBOARDS}),
    velmora_test::PrintedName());

TEST_F(Frame, OnlyTheScoresScreenGoesBackFromItsNavigationBar) {
    auto& p = up();
    open("leaderboards");
    // On the leaderboards the title and the icon have nothing to go back to, so a tap on them
    // leaves the section as it is.
    tapOn("title");
    tapOn("sectionIcon");
    tapOn("gameName");
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS);
    openScores(1);
    tapOn("gameName");
    EXPECT_EQ(p._currentSection, S_LEADERBOARD_DETAILS) << "the game's name does nothing";
}

TEST_F(Frame, ABackSlideThatEndsAfterANewerBuildLeavesTheNewerOneOnScreen) {
    auto& p = up();
    open("leaderboards");
    openScores(1);
    tapOn("logoButton"); // the scores slide out, the list slides in
    loop.advance(200);
    // The list is built again (the device turns) while the scores still slide out.
    stage.setOrientation("landscapeLeft");
    // Taken after the turn, so it names the newer build. The checks below need this same object to
    // be there still when the older slide is over.
    const auto* rebuilt = find("halvaneCloudLeaderboards");
    // 200 and 300 make 500, well past the end of the slide. What the slide does at its end must
    // remove the scores and must not touch the list that was built in the meantime.
    loop.advance(300);
    EXPECT_EQ(find("halvaneCloudLeaderboards"), rebuilt);
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{"halvaneCloudLeaderboards"});
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS);
}

// The host's show of a section while another dashboard screen is up, or still sliding: only
// the section's screen stays, also after a turn.
struct SectionOverCase {
    const char* name;
    const char* up; // what is up before: "achievements", "scores" or "slide" (a slide running)
    const char* section;
    const char* module;
};

void PrintTo(const SectionOverCase& c, std::ostream* os) {
    *os << c.name;
}

class SectionOver : public Frame, public testing::WithParamInterface<SectionOverCase> {};

TEST_P(SectionOver, RemovesTheOtherDashboardScreens) {
    const auto& c = GetParam();
    up();
    const std::string before = c.up;
    if (before == "achievements") {
        open("achievements");
    } else if (before == "scores") {
        open("leaderboards");
        openScores(1);
    } else {
        // The slide is started by a tap on the dashboard and stopped halfway, so the section is
        // opened while two screens are on the stage.
        open("dashboard");
        tapOn("achievementsLabel");
        loop.advance(200);
        // Guards the case itself: if the slide were already over, the checks below would pass
        // without testing it.
        ASSERT_EQ(screensOnStage().size(), 2u) << "sliding";
    }
    open(c.section);
    // The other screens have to be gone at once, not only when a running slide ends.
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.module});
    loop.advance(500); // any slide that was running ends
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.module});
    // A turn rebuilds what the provider believes to be open, so a screen that was removed but
    // still remembered would come back here.
    stage.setOrientation("landscapeLeft");
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{c.module});
}

INSTANTIATE_TEST_SUITE_P(
    All, SectionOver,
    testing::Values(
        SectionOverCase{"dashboardOverAList", "achievements", "dashboard", "halvaneCloudDashboard"},
        SectionOverCase{"listOverTheScores", "scores", "leaderboards", "halvaneCloudLeaderboards"},
        SectionOverCase{"newsOverASlideFromTheDashboard", "slide", "news", "halvaneNews"}),
    velmora_test::PrintedName());

TEST_F(Frame, AScreenThatIsSlidingOutTakesNoMoreTouches) {
    auto& p = up();
    open("leaderboards");
    // Found while it is the only screen. Later the same control names exist on the scores screen
    // as well, so the search has to start from this group.
    const auto* listScreen = find("halvaneCloudLeaderboards");
    // The release opens the scores; the list has not moved yet when the logo is touched.
    tap(100, 168);
    // Without this check a tap that missed the row would leave the list in place, and the rest
    // would test a screen that is not sliding.
    ASSERT_EQ(p._currentSection, S_LEADERBOARD_DETAILS);
    const auto* logo = findIn(*dynamic_cast<const platform::Group*>(listScreen),
                              [](const auto& o) { return o.name == "logoButton"; });
    ASSERT_TRUE(logo);
    // No time has passed since the release, so the list still stands at its old place and the
    // touch lands on its logo button. If that acted, the section would change to the dashboard.
    tap(centre(*logo).first, centre(*logo).second);
    const auto* close = findIn(*dynamic_cast<const platform::Group*>(listScreen),
                               [](const auto& o) { return o.name == "closeButton"; });
    // The close button is tried too, because it would hide the overlay together with the scores
    // that are sliding in.
    tap(centre(*close).first, centre(*close).second);
    loop.advance(450);
    EXPECT_EQ(p._currentSection, S_LEADERBOARD_DETAILS);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    EXPECT_EQ(screensOnStage(), std::vector<std::string>{"halvaneCloudLeaderboardDetails"});
}

// The remote game logo.
class GameLogo : public Frame {
protected:
    // The index of the first download, or none. Calls with a download path are taken as logo
    // requests, which tells them from the requests for data.
    std::optional<std::size_t> logoCall() const {
        for (std::size_t i = 0; i < http.calls().size(); ++i)
            if (http.calls()[i].downloadPath) return i;
        return std::nullopt;
    }
    // The indices of all downloads in the order they were asked for, so the last one belongs to
    // the newest build.
    std::vector<std::size_t> logoCalls() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < http.calls().size(); ++i)
            if (http.calls()[i].downloadPath) out.push_back(i);
        return out;
    }
    // A 30 x 30 picture of one colour, as the service sends it.
    static std::string png(std::uint32_t argb) {
        testsupport::TempDir t;
        // 60 by 60 pixels are 3600 values, and at pixel scale 2 they cover 30 by 30 units.
        platform::Picture pic{60, 60, std::vector<std::uint32_t>(3600, argb)};
        EXPECT_TRUE(platform::writePicture(t / "p.png", pic));
        // The bytes are read while the scratch directory still exists, as it belongs to this
        // function.
        return velmora_test::readText(t / "p.png");
    }
};

TEST_F(GameLogo, EveryBuildDownloadsItIntoTheTemporaryDirectoryAndShowsIt) {
    up();
    open("news");
    const auto call = logoCall();
    ASSERT_TRUE(call);
    EXPECT_EQ(http.calls()[*call].request.url, "https://cloud.test/logo.png");
    EXPECT_EQ(http.calls()[*call].request.method, "GET");
    // The fixture uses its scratch directory as the temporary place, so the file is expected
    // directly in it.
    EXPECT_EQ(*http.calls()[*call].downloadPath, dir / "gameLogo.png");
    // Until the download is answered there is no picture object, just the frame.
    EXPECT_FALSE(find("gameLogo"));
    // The colour is given as alpha, red, green and blue, so this is an opaque red.
    http.succeed(*call, png(0xFFFF0000));
    auto* logo = dynamic_cast<platform::Image*>(find("gameLogo"));
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->loaded());
    const auto frame = find("gameLogoFrame")->contentBounds();
    const auto b = logo->contentBounds();
    EXPECT_NEAR(b.xMin, frame.xMin, 0.01);
    EXPECT_NEAR(b.yMax, frame.yMax, 0.01);
    EXPECT_NEAR(b.xMax - b.xMin, 30, 0.01);
    ASSERT_TRUE(find("gameLogoBorder"));
    // Later children are drawn over earlier ones, so the higher position puts the border on top
    // and the picture does not hide it.
    EXPECT_GT(positionIn(*find("gameLogoBorder")), positionIn(*logo)) << "the border over it";

    // The next build downloads anew.
    stage.setOrientation("landscapeLeft");
    // The first picture had already arrived, and still the rebuilt screen asks again, which makes
    // two requests.
    EXPECT_EQ(logoCalls().size(), 2u);
}

TEST_F(GameLogo, ADownloadThatEndsAfterItsBuildIsGoneOrFailsPutsNothingOnScreen) {
    up();
    open("news");
    const auto first = *logoCall();
    stage.setOrientation("landscapeLeft"); // a newer build with a download of its own
    // The answer to the first request comes while the newer screen is open and has a frame of its
    // own. It must not be shown there, because it belongs to the build that is gone.
    http.succeed(first, png(0xFFFF0000));
    EXPECT_FALSE(find("gameLogo")) << "the build that asked is gone";
    const auto second = logoCalls().back();
    tapOn("closeButton");
    // Here no screen is left at all, so the late answer must neither fail nor put a picture on the
    // empty stage.
    http.succeed(second, png(0xFF00FF00));
    EXPECT_FALSE(find("gameLogo")) << "closed";

    open("news");
    http.fail(logoCalls().back(), "connection refused");
    EXPECT_FALSE(find("gameLogo"));
    // After a failed download the empty frame stays, so the bar keeps its layout.
    EXPECT_TRUE(find("gameLogoFrame"));
}

TEST_F(GameLogo, NoUrlAsksForNothing) {
    // The record keeps the game's name and has no logo_url, so the screen opens as usual without a
    // download.
    record._infoCache = {{"name", "Velmora"}};
    up();
    open("news");
    EXPECT_FALSE(logoCall());
}

} // namespace
