// The provider's overlay, activity indicator and orientation handling with the real windows:
// the overlay in front of the app and sized to the content area of every orientation, the
// indicator's turn and its place, the rebuild of whatever window is up, and the friend-delete
// popup.
#include "windows_fixture.h"

namespace {

using namespace provider_test;

// Both helpers read live objects through the fixture's `provider`, so a provider has to be made
// before either is called. They ask again at each call, which lets a test compare the values
// before and after a turn.
class Interface : public WindowsTest {
protected:
    platform::Bounds overlay() const { return provider->overlay._bg->contentBounds(); }
    std::pair<double, double> indicator() const {
        return {provider->overlay._activityIndicator->x(),
                provider->overlay._activityIndicator->y()};
    }
};

// Builds a stage, a runtime and a provider of its own at pixel scale 1, on the fixture's loop. The
// locals are destroyed in reverse order, so the provider goes before the runtime and the stage it
// was given.
TEST_F(Interface, TheOverlayCoversTheContentAreaOfEveryOrientation) {
    // One pixel per content unit, where the overlay is exactly the content area.
    platform::Stage plain{loop, {320, 568, 1, {VELMORA_BINARY_DIR}}};
    platform::Runtime onPlain{loop};
    onPlain.stage = &plain;
    onPlain.files = &files;
    onPlain.http = &http;
    provider::halvaneGameProvider p(onPlain, {.windows = realWindows()});
    // init() gives back something that tests false when it succeeded, hence ASSERT_FALSE.
    ASSERT_FALSE(p.init("halvane", {.accessKey = ACCESS_KEY, .secretKey = SECRET_KEY}));
    // Both corners are compared exactly, so an overlay that is off by a single unit on any side
    // fails.
    const auto covers = [&](double w, double h) {
        const platform::Bounds b = p.overlay._bg->contentBounds();
        EXPECT_EQ(b.xMin, 0);
        EXPECT_EQ(b.yMin, 0);
        EXPECT_EQ(b.xMax, w);
        EXPECT_EQ(b.yMax, h);
    };
    covers(320, 568);
    // Each step swaps the long and the short side, so the size left by the step before cannot pass
    // for the new one. The list ends in landscapeRight, which the hit test below depends on.
    for (const char* o : {"landscapeLeft", "portraitUpsideDown", "landscapeRight"}) {
        plain.setOrientation(o);
        covers(plain.contentWidth(), plain.contentHeight());
    }
    p.show("leaderboards");
    // x = 540 lies on the stage only in landscape, as portrait ends at 320. An overlay still at
    // its portrait width would miss this point and leave the app below open to touches.
    const auto hits = plain.hitTest(540, 100);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front()->name, "overlay") << "no strip of the app stays touchable";
    plain.setOrientation("portrait");
    covers(320, 568);
}

// 320 by 568 units at scale 2 are 640 by 1136 pixels, so the expected numbers tell content units
// from pixels.
TEST_F(Interface, OnADenseScreenTheOverlayIsSizedInContentUnits) {
    auto& p = makeReal(); // pixel scale 2
    EXPECT_EQ(overlay().xMin, 0);
    EXPECT_EQ(overlay().yMin, 0);
    EXPECT_EQ(overlay().xMax, 320);
    EXPECT_EQ(overlay().yMax, 568);
    stage.setOrientation("landscapeLeft");
    EXPECT_EQ(overlay().xMax, 568);
    EXPECT_EQ(overlay().yMax, 320);
    EXPECT_FALSE(p.overlay._bg->isVisible()) << "turning changes where it stands, not whether";
}

