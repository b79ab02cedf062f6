// The laps and runs screens as list screens: hidden until shown, their rows taken again only
// while they are up, the back button that closes them, their names in the display tree and in
// the log, the laps screen's RUNS button, and the place a screen takes among the root's children.
#include "app_fixture.h"

#include "app/laps_screen.h"
#include "app/list_screen.h"
#include "app/runs_screen.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Searches depth first, a node before its children, and returns the first match or null. The
// pointer leads into the tree passed in, so callers keep that dump in a local for as long as they
// use the result.
const platform::Json* named(const platform::Json& n, const std::string& name) {
    if (n.value("name", "") == name) return &n;
    if (n.contains("children"))
        for (const auto& c : n["children"])
            if (const auto* found = named(c, name)) return found;
    return nullptr;
}

// Appends to out without clearing it, so a caller that reuses a vector for a second dump must
// empty it first.
void texts(const platform::Json& n, std::vector<std::string>& out) {
    if (n.contains("text")) out.push_back(n["text"]);
    if (n.contains("children"))
        for (const auto& c : n["children"])
            texts(c, out);
}

// The middle of a node's bounds on screen.
std::pair<double, double> middle(const platform::Json& n) {
    // Entries 0 and 2 are averaged for x, 1 and 3 for y: bounds of 10, 20, 50, 40 give the point
    // (30, 30).
    const auto& b = n.at("bounds");
    return {(b[0].get<double>() + b[2].get<double>()) / 2,
            (b[1].get<double>() + b[3].get<double>()) / 2};
}

struct Kind {
    const char* name; // "laps": lapsScreen, lapsTitle, lapsBackButton
    // Compared whole with the title's text, so the leading space in " Laps" counts.
    const char* title;
};

class ListScreens : public app_test::AppTest, public ::testing::WithParamInterface<Kind> {
protected:
    // make() fills just one of the two. The fixture owns it, so the reference make() returns stays
    // valid for the whole test, and it is destroyed before the base class's stage it was built on.
    std::unique_ptr<app::LapsScreen> laps;
    std::unique_ptr<app::RunsScreen> runs;

    // Made at index 2 of a root that holds two groups already.
    app::ListScreen& make() {
        // The root already has a child at 0, so these land at 1 and 2. A screen inserted at 2 then
        // pushes "above" up to 3.
        stage.root().newGroup()->name = "below";
        stage.root().newGroup()->name = "above";
        if (std::string(GetParam().name) == "laps") {
            laps = std::make_unique<app::LapsScreen>(stage, 2);
            return *laps;
        }
        runs = std::make_unique<app::RunsScreen>(stage, 2);
        return *runs;
    }
    platform::Json node(const std::string& suffix) {
        const auto dump = stage.dumpDisplay();
        const auto* n = named(dump, GetParam().name + suffix);
        // Returned as a copy, because n points into the local dump. A name that isn't found gives
        // an empty Json.
        return n ? *n : platform::Json();
    }
    void tapOn(const std::string& suffix) {
        const platform::Json n = node(suffix);
        // A failed ASSERT leaves just this helper, not the calling test, which runs on to its own
        // expectations.
        ASSERT_TRUE(n.contains("bounds")) << suffix;
        const auto [x, y] = middle(n);
        tapScreen(x, y);
    }
};

TEST_P(ListScreens, ShowUpdateAndBack) {
    const std::string name = GetParam().name;
    app::ListScreen& screen = make();
    EXPECT_EQ(stage.root().child(1)->name, "below");
    EXPECT_EQ(stage.root().child(2)->name, name + "Screen");
    EXPECT_EQ(stage.root().child(3)->name, "above");
    EXPECT_EQ(node("Title").value("text", ""), GetParam().title);
    EXPECT_FALSE(screen.isShown());

    // Rows given to a hidden screen are dropped, not kept for the next show().
    screen.update({"while hidden"});
    EXPECT_TRUE(screen.rows().empty());
    screen.show({"first", "second"});
    EXPECT_TRUE(screen.isShown());
    EXPECT_THAT(lines, ::testing::Contains(name + " screen shown"));
    std::vector<std::string> shown;
    texts(node("Screen"), shown);
    // A superset, since the screen's subtree also holds texts that aren't rows.
    EXPECT_THAT(shown, ::testing::IsSupersetOf({"first", "second"}));

    screen.update({"third"});
    EXPECT_EQ(screen.rows(), std::vector<std::string>{"third"});
    shown.clear();
    texts(node("Screen"), shown);
    EXPECT_THAT(shown, ::testing::Contains("third"));
    EXPECT_THAT(shown, ::testing::Not(::testing::Contains("first")));

    tapOn("BackButton");
    EXPECT_FALSE(screen.isShown());
    EXPECT_THAT(lines, ::testing::Contains(name + " screen closed"));
    screen.update({"after"});
    // Closing keeps the last rows but stops further updates, so "after" is ignored.
    EXPECT_EQ(screen.rows(), std::vector<std::string>{"third"});
}

INSTANTIATE_TEST_SUITE_P(All, ListScreens,
                         ::testing::Values(Kind{"laps", " Laps"}, Kind{"runs", " Runs"}),
                         [](const auto& info) { return std::string(info.param.name); });

using LapsScreen = app_test::AppTest;

TEST_F(LapsScreen, ItsRunsButtonAsksForTheRunsScreen) {
    app::LapsScreen screen(stage, 1);
    int asked = 0;
    screen.onRuns = [&] { ++asked; };
    screen.show({"row"});
    const auto dump = stage.dumpDisplay();
    const auto* button = named(dump, "lapsRunsButton");
    ASSERT_TRUE(button);
    const auto [x, y] = middle(*button);
    tapScreen(x, y);
    EXPECT_EQ(asked, 1);
    // The button just calls onRuns; the laps screen doesn't close itself.
    EXPECT_TRUE(screen.isShown());
}

// The result is one past the highest child with a listed name, whatever the order of the list, and
// 1 if none is there. With mainScreen at 1 and recordsScreen at 3, both together give 4, which is
// provider's place.
TEST(IndexOver, JustOverTheLastOfTheNamed) {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, platform::StageConfig{320, 568, 1, {}}};
    platform::Group& root = stage.root();
    EXPECT_EQ(app::indexOver(root, {"mainScreen"}), 1);
    for (const char* name : {"mainScreen", "other", "recordsScreen", "provider"})
        root.newGroup()->name = name;
    EXPECT_EQ(app::indexOver(root, {"mainScreen"}), 2);
    EXPECT_EQ(app::indexOver(root, {"mainScreen", "recordsScreen"}), 4);
    EXPECT_EQ(app::indexOver(root, {"recordsScreen", "mainScreen"}), 4);
    EXPECT_EQ(app::indexOver(root, {"lapsScreen"}), 1);
}

} // namespace
