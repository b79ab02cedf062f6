// The rows of the five list screens: what each record shows, missing fields, placeholders, the
// lazy fetch of scores as leaderboard rows are drawn, the row events, and the news rows
// measured from their wrapped text.
#include "list_fixture.h"

#include "dashboard/cloud_achievements.h"
#include "dashboard/cloud_friends.h"
#include "dashboard/news.h"
#include "support/param_name.h"

#include <cmath>
#include <set>

namespace {

using namespace provider_test;
using namespace dashboard;

using Rows = ListScreens;
using Texts = std::vector<std::string>;

// ---- leaderboards

TEST_F(Rows, LeaderboardsShowTheirNamesAndFetchTheScoresOfEachRowDrawn) {
    // The record is replaced before up(), which writes it to the cache file and to memory, so the
    // first build sees these three boards: one complete, one without an id and one without a name.
    // A board that lacks a field keeps its row, so row numbers still follow the list.
    record._leaderboardsCache =
        Json::parse(R"([{"_id": "b1", "name": "Km/h"}, {"name": "No id"}, {"_id": "b3"}])");
    up();
    open("leaderboards");
    EXPECT_EQ(rowTexts(1), Texts{"Km/h"});
    EXPECT_EQ(rowTexts(2), Texts{"No id"});
    EXPECT_EQ(rowTexts(3), Texts{""}) << "a board without a name";
    EXPECT_EQ(scoreFetches(), (Texts{"leaderboards/b1/scores.json", "leaderboards/b3/scores.json"}))
        << "a board without an id fetches nothing";
    // Drawn again: fetched again.
    ASSERT_TRUE(list()->renderRow(1));
    // The first build asked for b1 and b3, and drawing row 1 again asks for b1 once more, which
    // makes three. Scores that were already requested do not hold back a new request.
    EXPECT_EQ(scoreFetches().size(), 3u);
}

// Forty boards are far more than fit in the list, so rows near the end stay undrawn until it
// scrolls. Fetching for the whole list at once would send forty requests on opening.
TEST_F(Rows, OnlyTheLeaderboardRowsThatComeIntoViewFetchTheirScores) {
    record._leaderboardsCache = Json::array();
    for (int i = 1; i <= 40; ++i)
        record._leaderboardsCache.push_back(
            {{"_id", std::string("b").append(std::to_string(i))},
             {"name", std::string("Board ").append(std::to_string(i))}});
    up();
    open("leaderboards");
    auto* table = list();
    // The ids are gathered in a set because a row that is drawn twice fetches twice, and here it
    // matters which boards were asked for, not how often.
    const auto fetched = [&] {
        std::set<std::string> ids;
        // "leaderboards/" is 13 characters long, so the id starts at position 13 and ends before
        // the next slash. In "leaderboards/b40/scores.json" that slash is at 16, and 16 - 13 = 3
        // characters give "b40".
        for (const auto& p : scoreFetches())
            ids.insert(p.substr(13, p.find('/', 13) - 13));
        return ids;
    };
    // Row i shows board "b" + i, since the loop above numbers the boards from 1 as the table
    // numbers its rows. That lets drawn rows and fetched ids be compared directly.
    const auto drawn = [&] {
        std::set<std::string> ids;
        for (int i : table->renderedRows())
            ids.insert(std::string("b").append(std::to_string(i)));
        return ids;
    };
    EXPECT_LT(table->renderedRows().size(), 20u);
    // This equality holds before any scrolling. Afterwards fetched() still contains boards whose
    // rows have left the view, so the checks below look for single ids.
    EXPECT_EQ(fetched(), drawn());
    EXPECT_EQ(fetched().count("b40"), 0u);
    table->scrollToOffset(table->maxOffset());
    EXPECT_EQ(fetched().count("b40"), 1u) << "the last row came into view";
    EXPECT_EQ(fetched().count("b1"), 1u);
}

TEST_F(Rows, AReleaseOnALeaderboardOpensItsScoresWithAForwardSlide) {
    auto& p = up();
    open("leaderboards");
    auto* table = list();
    const auto row = table->rowGroup(2);
    const auto [x, y] = centre(*row);
    touch("began", x, y);
    // The virtual clock goes 10 past PRESS_DELAY before the alpha is read, so the result does not
    // hang on what happens at the exact moment the delay ends.
    loop.advance(platform::TableView::PRESS_DELAY + 10);
    EXPECT_DOUBLE_EQ(table->rowGroup(2)->alpha(), 0.7) << "pressed";
    touch("ended", x, y);
    EXPECT_EQ(p._currentLeaderboard, 2);
    EXPECT_EQ(p._currentSection, S_LEADERBOARD_DETAILS);
    // While the slide runs, both screens are on the stage and both have an object named "title".
    // The search meets the outgoing list's title first, and the same call reads the scores' title
    // once the list has been removed.
    EXPECT_EQ(textNamed("title")->text(), "LEADERBOARDS") << "the list stands first until it ends";
    const auto* scores = find("halvaneCloudLeaderboardDetails");
    ASSERT_TRUE(scores);
    // Portrait content is 320 wide, so a forward slide starts with the new screen just beyond the
    // right edge.
    EXPECT_NEAR(scores->x(), 320, 0.01);
    loop.advance(420);
    EXPECT_EQ(screensOnStage(), Texts{"halvaneCloudLeaderboardDetails"});
    EXPECT_EQ(textNamed("title")->text(), "Mph");
    // Back, and another board: the position follows.
    tapOn("logoButton");
    loop.advance(420);
    tap(centre(*list()->rowGroup(1)).first, centre(*list()->rowGroup(1)).second);
    EXPECT_EQ(p._currentLeaderboard, 1);
}

// A swipe must not count as a release on the row, and a placeholder row has no board behind it to
// open. Both halves therefore end with the section unchanged.
TEST_F(Rows, SwipesOnALeaderboardAndAnyEventOnThePlaceholderDoNothing) {
    auto& p = up();
    open("leaderboards");
    const auto [x, y] = centre(*list()->rowGroup(1));
    // Each direction is a complete touch from began to ended, so the second swipe does not start
    // from a touch that is still held.
    for (const double dx : {-60.0, 60.0}) {
        touch("began", x, y);
        touch("moved", x + dx, y);
        touch("ended", x + dx, y);
    }
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS);