TEST_F(Interface, TheTurningIndicatorStaysInFrontOfTheWindowsAndTheOverlay) {
    // A file of an earlier sign-in: the show restores it, with the indicator turning while
    // the welcome dialog is up.
    dashboard::CacheRecord r;
    r._userCache = {{"email", "ann@velmora.test"}};
    r._loginMode = "w";
    // The file and the secret have to be stored before makeReal(), so that the new provider finds
    // the earlier sign-in. The password goes to the credential store and not into the record.
    writeCache(r);
    ASSERT_TRUE(credentials.put(provider::ProviderCache::SECRET_NAME, "right horse"));
    auto& p = makeReal();
    // While the indicator shows, nothing on the stage lies above it.
    const auto inFrontWhileShown = [&](const char* when) {
        // Samples are taken at 0, 50 and so on up to 950 ms, each before the clock moves. With a
        // turn of 400 ms that makes eight to a turn, so the narrowing and the widening half are
        // both looked at.
        for (int ms = 0; ms < 1000; ms += 50) {
            if (p.overlay._activityIndicator->alpha() > 0) {
                // The last child of the root is drawn in front of the others. A failing ASSERT
                // leaves only this lambda, and the test goes on with the next orientation.
                ASSERT_EQ(positionOnRoot(p.overlay._activityIndicator.get()),
                          stage.root().numChildren() - 1u)
                    << when << " at " << ms << " ms: " << rootOrder().back() << " above it";
            }
            loop.advance(50);
        }
    };
    p.show("dashboard");
    ASSERT_EQ(p._currentSection, dashboard::S_WELCOME);
    // Keeps the samples from being empty: while alpha is 0 the lambda checks nothing and would
    // pass.
    ASSERT_EQ(p.overlay._activityIndicator->alpha(), 1) << "the restore is on its way";
    inFrontWhileShown("shown");
    // The turn builds the dialog anew, and the indicator must end up in front of the fresh groups
    // as well.
    stage.setOrientation("landscapeLeft");
    inFrontWhileShown("turned");
    stage.setOrientation("portrait");
    inFrontWhileShown("turned back");
}

// Both places are 90 units from the right and the bottom edge: 320 - 90 = 230 and 568 - 90 = 478
// in portrait, and the same two numbers swapped in landscape.
TEST_F(Interface, TheIndicatorKeepsItsPlaceForEachOrientation) {
    auto& p = makeReal();
    EXPECT_EQ(indicator(), (std::pair<double, double>{230, 478}));
    // Several rounds, because a place worked out from the previous one instead of from the screen
    // size could drift a little with each turn.
    for (int i = 0; i < 3; ++i) {
        stage.setOrientation("landscapeLeft");
        EXPECT_EQ(indicator(), (std::pair<double, double>{478, 230}));
        stage.setOrientation("portrait");
        EXPECT_EQ(indicator(), (std::pair<double, double>{230, 478}));
    }
    EXPECT_EQ(p.overlay._activityIndicator->xScale(), 0.5 / 6);
}

// A turn takes 200 ms to narrow and 200 ms to widen. The checks fall 200, 400 and 500 ms after the
// start, the last one inside the second turn.
TEST_F(Interface, TheIndicatorTurnsEvery400MsUntilItIsStopped) {
    auto& p = makeReal();
    // With a globalScale of 0.5 the resting scale is 0.5 / 6, about 0.083.
    const double rest = p.conf().globalScale / 6;
    p.overlay._startActivity();
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 1);
    EXPECT_EQ(positionOnRoot(p.overlay._activityIndicator.get()), stage.root().numChildren() - 1u);
    loop.advance(200);
    EXPECT_NEAR(p.overlay._activityIndicator->xScale(), 0.01, 0.005) << "narrowed to a line";
    loop.advance(200);
    EXPECT_NEAR(p.overlay._activityIndicator->xScale(), rest, 0.005) << "and wide again";
    loop.advance(100);
    // 100 ms into the second turn a linear move would stand near 0.047, clearly below the limit of
    // about 0.063.
    EXPECT_LT(p.overlay._activityIndicator->xScale(), rest - 0.02) << "the next turn";
    p.overlay._stopActivity();
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);
    // The stop came in the middle of a narrowing, so exact equality shows that the scale is set
    // back and not left where the turn had got to.
    EXPECT_EQ(p.overlay._activityIndicator->xScale(), rest);
    EXPECT_FALSE(p.overlay._activityTransition);
    // Longer than two turns: a completion that still fired would start the indicator again and
    // show up in the checks below.
    loop.advance(1000);
    EXPECT_EQ(stage.transitions().running(), 0u);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);

    // Start and stop with no loop time between them, so the turn has to be cancelled before its
    // first step. The 500 ms that follow outlast a whole turn.
    p.overlay._startActivity();
    p.overlay._stopActivity();
    loop.advance(500);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);
    EXPECT_EQ(p.overlay._activityIndicator->xScale(), rest);
    EXPECT_EQ(stage.transitions().running(), 0u);
}

