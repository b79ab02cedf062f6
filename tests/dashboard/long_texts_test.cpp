// The five list screens and the home screen on long data, in portrait and landscape: every text
// stays inside its window (a row's inside its row) and clear of the elements beside it, a
// shortened text keeps its whole text, and values, points and counters are never shortened.
#include "list_fixture.h"

#include "dashboard/cloud_achievements.h"
#include "dashboard/window_panel.h"
#include "support/param_name.h"

namespace {

using namespace provider_test;
using namespace dashboard;

const std::string LONG_NAME = "Alexandra Montgomery-Fitzgerald of the Velmora Ring";

dashboard::CacheRecord longRecord() {
    dashboard::CacheRecord r;
    r._userCache = {{"username", LONG_NAME}, {"points", 123456789}};
    r._infoCache = {{"name", "Velmora Track Days"}};
    r._leaderboardsCache = Json::parse(R"J([
        {"_id": "b1", "name": "Top speed (km/h)"},
        {"_id": "b2", "name": "Top speed on the Velmora Ring in the wet, club members only"}])J");
    r._leaderboardDetailsCache = Json::parse(R"({"b1": [
        {"username": "Alexandra Montgomery-Fitzgerald of the Ring", "value": 123456789},
        {"username": "Ann", "value": 1234567}], "b2": []})");
    r._achievementsCache = Json::parse(R"([
        {"name": "Ten Thousand Kilometres Without A Single Spin",
         "description": "Drive ten thousand kilometres on closed tracks and never spin once.",
         "points": 123456789},
        {"name": "First Lap", "description": "Record a top speed.", "points": 2500}])");
    r._friendsCache = dashboard::FriendList::fromJson(
        Json::parse(R"([{"friend_id": "f1"}, {"friend_id": "f2"}])"));
    r._friendDetailsCache = dashboard::FriendProfiles::fromJson(Json::parse(R"({
        "f1": {"username": "Maximilian Oberhauser-Lindqvist the Younger"},
        "f2": {"username": "Mei"}})"));
    r._newsCache =
        Json::parse(R"([{"title": "Winter track days on the Velmora Ring through February",
                                    "text": "The ring opens on Saturdays.", "is_unread": true}])");
    return r;
}

struct LongCase {
    const char* screen; // a section, or "scores" for the first board's, "scores2" for the second
    const char* module;
    const char* orientation;
};

void PrintTo(const LongCase& c, std::ostream* os) {
    *os << c.screen << "_" << c.orientation;
}

class LongTexts : public ListScreens, public testing::WithParamInterface<LongCase> {
protected:
    // The texts and pictures of a group, with the list's rows, that are drawn.
    static void drawn(const platform::Group& g, std::vector<const platform::DisplayObject*>& out) {
        if (!g.isVisible() || g.alpha() == 0) return;
        for (const auto& c : g.children()) {
            if (!c->isVisible() || c->alpha() == 0) continue;
            if (auto* sub = dynamic_cast<const platform::Group*>(c.get()))
                drawn(*sub, out);
            else if (dynamic_cast<const platform::Text*>(c.get()) ||
                     dynamic_cast<const platform::Image*>(c.get()))
                out.push_back(c.get());
        }
    }
    // More than touching: the section icon has a clear margin that the title stands on, and
    // the top of the landscape points' line box reaches under the close button's corner.
    static bool overlaps(const platform::Bounds& a, const platform::Bounds& b) {
        const double slack = 2;
        return a.xMin + slack < b.xMax && b.xMin + slack < a.xMax && a.yMin + slack < b.yMax &&
               b.yMin + slack < a.yMax;
    }
};