    // The provider is already running, so a changed record reaches it only through seed(), and the
    // screen has to be opened again to be built from it.
    record._leaderboardsCache = Json::array();
    seed();
    open("leaderboards");
    // The count is taken after the build, because the build itself asks for the game logo. What is
    // compared at the end is then the effect of the touch alone.
    const std::size_t before = http.calls().size();
    EXPECT_EQ(scoreFetches().size(), 2u) << "only the first build's two boards";
    const auto [px, py] = centre(*list()->rowGroup(1));
    touch("began", px, py);
    loop.advance(platform::TableView::PRESS_DELAY + 10);
    EXPECT_DOUBLE_EQ(list()->rowGroup(1)->alpha(), 1) << "no dimming";
    touch("ended", px, py);
    EXPECT_EQ(p._currentSection, S_LEADERBOARDS);
    EXPECT_EQ(http.calls().size(), before) << "no scores and no logo fetched since the build";
}

// ---- scores

struct ScoreCase {
    const char* what;
    // One entry of a board's score list, put into the cache as it stands, so fields can be missing
    // or have another type.
    Json score;
    Texts texts;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside
// ScoreCase. Without it a case would be printed as a dump of its bytes.
void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.what;
}

// The fixture already brings testing::Test with it, so the parameter comes from
// WithParamInterface. TestWithParam would add a second testing::Test base.
class ScoreRows : public Rows, public testing::WithParamInterface<ScoreCase> {};

TEST_P(ScoreRows, NameAndGroupedValue) {
    const ScoreCase& c = GetParam();
    // The single score goes under "b1", the id of the sample's first board, which is the board
    // that openScores(1) shows.
    record._leaderboardDetailsCache = {{"b1", Json::array({c.score})}};
    up();
    openScores(1);
    EXPECT_EQ(rowTexts(1), c.texts) << c.what;
    ASSERT_TRUE(inRow(1, "avatarFrame")) << c.what;
    const auto frame = inRow(1, "avatarFrame")->contentBounds();
    // The tolerance of 1.01 accepts widths from 22.99 to 25.01, which leaves room for the border
    // around the 24 units.
    EXPECT_NEAR(frame.xMax - frame.xMin, 24, 1.01) << "with its border";
}