TEST_F(Interface, TurningWithNoWindowUpOnlyResetsTheIndicatorAndTheOverlay) {
    auto& p = makeReal();
    p.overlay._startActivity();
    const auto before = stage.root().numChildren();
    stage.setOrientation("faceUp");
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 1) << "face up does nothing at all";
    stage.setOrientation("landscapeLeft");
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);
    EXPECT_EQ(p.overlay._activityIndicator->xScale(), p.conf().globalScale / 6);
    EXPECT_EQ(stage.root().numChildren(), before);
    EXPECT_EQ(p._currentSection, 0);
    EXPECT_EQ(overlay().xMax, 568);
    // The orientation change hid the indicator without ending its cycle. No loop time had passed
    // since the start, so these 400 ms complete the first turn, and the next one sets alpha to 1.
    loop.advance(400);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 1) << "visible again at its next turn";
}

// One case of the rotation test. `open` brings the window up on a new provider; `section` and
// `fields` are what must hold after the turn. `what` also becomes part of the test's name, so it
// has to be unique and free of spaces and punctuation.
struct Rebuild {
    const char* what;
    std::function<void(WindowsTest&, provider::halvaneGameProvider&)> open;
    int section;
    std::size_t fields;
};

class Rotation : public Interface, public testing::WithParamInterface<Rebuild> {};

TEST_P(Rotation, RebuildsTheWindowUpInTheNewLayout) {
    auto& p = makeReal();
    GetParam().open(*this, p);
    // type() counts the fields from 1. Without text in them first, finding them empty after the
    // turn would prove nothing.
    for (std::size_t i = 1; i <= ui.textFields().size(); ++i)
        ASSERT_TRUE(ui.type(int(i), "typed"));
    // These are owning copies: they keep the old groups alive after the provider has replaced
    // them, so they can still be asked whether they are on the stage. Slots may be null.
    const std::vector<std::shared_ptr<platform::Group>> before = {p.slots()._dashboardDisplayGroup,
                                                                  p.slots()._loginDisplayGroup,
                                                                  p.slots()._highScoreDisplayGroup};
    stage.setOrientation("landscapeLeft");
    EXPECT_EQ(p._currentSection, GetParam().section);
    for (const auto& g : before) {
        if (g) {
            EXPECT_FALSE(g->isOnStage()) << "built anew";
        }
    }
    // Fields left over from the old window would be counted too: the login dialog would then show
    // 4 instead of 2.
    ASSERT_EQ(ui.textFields().size(), GetParam().fields);
    for (const auto& f : ui.textFields()) {
        EXPECT_EQ(f->text(), "") << "typed text does not survive a turn";
        EXPECT_GE(f->x(), 60) << "in the landscape panel";
    }
    // The login dialog leaves no welcome dialog behind; the overlay stays under a dialog.
    EXPECT_EQ(bool(find("registerAccount")), GetParam().section == dashboard::S_WELCOME);
    EXPECT_TRUE(p.overlay._bg->isVisible());
}

