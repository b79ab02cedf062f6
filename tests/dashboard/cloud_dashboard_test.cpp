// The dashboard home screen with the real provider: its layout in portrait and landscape, the
// features and the close button under the control touch rule, the forward slide that removes
// only the group that slid out, and the overlay in front of the app.
#include "provider/windows_fixture.h"

#include "dashboard/cloud_dashboard.h"
#include "dashboard/slides.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace provider_test;
using dashboard::S_ACHIEVEMENTS;
using dashboard::S_DASHBOARD;

class DashboardTest : public WindowsTest {
protected:
    // Logs in by setting the flag, with no request, and then shows the dashboard. The orientation
    // or theme a test needs should be set before this, since showing builds the screen.
    provider::halvaneGameProvider& up() {
        auto& p = makeReal();
        p.cc.isLoggedIn = true;
        p.show("dashboard");
        return p;
    }
    // The theme is read-only for the windows; these tests change its feature list.
    dashboard::Theme& theme() { return const_cast<dashboard::Theme&>(provider->conf()); }
    // Compares centres, so a size change around the same middle passes. A failed ASSERT leaves
    // just this helper, and the calling test goes on.
    void expectAt(const std::string& name, double x, double y) {
        const auto* o = find(name);
        ASSERT_TRUE(o) << name;
        const auto [cx, cy] = centre(*o);
        EXPECT_NEAR(cx, x, 0.01) << name;
        EXPECT_NEAR(cy, y, 0.01) << name;
    }
};

// The expected geometry in content units. In portrait four rows of 124 with the first middle at 98
// run from 36 to 532; in landscape rows of 62 from 67 run from 36 to 284.
struct LayoutCase {
    const char* orientation;
    double rowHeight, firstMiddle, iconX;
    double logoLeft, logoAlpha;
};