// A value given as text is grouped like a number, and a missing one reads as 0. In names the
// direction marks and the NUL are dropped and a line break becomes a space, so a name cannot
// disturb its row. The NUL case passes the length 4, since a string built from the bare literal
// would end after "A".
INSTANTIATE_TEST_SUITE_P(
    All, ScoreRows,
    testing::Values(
        ScoreCase{"a million", {{"username", "Ann"}, {"value", 1234567}}, {"Ann", "1,234,567"}},
        ScoreCase{"a fraction", {{"username", "Ann"}, {"value", 12.5}}, {"Ann", "12.5"}},
        ScoreCase{"below a thousand", {{"username", "Ann"}, {"value", 999}}, {"Ann", "999"}},
        ScoreCase{"negative", {{"username", "Ann"}, {"value", -12345}}, {"Ann", "-12,345"}},
        ScoreCase{"a number as text", {{"username", "Ann"}, {"value", "2500"}}, {"Ann", "2,500"}},
        ScoreCase{"no value", {{"username", "Ann"}}, {"Ann", "0"}},
        ScoreCase{"no name", {{"value", 7}}, {"", "7"}},
        ScoreCase{"a name that would reverse and split its row",
                  {{"username", "\u202eAnn\nLee\u2069"}, {"value", 7}},
                  {"Ann Lee", "7"}},
        ScoreCase{"a name with a NUL",
                  {{"username", std::string("A\0nn", 4)}, {"value", 7}},
                  {"Ann", "7"}}),
    velmora_test::PrintedName());

TEST_F(Rows, ScoresFollowTheCachedOrderWithTheValueSixtyUnitsAfterTheName) {
    up();
    openScores(1);
    EXPECT_EQ(rowTexts(1), (Texts{"Ann", "1,234,567"}));
    EXPECT_EQ(rowTexts(2), (Texts{"Ben", "12.5"}));
    auto row = list()->rowGroup(1);
    std::vector<platform::Text*> texts;
    // rowTexts gives only the strings, while the gap and the font need the objects. The visitor
    // returns false throughout, so the walk does not stop at the first text.
    findIn(*row, [&](const platform::DisplayObject& o) {
        if (auto* t = dynamic_cast<const platform::Text*>(&o))
            texts.push_back(const_cast<platform::Text*>(t));
        return false;
    });
    ASSERT_EQ(texts.size(), 2u);
    // The gap is measured from the right edge of the name to the left edge of the value, so the
    // value moves with the length of the name and does not stand in a fixed column.
    EXPECT_NEAR(texts[1]->contentBounds().xMin - texts[0]->contentBounds().xMax, 60, 0.01);
    EXPECT_EQ(texts[1]->font(), "HelveticaNeue-CondensedBold");
}

TEST_F(Rows, AScoresPlaceholderStandsInThePlaceOfTheFrame) {
    // No scores yet; a board without an id; a position that names no board.
    for (const int index : {2, 3, 7}) {
        // Board 2 has an empty score list in the sample, board 3 has no id to look scores up by,
        // and 7 lies past the end of the list. All three must end in the placeholder and not in a
        // failure.
        record._leaderboardsCache = Json::parse(R"([{"_id": "b1", "name": "Km/h"},
            {"_id": "b2", "name": "Mph"}, {"name": "Laps"}])");
        up();
        openScores(index);
        EXPECT_EQ(rowTexts(1), Texts{"No scores."}) << index;
        EXPECT_FALSE(inRow(1, "avatarFrame")) << index;
        EXPECT_EQ(list()->rowCount(), 1) << index;
        // The title comes from the board and not from its scores, so boards 2 and 3 keep their
        // names, and a position without a board gives an empty title.
        EXPECT_EQ(textNamed("title")->text(), index == 7 ? "" : index == 3 ? "Laps" : "Mph");
    }
}

// ---- achievements

struct AchievementCase {
    const char* what;
    // This becomes the whole achievements cache, so a case can also hold something other than an
    // array.
    Json list;
    Texts texts;
};

void PrintTo(const AchievementCase& c, std::ostream* os) {
    *os << c.what;
}

class AchievementRows : public Rows, public testing::WithParamInterface<AchievementCase> {};