// While signed out, show("news") ends in the welcome dialog, and the login and register cases go
// on from there. The dashboard case sets isLoggedIn by hand and so needs no sign-in.
INSTANTIATE_TEST_SUITE_P(Windows, Rotation,
                         testing::Values(Rebuild{"welcome",
                                                 [](WindowsTest&, auto& p) { p.show("news"); },
                                                 dashboard::S_WELCOME, 0},
                                         Rebuild{"login",
                                                 [](WindowsTest&, auto& p) {
                                                     p.show("news");
                                                     p.showLoginDialog();
                                                 },
                                                 dashboard::S_LOGIN, 2},
                                         Rebuild{"register",
                                                 [](WindowsTest&, auto& p) {
                                                     p.show("news");
                                                     p.showRegisterDialog();
                                                 },
                                                 dashboard::S_REGISTER, 3},
                                         Rebuild{"dashboard",
                                                 [](WindowsTest&, auto& p) {
                                                     p.cc.isLoggedIn = true;
                                                     p.show("dashboard");
                                                 },
                                                 dashboard::S_DASHBOARD, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Interface, TurningWhileABannerIsUpSlidesItInAgainWithANewTimer) {
    auto& p = makeReal();
    p.show("post_highscore", {"1000"});
    loop.advance(1000);
    stage.setOrientation("landscapeRight");
    // Taken after the turn, because the turn puts a new group in the slot. The copy keeps that
    // group readable once the banner is hidden.
    auto group = p.slots()._highScoreDisplayGroup;
    ASSERT_TRUE(group);
    // The landscape height is 320, so the start is -160 - 60 = -220; the slide then moves the
    // group down by 80 to -140.
    EXPECT_EQ(group->y(), -320.0 / 2 - 60) << "from above the screen again";
    EXPECT_EQ(find("panel")->contentBounds().xMin, 60);
    loop.advance(600);
    EXPECT_EQ(group->y(), -320.0 / 2 - 60 + 80);
    // The first banner's timer, never cancelled, hides the rebuilt one.
    loop.advance(1500); // 3100 ms
    EXPECT_LT(group->alpha(), 1);
    EXPECT_EQ(p._currentSection, 0);
}

TEST_F(Interface, AnOrientationTheHostLeftOutChangesNothing) {
    auto& p = makeReal();
    p.overlay._orientations = {"portrait"};
    p.cc.isLoggedIn = true;
    p.show("dashboard");
    const auto menu = p.slots()._dashboardDisplayGroup;
    // The indicator serves as a probe: an orientation change that is handled hides it, so alpha
    // still at 1 means this one was ignored. The unchanged group pointer says the same of the
    // menu.
    p.overlay._startActivity();
    stage.setOrientation("landscapeLeft");
    EXPECT_EQ(p.slots()._dashboardDisplayGroup, menu);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 1);
}

class FriendDelete : public Interface {
protected:
    // Sets the signed-in flag and the token by hand, so no sign-in request precedes the removal
    // and the DELETE is the first call a new test sees.
    provider::halvaneGameProvider& friendsUp() {
        auto& p = makeReal();
        p.cc.isLoggedIn = true;
        p.cc.authToken = "t0k3n";
        p.show("friends");
        // Has to come before the popup is asked for: without an id showFriendDeletePopup() only
        // writes to the log.
        p._friendToDelete = "f2";
        p.showFriendDeletePopup();
        return p;
    }
};

TEST_F(FriendDelete, AsksAShortQuestionAndClosesOnCancelOrATapBeside) {
    auto& p = friendsUp();
    EXPECT_TRUE(findText("Remove this friend?"));
    // A panel of 200 by 100 in the middle of the 320 by 568 stage, whose centre is (160, 284). The
    // bounds are a copy and stay usable after the popup has closed.
    const platform::Bounds panel = find("panel")->contentBounds();
    EXPECT_EQ(panel.xMin, 60);
    EXPECT_EQ(panel.yMin, 234);
    EXPECT_EQ(panel.xMax, 260);
    EXPECT_EQ(panel.yMax, 334);
    EXPECT_TRUE(find("confirm"));
    tapOn("cancel");
    EXPECT_FALSE(find("friendDeletePopup"));
    EXPECT_TRUE(http.calls().empty());

    // No id is set again: neither cancel nor a tap beside the panel clears _friendToDelete, so the
    // popup can come up once more.
    p.showFriendDeletePopup();
    tap(5, 5);
    EXPECT_FALSE(find("friendDeletePopup")) << "a tap beside it closes it";
    p.showFriendDeletePopup();
    tap(panel.xMin + 10, panel.yMin + 10);
    EXPECT_TRUE(find("friendDeletePopup")) << "a tap on its panel does not";
    EXPECT_TRUE(http.calls().empty());
}

// Follows a chain of two requests: the answer to the DELETE triggers the GET, and the answer to
// the GET fills the friends cache and rebuilds the screen. Nothing is fetched before the removal
// has succeeded.
TEST_F(FriendDelete, ConfirmRemovesTheFriendAndBuildsTheListAgain) {
    auto& p = friendsUp();
    tapOn("confirm");
    EXPECT_FALSE(find("friendDeletePopup"));
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(http.calls()[0].request.method, "DELETE");
    EXPECT_EQ(paths()[0], "friends.json");
    const auto& r = http.calls()[0].request;
    // The id may travel in the body or in the query; either is accepted.
    EXPECT_NE((r.body ? *r.body : r.url).find("user_id=f2"), std::string::npos);
    http.succeed(0, "{}");
    ASSERT_EQ(paths().size(), 2u);
    EXPECT_EQ(paths()[1], "friends.json");
    EXPECT_EQ(http.calls()[1].request.method, "GET");
    // Holding on to the old group also keeps its address from being reused, so the pointers can
    // only be equal if the screen was not rebuilt.
    const auto screen = p.slots()._friendsDisplayGroup;
    http.succeed(1, R"([{"friend_id":"f1"}])");
    EXPECT_NE(p.slots()._friendsDisplayGroup, screen) << "the friends screen is built again";
    EXPECT_EQ(p.caches._cache._friendsCache.toJson(), Json::parse(R"([{"friend_id":"f1"}])"));
}

TEST_F(FriendDelete, AFailedRemovalSaysSoAndTurningKeepsThePopupAboveTheScreen) {
    auto& p = friendsUp();
    stage.setOrientation("landscapeLeft");
    ASSERT_TRUE(find("friendDeletePopup"));
    // A higher position on the root is further in front, so after the rebuild the popup must come
    // later than the friends screen.
    EXPECT_GT(positionOnRoot(p.slots()._friendsDeleteDisplayGroup.get()),
              positionOnRoot(p.slots()._friendsDisplayGroup.get()));
    EXPECT_EQ(find("shade")->contentBounds().xMax, 568);
    tapOn("confirm");
    // No answer arrives at all here, unlike the refusals in the next test, where the service does
    // answer.
    http.fail(0, "Could not connect to server");
    EXPECT_EQ(alertMessages().size(), 1u);
    EXPECT_EQ(http.calls().size(), 1u) << "no list asked for";
}

// succeed() only means that an answer arrived; the status makes it a refusal. An "errors" list in
// the body supplies the alert's text, while a body that is not JSON leads to the provider's own
// sentence.
TEST_F(FriendDelete, ARemovalThatTheServiceRefusesShowsTheProvidersAlert) {
    const struct {
        const char* body;
        int status;
        const char* message;
    } cases[] = {{R"({"errors":["Not a friend: f2"]})", 404, "Not a friend: f2"},
                 {"<html>Internal Server Error</html>", 500, "The friend could not be removed."}};
    for (const auto& c : cases) {
        friendsUp();
        tapOn("confirm");
        // The client keeps its calls across both cases, so the DELETE is at index 0 in the first
        // and at index 1 in the second.
        const std::size_t call = http.calls().size() - 1;
        http.succeed(call, c.body, c.status);
        ASSERT_FALSE(ui.alerts().empty()) << c.body;
        EXPECT_EQ(ui.alerts().back().title, "Halvane Cloud");
        EXPECT_EQ(ui.alerts().back().message, c.message);
        EXPECT_EQ(http.calls().size(), call + 1) << "no list asked for";
        (void)ui.press(1);
    }
}

// The popup checks for an id itself, so a caller that forgot to set one gets a log entry naming
// the field and no dialog.
TEST_F(FriendDelete, WithoutAFriendToDeleteNothingComesUp) {
    auto& p = makeReal();
    p.showFriendDeletePopup();
    EXPECT_FALSE(find("friendDeletePopup"));
    EXPECT_NE(log.all().find("_friendToDelete"), std::string::npos);
}

} // namespace