class DashboardLayout : public DashboardTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(DashboardLayout, RowsIconsLabelsLogoAndCloseButton) {
    const LayoutCase& c = GetParam();
    stage.setOrientation(c.orientation);
    auto& p = up();
    const double w = stage.contentWidth(), h = stage.contentHeight();
    EXPECT_EQ(p._currentSection, S_DASHBOARD);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    const auto* window = find("window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->contentBounds().xMin, 20);
    EXPECT_EQ(window->contentBounds().yMax, h - 20);
    const char* names[] = {"achievements", "leaderboards", "friends", "news"};
    const char* labels[] = {"Achievements", "Leaderboards", "Friends", "News"};
    for (int i = 0; i < 4; ++i) {
        // Row middles are evenly spaced: 98, 222, 346 and 470 in portrait, 67, 129, 191 and 253 in
        // landscape. Icon and label must share them.
        const double middle = c.firstMiddle + i * c.rowHeight;
        expectAt(std::string(names[i]) + "Icon", c.iconX, middle);
        const auto* label = dynamic_cast<platform::Text*>(find(std::string(names[i]) + "Label"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), labels[i]);
        EXPECT_EQ(label->font(), "HelveticaNeue-Medium");
        EXPECT_EQ(label->size(), 18);
        EXPECT_EQ(label->textColor().r, 204);
        EXPECT_NEAR(centre(*label).second, middle, 0.01);
        EXPECT_GT(label->contentBounds().xMin,
                  find(std::string(names[i]) + "Icon")->contentBounds().xMax);
        const platform::Bounds icon = find(std::string(names[i]) + "Icon")->contentBounds();
        EXPECT_NEAR(icon.xMax - icon.xMin, 35, 0.01) << "the 2x picture at globalScale";
    }
    const auto* logo = find("logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->alpha(), c.logoAlpha);
    EXPECT_NEAR(logo->contentBounds().xMin, c.logoLeft, 0.01);
    EXPECT_NEAR(centre(*logo).second, h / 2, 0.01);
    expectAt("closeButton", w - 28, 28);

    // Drawing order: the logo over the rows, the outline over both, icons and labels above it,
    // and the close button on top.
    const auto& kids = p.slots()._dashboardDisplayGroup->children();
    // Later children are drawn above earlier ones, so a greater index means nearer the front. A
    // missing name gives kids.size(), which no child has, so a missing logo or close button fails
    // its check.
    const auto at = [&](const std::string& name) {
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (kids[i]->name == name) return i;
        return kids.size();
    };
    EXPECT_LT(at("logo"), at("outline"));
    EXPECT_LT(at("outline"), at("achievementsIcon"));
    EXPECT_LT(at("outline"), at("newsLabel"));
    EXPECT_EQ(at("closeButton"), kids.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Orientations, DashboardLayout,
                         testing::Values(LayoutCase{"portrait", 124, 98, 62, 85, 0.25},
                                         LayoutCase{"landscapeLeft", 62, 67, 284, 47, 1}),
                         [](const auto& info) { return std::string(info.param.orientation); });

// Fewer features share about the same height: three rows of 166 make 498, against 496 for four of
// 124. The first and third middles lie two rows apart, hence 2 * 166.
TEST_F(DashboardTest, RowHeightsFollowTheNumberOfFeatures) {
    makeReal();
    provider->cc.isLoggedIn = true;
    theme().enabledFeatures.pop_back();
    provider->show("dashboard");
    const platform::Bounds first = find("achievementsIcon")->contentBounds();
    const platform::Bounds third = find("friendsIcon")->contentBounds();
    EXPECT_NEAR((third.yMin + third.yMax) / 2 - (first.yMin + first.yMax) / 2, 2 * 166, 0.01);
    EXPECT_FALSE(find("newsIcon"));
}

TEST_F(DashboardTest, AFeatureOpensItsScreenByTagAloneAndOnce) {
    auto& p = makeReal();
    p.cc.isLoggedIn = true;
    // The achievements row carries the news tag, and the news row gives way to one with a
    // tag of no screen.
    auto& features = theme().enabledFeatures;
    // The row keeps its name and label but must now open the news screen, which shows that the tag
    // decides and not the name.
    features[0].tag = 1006;
    features.back() = {"Messages", "messages", features.back().icon, 1004};
    p.show("dashboard");
    const auto* messages = dynamic_cast<platform::Text*>(find("messagesLabel"));
    ASSERT_TRUE(messages);
    const auto [mx, my] = centre(*messages);
    // Began and ended are sent apart so that the highlight, red 244 in place of 204, can be seen
    // while the finger is down.
    touch("began", mx, my);
    EXPECT_EQ(messages->textColor().r, 244) << "it highlights";
    touch("ended", mx, my);
    EXPECT_EQ(p._currentSection, S_DASHBOARD) << "and opens nothing";

    tapOn("achievementsIcon");
    EXPECT_EQ(p._currentSection, dashboard::S_NEWS);
    // Icon and label share the tag, but only the label runs the action: one screen, one slide.
    EXPECT_EQ(stage.transitions().running(), 2u);
}

TEST_F(DashboardTest, TheForwardSlideRemovesOnlyTheMenuThatSlidOut) {
    auto& p = up();
    // A handle of its own lets the test read the old menu after it has left the stage.
    const auto menu = p.slots()._dashboardDisplayGroup;
    tapOn("achievementsLabel");
    EXPECT_EQ(p._currentSection, S_ACHIEVEMENTS);
    ASSERT_TRUE(p.slots()._achievementsDisplayGroup);
    EXPECT_EQ(p.slots()._achievementsDisplayGroup->x(), 320) << "just beyond the right edge";
    EXPECT_EQ(dynamic_cast<platform::Text*>(find("achievementsLabel"))->textColor().r, 244)
        << "the chosen label stays highlighted while the menu slides away";
    // Half way through, the new screen has gone from 320 to about 160 and the menu from 0 to about
    // -160. The tolerance of 10 allows for where the last frame fell.
    loop.advance(200);
    EXPECT_NEAR(p.slots()._achievementsDisplayGroup->x(), 160, 10);
    EXPECT_NEAR(menu->x(), -160, 10);
    EXPECT_TRUE(menu->isOnStage());
    EXPECT_TRUE(menu->cachedPicture() && p.slots()._achievementsDisplayGroup->cachedPicture())
        << "both screens slide as pictures";
    // The frames of the slide drew only what moved, from the kept pictures: the whole redraw's.
    stage.render();
    const std::size_t bytes = std::size_t(stage.stride()) * std::size_t(stage.pixelHeight());
    // The pixels are copied before invalidate, because the next render draws into the same buffer
    // and the comparison would otherwise be of the buffer with itself.
    const std::vector<std::uint8_t> partial(stage.pixels(), stage.pixels() + bytes);
    stage.invalidate();
    stage.render();
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), stage.pixels()));
    // This brings the total to 420, past the end of the slide. Only then may the menu leave the
    // stage and the cached picture go.
    loop.advance(220);
    EXPECT_EQ(p.slots()._achievementsDisplayGroup->x(), 0);
    EXPECT_FALSE(p.slots()._achievementsDisplayGroup->cachedPicture()) << "at rest: drawn straight";
    EXPECT_EQ(menu->x(), -320);
    EXPECT_FALSE(menu->isOnStage());
}