TEST_P(AchievementRows, NameDescriptionAndPoints) {
    const AchievementCase& c = GetParam();
    record._achievementsCache = c.list;
    up();
    open("achievements");
    EXPECT_EQ(rowTexts(1), c.texts) << c.what;
    EXPECT_TRUE(inRow(1, "iconFrame")) << c.what;
    EXPECT_TRUE(inRow(1, "pointsMark")) << c.what;
}

// A missing description is still drawn as an empty text and missing points as "0", so a row has
// three texts in all these cases. The placeholder takes the same path, which is why it too shows
// an empty description and "0".
INSTANTIATE_TEST_SUITE_P(
    All, AchievementRows,
    testing::Values(
        AchievementCase{"grouped points",
                        Json::parse(R"([{"name": "A", "description": "d", "points": 2500}])"),
                        {"A", "d", "2,500"}},
        AchievementCase{
            "no description", Json::parse(R"([{"name": "A", "points": 10}])"), {"A", "", "10"}},
        AchievementCase{"no points", Json::parse(R"([{"name": "A"}])"), {"A", "", "0"}},
        AchievementCase{"unlocked or not, alike",
                        Json::parse(R"([{"name": "A", "points": 5, "unlocked": true}])"),
                        {"A", "", "5"}},
        AchievementCase{"the placeholder is drawn like one",
                        Json::array(),
                        {"No achievements defined.", "", "0"}},
        AchievementCase{
            "a list that is no list", Json::object(), {"No achievements defined.", "", "0"}}),
    velmora_test::PrintedName());

TEST_F(Rows, TheAchievementPointsStandSixtyUnitsFurtherLeftInPortrait) {
    double left[2] = {0, 0};
    int i = 0;
    for (const char* orientation : {"portrait", "landscapeLeft"}) {
        // The orientation is set before the provider is created, so the screen is built for it
        // directly and not rebuilt by a turn.
        stage.setOrientation(orientation);
        up();
        open("achievements");
        // Taking off the list's own left edge leaves the distance within the row. The order of the
        // loop puts portrait in left[0] and landscape in left[1].
        left[i++] = inRow(1, "pointsMark")->contentBounds().xMin - list()->contentBounds().xMin;
    }
    EXPECT_NEAR(left[1] - left[0], 60, 0.01);
    EXPECT_NEAR(left[0], halvaneCloudAchievements::MARK_LEFT_PORTRAIT, 0.01);
}

// ---- friends

struct FriendCase {
    const char* what;
    // The friends give the order and the number of rows, and the profiles, keyed by friend id,
    // give the names.
    Json friends, profiles;
    std::vector<Texts> rows;
    const char* counter;
};

void PrintTo(const FriendCase& c, std::ostream* os) {
    *os << c.what;
}

class FriendRows : public Rows, public testing::WithParamInterface<FriendCase> {};

TEST_P(FriendRows, NamesFromTheProfilesInListOrder) {
    const FriendCase& c = GetParam();
    record._friendsCache = dashboard::FriendList::fromJson(c.friends);
    record._friendDetailsCache = dashboard::FriendProfiles::fromJson(c.profiles);
    up();
    open("friends");
    // An ASSERT, because comparing rows one by one says little when their number is already wrong.
    // The placeholder counts as a row here, although the counter below shows "0" for it.
    ASSERT_EQ(list()->rowCount(), int(c.rows.size())) << c.what;
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        EXPECT_EQ(rowTexts(int(i + 1)), c.rows[i]) << c.what << " row " << i + 1;
    EXPECT_EQ(textNamed("friendsCounter")->text(), c.counter) << c.what;
}

// The order c, a, b differs from the order by id and by name, so a list that was sorted on the way
// would fail.
const Json THREE = Json::parse(R"([{"friend_id": "c"}, {"friend_id": "a"}, {"friend_id": "b"}])");
const Json PROFILES = Json::parse(R"({"a": {"_id": "a", "username": "Ayla"},
    "b": {"_id": "b", "username": "Ben"}, "c": {"_id": "c", "username": "Cleo"}})");