TEST_P(LongTexts, StayInsideTheirWindowAndClearOfTheirNeighbours) {
    const auto& c = GetParam();
    stage.setOrientation(c.orientation);
    record = longRecord();
    up();
    const std::string screen = c.screen;
    if (screen == "scores")
        openScores(1);
    else if (screen == "scores2")
        openScores(2);
    else
        open(screen);
    const auto* group = dynamic_cast<const platform::Group*>(find(c.module));
    ASSERT_TRUE(group) << c.module;
    const double w = stage.contentWidth();
    std::vector<const platform::DisplayObject*> objects;
    drawn(*group, objects);
    const platform::TableView* table = list();
    ASSERT_TRUE(table);
    const platform::Bounds rows = table->contentBounds();
    const auto inRow = [&](const platform::DisplayObject& o) {
        for (auto* p = o.parent(); p; p = p->parent())
            if (p == table) return true;
        return false;
    };
    std::size_t texts = 0;
    for (const auto* o : objects) {
        const auto* t = dynamic_cast<const platform::Text*>(o);
        if (!t) continue;
        ++texts;
        const platform::Bounds b = t->contentBounds();
        const std::string what = "\"" + t->text() + "\"";
        // The window's inner edge, and for a row's text the list's sides.
        EXPECT_GE(b.xMin, 21) << what;
        EXPECT_LE(b.xMax, windowInnerRight(provider->conf(), w)) << what;
        if (inRow(*t)) {
            EXPECT_LE(b.xMax, rows.xMax) << what;
        }
        for (const auto* other : objects) {
            if (other == o) continue;
            EXPECT_FALSE(overlaps(b, other->contentBounds()))
                << what << " meets " << other->name << " "
                << (dynamic_cast<const platform::Text*>(other)
                        ? dynamic_cast<const platform::Text*>(other)->text()
                        : std::string());
        }
    }
    EXPECT_GT(texts, 5u);

    // Values, points and counters stand whole; the names before them gave way.
    for (const auto* o : objects) {
        const auto* t = dynamic_cast<const platform::Text*>(o);
        if (!t) continue;
        const bool number =
            !t->text().empty() && t->text().find_first_not_of("0123456789,.") == std::string::npos;
        if (number) {
            EXPECT_FALSE(t->isShortened()) << t->text();
        }
    }
    if (screen == "scores") {
        // The value stays 60 units after the end of the shortened name.
        const auto row = rowTexts(1);
        ASSERT_EQ(row.size(), 2u);
        const auto* name = dynamic_cast<const platform::Text*>(
            findIn(*table->rowGroup(1), [](const platform::DisplayObject& o) {
                return dynamic_cast<const platform::Text*>(&o) != nullptr;
            }));
        const auto* value = findText("123,456,789");
        ASSERT_TRUE(name && value);
        EXPECT_TRUE(name->isShortened());
        EXPECT_NEAR(value->contentBounds().xMin - name->contentBounds().xMax, 60, 0.01);
    }
    EXPECT_EQ(textNamed("username")->text(), LONG_NAME) << "the whole text is kept";
    EXPECT_TRUE(textNamed("username")->isShortened());
    EXPECT_EQ(textNamed("points")->text(), "123,456,789");
    if (screen != "scores2") {
        EXPECT_FALSE(textNamed("title")->isShortened())
            << "a title stands whole beside a long game name, which gives way";
    }
}

const char* const ORIENTATIONS[] = {"portrait", "landscapeLeft"};
const std::pair<const char*, const char*> SCREENS[] = {
    {"leaderboards", "halvaneCloudLeaderboards"},
    {"scores", "halvaneCloudLeaderboardDetails"},
    {"scores2", "halvaneCloudLeaderboardDetails"},
    {"achievements", "halvaneCloudAchievements"},
    {"friends", "halvaneCloudFriends"},
    {"news", "halvaneNews"},
};

std::vector<LongCase> longCases() {
    std::vector<LongCase> out;
    for (const auto& [screen, module] : SCREENS)
        for (const char* o : ORIENTATIONS)
            out.push_back({screen, module, o});
    return out;
}

INSTANTIATE_TEST_SUITE_P(All, LongTexts, testing::ValuesIn(longCases()),
                         velmora_test::PrintedName());

// The placeholder is drawn like an achievement: its text gives way to the mark, its 0 stands.
TEST_F(LongTexts, TheAchievementsPlaceholderEndsBeforeTheMark) {
    record._achievementsCache = Json::array();
    for (const char* o : ORIENTATIONS) {
        stage.setOrientation(o);
        up();
        open("achievements");
        auto* placeholder = findText("No achievements defined.");
        const auto* mark = inRow(1, "pointsMark");
        ASSERT_TRUE(placeholder && mark) << o;
        EXPECT_LT(placeholder->contentBounds().xMax, mark->contentBounds().xMin) << o;
        EXPECT_TRUE(findText("0") && !findText("0")->isShortened()) << o;
    }
}

// The achievements' points stand whole for nine digits in both layouts, with the mark 10
// units before them, the portrait pair 60 units left of the landscape pair.
TEST_F(LongTexts, NineDigitPointsStandWholeInsideTheRowInBothLayouts) {
    record = longRecord();
    for (const char* o : ORIENTATIONS) {
        stage.setOrientation(o);
        up();
        open("achievements");
        const auto* points = dynamic_cast<const platform::Text*>(
            findIn(*list()->rowGroup(1), [](const platform::DisplayObject& x) {
                auto* t = dynamic_cast<const platform::Text*>(&x);
                return t && t->text() == "123,456,789";
            }));
        ASSERT_TRUE(points) << o;
        const auto* mark = inRow(1, "pointsMark");
        ASSERT_TRUE(mark) << o;
        EXPECT_FALSE(points->isShortened());
        EXPECT_LE(points->contentBounds().xMax, list()->contentBounds().xMax - TEXT_GAP) << o;
        EXPECT_NEAR(points->contentBounds().xMin, mark->contentBounds().xMax + 10, 0.01) << o;
        const double expected = std::string(o) == "portrait"
                                    ? halvaneCloudAchievements::MARK_LEFT_PORTRAIT
                                    : halvaneCloudAchievements::MARK_LEFT_LANDSCAPE;
        EXPECT_NEAR(mark->contentBounds().xMin - list()->contentBounds().xMin, expected, 0.01);
    }
}

} // namespace