TEST_F(DashboardTest, TheMenuSlidingOutOpensAndClosesNothingMore) {
    auto& p = up();
    tapOn("achievementsLabel");
    const auto achievements = p.slots()._achievementsDisplayGroup;
    // The menu is still partly on screen at this point, so its label and close button can be found
    // and tapped, yet must do nothing.
    loop.advance(100);
    tapOn("friendsLabel");
    tapOn("closeButton");
    EXPECT_EQ(p._currentSection, S_ACHIEVEMENTS);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    loop.advance(400);
    EXPECT_TRUE(achievements->isOnStage());
    // The slot may be empty when the friends screen was never made, so it is tested before it is
    // used.
    EXPECT_FALSE(p.slots()._friendsDisplayGroup && p.slots()._friendsDisplayGroup->isOnStage())
        << "no second screen left behind the first";
}

TEST_F(DashboardTest, GoingBackBeforeTheSlideEndsLeavesTheNewMenuOnScreen) {
    auto& p = up();
    tapOn("leaderboardsLabel");
    const auto list = p.slots()._leaderboardsDisplayGroup;
    loop.advance(150);
    // The list screen's logo button: the dashboard again, sliding in from the left.
    p.showDashboard();
    const auto again = p.slots()._dashboardDisplayGroup;
    dashboard::slideBack(p, again, list);
    EXPECT_EQ(p._currentSection, S_DASHBOARD);
    // The first slide began 150 before the second, so 450 of it have passed and its clean-up has
    // run. That must not take away the new menu, which is still sliding in; the next 200 bring the
    // second slide to its end too.
    loop.advance(300); // the first slide has ended by now
    EXPECT_TRUE(again->isOnStage());
    loop.advance(200);
    EXPECT_TRUE(again->isOnStage());
    EXPECT_EQ(again->x(), 0);
    EXPECT_FALSE(again->cachedPicture());
    EXPECT_FALSE(list->isOnStage());
    EXPECT_TRUE(find("achievementsLabel"));
}

TEST_F(DashboardTest, TheCloseButtonHidesTheDashboardAndTheOverlay) {
    auto& p = up();
    tapOn("closeButton");
    // Section 0 stands for no open screen.
    EXPECT_EQ(p._currentSection, 0);
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_FALSE(find("halvaneCloudDashboard"));
}

TEST_F(DashboardTest, TheOverlayComesInFrontOfTheAppAndTakesItsTouches) {
    auto& p = makeReal();
    p.cc.isLoggedIn = true;
    // The app's screen is made after the provider, as at start-up.
    auto app = stage.root().newRect(0, 0, 320, 568);
    app->name = "appScreen";
    int appTouches = 0;
    app->setTouchListener([&](const platform::TouchEvent&) {
        ++appTouches;
        return true;
    });
    p.show("dashboard");
    EXPECT_GT(positionOnRoot(p.overlay._bg->parent()), positionOnRoot(app.get()));
    EXPECT_GT(positionOnRoot(p.slots()._dashboardDisplayGroup.get()),
              positionOnRoot(p.overlay._bg->parent()));
    // The window starts at 20, so (5, 5) meets the overlay alone, which must keep the touch from
    // the app.
    tap(5, 5); // beside the window
    EXPECT_EQ(appTouches, 0);
    tapOn("closeButton");
    tap(5, 5);
    // The count was still 0 before the dashboard closed, so both touches come from the second tap.
    EXPECT_EQ(appTouches, 2) << "began and ended reach the app again";
}

TEST_F(DashboardTest, ShowingItAgainRebuildsItInPlaceInTheNewLayout) {
    auto& p = up();
    const auto first = p.slots()._dashboardDisplayGroup;
    // Turning the stage is enough: the visible screen is rebuilt with no call to show. The old
    // group leaves the stage, a new one fills the slot, and the icon sits where the other
    // landscape layout puts it.
    stage.setOrientation("landscapeRight");
    EXPECT_FALSE(first->isOnStage());
    ASSERT_TRUE(p.slots()._dashboardDisplayGroup);
    expectAt("achievementsIcon", 284, 67);
    EXPECT_EQ(p._currentSection, S_DASHBOARD);
}

} // namespace