// A friend whose profile is absent or empty keeps a row with an empty text, so the rows below do
// not move up. The name "Stale" in the friend's own record is not used: names come from the
// profiles.
INSTANTIATE_TEST_SUITE_P(
    All, FriendRows,
    testing::Values(
        FriendCase{"three", THREE, PROFILES, {{"Cleo"}, {"Ayla"}, {"Ben"}}, "3"},
        FriendCase{"a profile not arrived yet",
                   THREE,
                   Json::parse(R"({"a": {}, "b": {"_id": "b", "username": "Ben"}})"),
                   {{""}, {""}, {"Ben"}},
                   "3"},
        // The service answers a list of one like any other: a record with `friend_id`.
        FriendCase{"exactly one", Json::parse(R"([{"friend_id": "b"}])"), PROFILES, {{"Ben"}}, "1"},
        FriendCase{"one record with a name of its own but no profile",
                   Json::parse(R"([{"friend_id": "x", "username": "Stale"}])"),
                   PROFILES,
                   {{""}},
                   "1"},
        FriendCase{"none", Json::array(), PROFILES, {{"No friends found."}}, "0"},
        FriendCase{
            "a list that is no list", Json::object(), PROFILES, {{"No friends found."}}, "0"}),
    velmora_test::PrintedName());

TEST_F(Rows, AFriendsDeleteButtonAsksThroughThePopupToRemoveThatFriend) {
    auto& p = up();
    open("friends");
    EXPECT_FALSE(inRow(1, "deleteFriend") == nullptr);
    // The button is measured against its row's corner, so the result does not depend on where the
    // list stands on the screen.
    const auto b = inRow(1, "deleteFriend")->contentBounds();
    const auto row = list()->rowGroup(1)->contentBounds();
    EXPECT_NEAR(b.xMin - row.xMin, halvaneCloudFriends::DELETE_LEFT, 0.01);
    EXPECT_NEAR(b.yMin - row.yMin, halvaneCloudFriends::DELETE_TOP, 0.01);
    EXPECT_NEAR(b.xMax - b.xMin, halvaneCloudFriends::DELETE_SIZE, 0.01);
    // Row 2 belongs to f2, so the id checked after the tap also shows that the button acts for its
    // own row and not for the first.
    const auto [x, y] = centre(*inRow(2, "deleteFriend"));
    touch("began", x, y);
    touch("moved", x + 30, y); // off the button: back to rest, nothing on release
    touch("ended", x + 30, y);
    EXPECT_FALSE(find("friendDeletePopup"));
    tap(x, y);
    EXPECT_EQ(p._friendToDelete, "f2");
    ASSERT_TRUE(find("friendDeletePopup"));

    // No button on the placeholder.
    record._friendsCache = dashboard::FriendList{};
    seed();
    open("friends");
    EXPECT_FALSE(inRow(1, "deleteFriend"));
}

TEST_F(Rows, AFriendsNameThatArrivesWhileTheyAreShownAppearsAtOnce) {
    auto& p = up();
    p.caches._didReload = 1;
    open("friends");
    EXPECT_EQ(rowTexts(2), Texts{""});
    // In the sample f2 has an empty profile, hence the empty text before this. The row must take
    // the new name without another call of open.
    p.updateCache("friendDetails", Json{{"_id", "f2"}, {"username", "Jonas"}});
    EXPECT_EQ(rowTexts(2), Texts{"Jonas"});
}

TEST_F(Rows, ProfilesThatArriveChangeTheirRowsInPlaceAndTheScrolledListKeepsItsPlace) {
    record._friendsCache = dashboard::FriendList{};
    record._friendDetailsCache = dashboard::FriendProfiles{};
    for (int i = 1; i <= 200; ++i) {
        const std::string id = "f" + std::to_string(i);
        record._friendsCache.push_back({{"friend_id", id}});
        // Each friend starts with an empty profile, so the names seen later can only come from the
        // two updates.
        record._friendDetailsCache.set(id, Json::object());
    }
    auto& p = up();
    p.caches._didReload = 1;
    open("friends");
    // Kept to compare identity later: a rebuild would put another group in this slot.
    const auto screen = p.slots()._friendsDisplayGroup;
    // Counts the calls with a download path, which the logo request has. A build asks for the
    // logo, so a count that stays at 1 is a second sign that nothing was built again.
    const auto logos = [&] {
        int n = 0;
        for (const auto& c : http.calls())
            n += c.downloadPath ? 1 : 0;
        return n;
    };
    ASSERT_EQ(logos(), 1);
    list()->scrollToOffset(list()->maxOffset() / 2);
    const double offset = list()->scrollOffset();
    const std::vector<int> inView = list()->renderedRows();
    ASSERT_FALSE(inView.empty());
    const int middle = inView[inView.size() / 2];
    // A middle row beyond 50 makes sure that row 1 is well out of view, which the second update
    // depends on.
    ASSERT_GT(middle, 50);
    const std::string id = "f" + std::to_string(middle);
    p.updateCache("friendDetails", Json{{"_id", id}, {"username", "Mid Field"}});
    // Row 1 is not drawn at this moment, so the name can only go into the cache. It shows when the
    // list is scrolled back and the row is drawn from there.
    p.updateCache("friendDetails", Json{{"_id", "f1"}, {"username", "Out Of View"}});
    EXPECT_EQ(rowTexts(middle), Texts{"Mid Field"});
    EXPECT_EQ(p.slots()._friendsDisplayGroup, screen) << "nothing built again";
    EXPECT_EQ(list()->scrollOffset(), offset);
    EXPECT_EQ(logos(), 1) << "the logo is not downloaded again";
    list()->scrollToOffset(0);
    EXPECT_EQ(rowTexts(1), Texts{"Out Of View"}) << "drawn with its name as it comes in";
}

