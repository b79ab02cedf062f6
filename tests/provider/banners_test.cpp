// The two banners with the real provider on the virtual clock: their look, the numbers they
// show, the slide, the 3000 ms timer that is never cancelled, the 250 ms fade and the removal,
// the logo shift of the high-score banner, and a banner over the dashboard.
#include "windows_fixture.h"

#include "provider/banner.h"
#include "support/param_name.h"

namespace {

using namespace provider_test;
using dashboard::S_POST_HIGHSCORE;
using dashboard::S_UNLOCK_ACHIEVEMENT;

class Banners : public WindowsTest {
protected:
    // Gives null both when there is no such object and when it is not a group, so the tests also
    // use it to check that a banner is gone.
    platform::Group* banner(const char* name = "halvaneSubmitHighscore") const {
        return dynamic_cast<platform::Group*>(find(name));
    }
    // A missing object is recorded as a failure and yields empty bounds, so the test goes on to
    // its other checks instead of using a null pointer.
    platform::Bounds bounds(const std::string& name) const {
        const auto* o = find(name);
        EXPECT_TRUE(o) << name;
        return o ? o->contentBounds() : platform::Bounds{};
    }
};

TEST_F(Banners, SlideInStayThreeSecondsFadeAndGo) {
    auto& p = makeReal();
    p.show("post_highscore", {"999"});
    EXPECT_EQ(p._currentSection, S_POST_HIGHSCORE);
    EXPECT_TRUE(p.visible);
    auto* group = banner();
    ASSERT_TRUE(group);
    // Vertical positions count from the middle of the 568 unit high stage: -284 is the top edge,
    // and the banner starts 60 above it at -344. The slide adds 80, which gives -264.
    EXPECT_EQ(group->y(), -568.0 / 2 - 60);
    // Out of sight: from 90 to 30 units above the top edge.
    EXPECT_EQ(bounds("panel").yMin, -90);
    EXPECT_EQ(bounds("panel").yMax, -30);
    // Partway through the slide, so the group must be strictly between its two end positions.
    loop.advance(250);
    EXPECT_GT(group->y(), -344);
    EXPECT_LT(group->y(), -264);
    loop.advance(300);
    EXPECT_EQ(group->y(), -264) << "80 units down over the default move time";
    EXPECT_EQ(bounds("panel").yMin, -10);
    EXPECT_EQ(bounds("panel").yMax, 50);
    loop.advance(2440); // 2990 ms
    EXPECT_EQ(group->alpha(), 1);
    EXPECT_EQ(p._currentSection, S_POST_HIGHSCORE);
    loop.advance(130); // 3120 ms: fading
    // The section and the visible flag are cleared as the fade starts at 3000 ms, not when it
    // ends; the group itself stays on the stage until about 3250 ms.
    EXPECT_EQ(p._currentSection, 0);
    EXPECT_FALSE(p.visible);
    EXPECT_GT(group->alpha(), 0);
    EXPECT_LT(group->alpha(), 1);
    EXPECT_TRUE(group->isOnStage());
    loop.advance(150); // 3270 ms
    EXPECT_FALSE(banner());
}

TEST_F(Banners, TheEarlierTimerHidesTheNewerBannerOfTheSameKind) {
    auto& p = makeReal();
    p.show("post_highscore", {"100"});
    // Taken before the second show puts the new banner in the same slot, so that the old group can
    // still be asked whether it is on the stage.
    const auto first = p.slots()._highScoreDisplayGroup;
    loop.advance(1000);
    p.show("post_highscore", {"200"});
    EXPECT_FALSE(first->isOnStage()) << "the new one replaces the old at once";
    ASSERT_EQ(findText("200")->text(), "200");
    // The second banner was shown at 1000 ms and its own timer is due at 4000 ms, so a section
    // cleared at 3010 ms can only be the first timer's doing.
    loop.advance(2010); // 3010 ms: the first timer
    EXPECT_EQ(p._currentSection, 0);
    loop.advance(300);
    EXPECT_FALSE(banner()) << "gone two seconds early";
    // The second timer finds it gone, and leaves a window shown since alone.
    p.cc.isLoggedIn = true;
    p.show("dashboard");
    // Passes 4000 ms, when the second timer fires with the dashboard on screen.
    loop.advance(1000); // 4310 ms
    EXPECT_EQ(p._currentSection, dashboard::S_DASHBOARD);
    EXPECT_TRUE(p.visible);
}

TEST_F(Banners, BannersOfTheTwoKindsKeepTheirOwnSlotsAndTimers) {
    auto& p = makeReal();
    p.show("unlock_achievement", {"First Lap", "250"});
    loop.advance(1000);
    p.show("post_highscore", {"12"});
    EXPECT_TRUE(banner("halvaneUnlockAchievement"));
    // The achievement banner's timer and fade end at 3250 ms, the high score's at 4250 ms. The
    // first must not clear the section, because that now belongs to the other kind.
    loop.advance(2300); // 3300 ms
    EXPECT_FALSE(banner("halvaneUnlockAchievement"));
    EXPECT_TRUE(banner());
    EXPECT_EQ(p._currentSection, S_POST_HIGHSCORE);
    loop.advance(1000);
    EXPECT_FALSE(banner());
}

struct ShiftCase {
    const char* score;
    const char* shown;
    // How far the logo moves left of its usual place, in units.
    double shift;
};

class HighscoreLook : public Banners, public testing::WithParamInterface<ShiftCase> {};

TEST_P(HighscoreLook, NumberAndLogoShiftByTheLengthOfTheScoreText) {
    makeReal();
    provider->show("post_highscore", {GetParam().score});
    loop.advance(600);
    const double right = 300; // the panel's right edge in portrait
    EXPECT_EQ(bounds("panel").xMin, 20);
    EXPECT_EQ(bounds("panel").xMax, right);
    const platform::Bounds logo = bounds("logo");
    // The cases follow the length of the text passed in: up to three characters give 0, four give
    // 17, and each one more adds 5. For "1000" the logo starts at 300 - 80 - 17 = 203 and the
    // number at 243.
    EXPECT_NEAR(logo.xMin, right - 80 - GetParam().shift, 0.01);
    EXPECT_NEAR(logo.xMax - logo.xMin, 30, 0.01) << "a fifth of the logo";
    auto* number = dynamic_cast<platform::Text*>(find("number"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text(), GetParam().shown);
    EXPECT_NEAR(number->contentBounds().xMin, logo.xMin + 40, 0.01);
    EXPECT_EQ(number->font(), "HelveticaNeue-CondensedBold");
    EXPECT_EQ(number->textColor().r, 244);
    auto* title = dynamic_cast<platform::Text*>(find("title"));
    EXPECT_EQ(title->text(), "New Highscore!!!");
    EXPECT_EQ(title->font(), "HelveticaNeue-Bold");
    EXPECT_EQ(title->size(), 16);
    // Title and number on the logo's line, 5 units below the panel's middle.
    const double line = (bounds("panel").yMin + bounds("panel").yMax) / 2 + 5;
    EXPECT_NEAR((logo.yMin + logo.yMax) / 2, line, 0.01);
    EXPECT_NEAR((number->contentBounds().yMin + number->contentBounds().yMax) / 2, line, 0.01);
}

// "0012" shows that the shift counts the four characters given and not the two shown. "1234.5" and
// "n/a" are not whole numbers and appear unchanged, without grouping.
INSTANTIATE_TEST_SUITE_P(Scores, HighscoreLook,
                         testing::Values(ShiftCase{"999", "999", 0}, ShiftCase{"1000", "1,000", 17},
                                         ShiftCase{"12345", "12,345", 22},
                                         ShiftCase{"0012", "12", 17},
                                         ShiftCase{"1234.5", "1234.5", 27},
                                         ShiftCase{"n/a", "n/a", 0}));

TEST_F(Banners, TheAchievementBannerShowsItsNameAndGroupedPoints) {
    stage.setOrientation("landscapeLeft");
    makeReal();
    provider->show("unlock_achievement", {"First Lap", "250"});
    EXPECT_EQ(findText("First Lap")->font(), "HelveticaNeue-Bold");
    EXPECT_FALSE(findText("First Lap")->isShortened());
    // Checked without advancing the clock, as the slide moves the banner vertically and leaves the
    // horizontal positions alone.
    EXPECT_EQ(bounds("panel").xMin, 60) << "40 units narrower on each side in landscape";
    EXPECT_EQ(bounds("panel").xMax, 508);
    EXPECT_NEAR(bounds("logo").xMin, 508 - 80, 0.01) << "no shift for three characters";
    provider->show("unlock_achievement", {"First Lap", "12345678"});
    EXPECT_TRUE(findText("12,345,678"));
    // Eight characters give 17 + 4 * 5 = 37, so the logo starts at 391 or further left. This is a
    // bound and not an exact place, since a long number may need more room.
    EXPECT_LE(bounds("logo").xMin, 508 - 80 - 37) << "moved left as a long high score is";
}

// Long numbers and titles on both banners in both layouts: the number stands whole inside the
// panel, 40 units right of the logo, and the title gives way to the logo.
struct LongBannerCase {
    const char* name;
    const char* kind; // the provider's show name
    // Passed to the provider for achievements; for a high score it is the banner's fixed title,
    // used for comparison.
    const char* title;
    const char* number;
    const char* shown;
    const char* orientation;
};

// Googletest finds this through the type's own namespace. The orientation is added because two of
// the names occur twice, and test names must be unique.
void PrintTo(const LongBannerCase& c, std::ostream* os) {
    *os << c.name << "_" << c.orientation;
}

class LongBanners : public Banners, public testing::WithParamInterface<LongBannerCase> {};

TEST_P(LongBanners, KeepTheirNumberInsideThePanelAndTheTitleClearOfTheLogo) {
    const auto& c = GetParam();
    stage.setOrientation(c.orientation);
    makeReal();
    // A high score takes the number alone, an achievement its title first and then the number.
    if (std::string(c.kind) == "post_highscore")
        provider->show(c.kind, {c.number});
    else
        provider->show(c.kind, {c.title, c.number});
    loop.advance(600);
    const platform::Bounds panel = bounds("panel"), logo = bounds("logo");
    auto* number = dynamic_cast<platform::Text*>(find("number"));
    auto* title = dynamic_cast<platform::Text*>(find("title"));
    ASSERT_TRUE(number && title);
    EXPECT_EQ(number->text(), c.shown);
    // The number has to be drawn in full, whereas the title may be shortened on screen: text()
    // still returns the whole of it.
    EXPECT_FALSE(number->isShortened());
    EXPECT_LE(number->contentBounds().xMax, panel.xMax - 2) << "inside the panel's border";
    EXPECT_NEAR(number->contentBounds().xMin, logo.xMin + 40, 0.01);
    EXPECT_EQ(title->text(), c.title) << "the whole text is kept";
    EXPECT_LT(title->contentBounds().xMax, logo.xMin);
    EXPECT_GE(title->contentBounds().xMin, panel.xMin + 15);
}

INSTANTIATE_TEST_SUITE_P(
    All, LongBanners,
    testing::Values(LongBannerCase{"sevenDigitHighscore", "post_highscore", "New Highscore!!!",
                                   "1234567", "1,234,567", "portrait"},
                    LongBannerCase{"sevenDigitHighscore", "post_highscore", "New Highscore!!!",
                                   "1234567", "1,234,567", "landscapeLeft"},
                    LongBannerCase{"nineDigitHighscore", "post_highscore", "New Highscore!!!",
                                   "123456789", "123,456,789", "portrait"},
                    LongBannerCase{"longAchievement", "unlock_achievement",
                                   "Ten Thousand Kilometres Without A Single Spin", "12345678",
                                   "12,345,678", "portrait"},
                    LongBannerCase{"longAchievement", "unlock_achievement",
                                   "Ten Thousand Kilometres Without A Single Spin", "12345678",
                                   "12,345,678", "landscapeLeft"},
                    LongBannerCase{"nineDigitAchievement", "unlock_achievement", "First Lap",
                                   "123456789", "123,456,789", "portrait"}),
    velmora_test::PrintedName());

TEST_F(Banners, ABannerOverTheDashboardHidesTheOverlayAndTakesNoTouches) {
    auto& p = makeReal();
    p.cc.isLoggedIn = true;
    p.show("dashboard");
    p.show("post_highscore", {"1000"});
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_TRUE(p.slots()._dashboardDisplayGroup->isOnStage());
    loop.advance(600);
    // The point lies inside the panel, which covers 20 to 300 across and -10 to 50 down by now. A
    // touch there must find nothing, or something other than the panel in front.
    EXPECT_TRUE(stage.hitTest(100, 20).empty() || stage.hitTest(100, 20).front()->name != "panel");
    // At 3600 ms the banner is gone, but its removal does not bring the dashboard's overlay back.
    loop.advance(3000);
    EXPECT_FALSE(p.overlay._bg->isVisible()) << "until the dashboard is shown again";
    p.show("dashboard");
    EXPECT_TRUE(p.overlay._bg->isVisible());
}

} // namespace