// ---- news

TEST_F(Rows, NewsRowsAreAsTallAsTheirWrappedTextAndFortyFiveUnits) {
    const std::string longText(300, 'x');
    std::string words;
    // Forty words of five characters make 200 characters, enough to wrap to more than two lines
    // even in landscape.
    for (int i = 0; i < 40; ++i)
        words += "word ";
    record._newsCache = Json::array({{{"title", "One"}, {"text", "Short."}},
                                     {{"title", "Many"}, {"text", words}},
                                     {{"title", "None"}}});
    up();
    // A one-line and an empty text measure as one line of the font.
    auto probe = stage.root().newText("Short.", 0, 0, 238, 0, "HelveticaNeue-Medium", 15);
    const double line = probe->height();
    // The probe was put on the real stage to be measured with its font, so it is taken off before
    // a screen is opened.
    probe->removeSelf();
    // Zero means not measured yet: the portrait pass stores its height here and the landscape pass
    // compares with it.
    double portrait = 0;
    for (const char* orientation : {"portrait", "landscapeLeft"}) {
        stage.setOrientation(orientation);
        open("news");
        auto* table = list();
        // Rounded up to whole pixels (the stage draws at pixel scale 2), so that no row edge
        // falls inside a pixel and blends the two fills into a dark seam.
        const double tall = line + halvaneNews::ROW_EXTRA;
        // At pixel scale 2 a whole pixel is 0.5 units, so rounding up adds less than 0.5. A height
        // of 63.2, for example, is 126.4 pixels, which becomes 127 pixels or 63.5 units.
        EXPECT_GE(table->row(1)->height, tall) << orientation;
        EXPECT_LT(table->row(1)->height, tall + 0.5) << orientation;
        for (int i = 1; i <= 3; ++i) {
            const double pixels = table->row(i)->height * stage.pixelScale();
            EXPECT_EQ(pixels, std::round(pixels)) << "row " << i << " in " << orientation;
        }
        EXPECT_GT(table->row(2)->height, 2 * line + halvaneNews::ROW_EXTRA) << orientation;
        EXPECT_NEAR(table->row(3)->height, table->row(1)->height, 0.01) << "no text";
        EXPECT_EQ(rowTexts(1), (Texts{"One", "Short."}));
        EXPECT_EQ(rowTexts(3), (Texts{"None", ""}));
        if (portrait == 0)
            portrait = table->row(2)->height;
        else
            EXPECT_GT(portrait, table->row(2)->height) << "wraps more in portrait";
    }
}

TEST_F(Rows, NewsShowsItsPlaceholderAndMarksNothingRead) {
    auto& p = up();
    open("news");
    // The sample's first item is unread, and it has to stay so in the cache after the screen has
    // shown it.
    EXPECT_EQ(p.caches._cache._newsCache[0]["is_unread"], true);
    EXPECT_EQ(textNamed("newsCounter")->text(), "1");
    // No request may mention the news either, so showing the screen reports nothing as read to the
    // service.
    for (const auto& path : paths())
        EXPECT_EQ(path.find("news"), std::string::npos) << path;

    record._newsCache = Json::array();
    seed();
    open("news");
    EXPECT_EQ(rowTexts(1), (Texts{"No news found.", ""}));
}

} // namespace
