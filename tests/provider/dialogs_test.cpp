// The account dialogs with the real provider: their look in portrait and landscape, the ways
// between them, the validation order, the registration's empty names, the action text as a
// button, the keyboard, and the mended faults (a dialog removes only its own panel and fields;
// a sign-in that succeeds leaves no field floating; a refused registration's own error).
#include "windows_fixture.h"

#include "provider/account_dialog.h"

namespace {

using namespace provider_test;
using dashboard::S_LOGIN;
using dashboard::S_REGISTER;
using dashboard::S_WELCOME;

// The answer body the tests give to a login request that is to succeed.
// ASignInThatSucceedsClosesAllThreeDialogs and
// ARefusedRegistrationWithTheAccountsRightPasswordEndsSignedIn both pass it to http.succeed.
const char* ACCEPTED = R"({"auth_token":"t0k3n","user_id":"u1","username":"Ann"})";

// A test opens the first dialog with welcome(), moves on by tapping named objects, fills fields
// with submit(), and then answers the recorded requests by their index. No request is answered
// until the test does so, which lets it look at the state in between.
class Dialogs : public WindowsTest {
protected:
    // Asking for the leaderboards while signed out is what brings the welcome dialog up, and it is
    // also the section that a later successful sign-in opens. The returned reference is to the
    // fixture's provider, so it must not be used after provider.reset().
    provider::halvaneGameProvider& welcome(std::optional<std::string> facebookAppId = {}) {
        auto& p = makeReal(std::move(facebookAppId));
        p.show("leaderboards");
        return p;
    }
    // Gives the parameters of request i wherever they travel: the body if there is one, otherwise
    // the part of the URL behind the question mark. Without a question mark find gives npos, the
    // added 1 wraps it to 0, and the whole URL comes back.
    std::string params(std::size_t i) const {
        const auto& r = http.calls().at(i).request;
        return r.body ? *r.body : r.url.substr(r.url.find('?') + 1);
    }
    // Fills the fields of the dialog up and presses its action text.
    void submit(const std::vector<std::string>& values) {
        // Field ids start at 1 while the values start at 0, so values[0] goes into field 1. A
        // failed ASSERT leaves only submit(), not the calling test: the tap is then skipped and
        // the test runs on.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(ui.type(int(i) + 1, values[i]));
        // The dialog checks its fields on this tap, so it has to come after all the typing.
        tapOn("action");
    }
    // A missing object is recorded as a failure under its name, and default bounds are returned,
    // so the caller's comparisons can go on without a null pointer.
    platform::Bounds bounds(const std::string& name) const {
        const auto* o = find(name);
        EXPECT_TRUE(o) << name;
        return o ? o->contentBounds() : platform::Bounds{};
    }
};

// One dialog in one orientation with the frame its panel must have.
struct FrameCase {
    const char* orientation;
    const char* dialog; // how to open it from the welcome dialog, "" for the welcome dialog
    // Left, top, right, bottom, with y growing downwards: {20, 134, 300, 434} is a panel 280 wide
    // and 300 high.
    platform::Bounds panel;
};

// Runs the layout check once for each FrameCase with the helpers of Dialogs.
class DialogFrames : public Dialogs, public testing::WithParamInterface<FrameCase> {};

TEST_P(DialogFrames, PanelsStandWhereTheirLayoutSays) {
    // The stage is turned before the dialog opens, so this covers the first layout; the turn under
    // an open dialog is covered by the welcome dialog's own test.
    stage.setOrientation(GetParam().orientation);
    welcome();
    if (*GetParam().dialog) tapOn(GetParam().dialog);
    const platform::Bounds b = bounds("panel");
    const platform::Bounds want = GetParam().panel;
    EXPECT_EQ(b.xMin, want.xMin);
    EXPECT_EQ(b.yMin, want.yMin);
    EXPECT_EQ(b.xMax, want.xMax);
    EXPECT_EQ(b.yMax, want.yMax);
    auto* panel = dynamic_cast<platform::Rect*>(find("panel"));
    EXPECT_EQ(panel->cornerRadius(), 10);
    EXPECT_EQ(panel->fillColor().a, 200);
    EXPECT_EQ(panel->strokeWidth(), 5);
    // The logo at a quarter of its size top left, the title in red beside it, the close button
    // top right; every field inside the panel.
    const platform::Bounds logo = bounds("logo");
    // A quarter of the size means 37.5 wide for artwork 150 wide. The small tolerance absorbs
    // rounding from the scaling.
    EXPECT_NEAR(logo.xMax - logo.xMin, 37.5, 0.01);
    EXPECT_LT(logo.xMin, want.xMin + 20);
    auto* title = dynamic_cast<platform::Text*>(find("title"));
    EXPECT_EQ(title->textColor().r, 237);
    EXPECT_EQ(title->font(), "HelveticaNeue-Bold");
    EXPECT_EQ(title->size(), 20);
    EXPECT_GT(title->contentBounds().xMin, logo.xMax);
    const platform::Bounds close = bounds("closeButton");
    // Pins the button to a strip at the right edge: with a panel ending at 300 its left side must
    // lie beyond 255 and its right side before 300.
    EXPECT_GT(close.xMin, want.xMax - 45);
    EXPECT_LT(close.xMax, want.xMax);
    // The welcome dialog has no fields, so the loop, and the look-up of the action text in it, is
    // passed over there. The 1 added in the last check lets a field's lower edge reach less than
    // one unit past the top of the action text.
    for (const auto& f : ui.textFields()) {
        EXPECT_GE(f->x(), want.xMin);
        EXPECT_LE(f->x() + f->width(), want.xMax);
        EXPECT_GT(f->y(), logo.yMax);
        EXPECT_LT(f->y() + f->height(), bounds("action").yMin + 1);
    }
    // The action text is checked only in a dialog that has one. It ends exactly 20 before the
    // panel's right side, for example at 280 when the panel ends at 300, and at least 5 above its
    // bottom.
    if (find("action")) {
        EXPECT_NEAR(bounds("action").xMax, want.xMax - 20, 0.01);
        EXPECT_LE(bounds("action").yMax, want.yMax - 5);
    }
}

// Each of the three dialogs is tried upright and on its side; the registration takes
// landscapeRight so that both landscape directions are used.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DialogFrames,
    testing::Values(FrameCase{"portrait", "", {20, 134, 300, 434}},
                    FrameCase{"landscapeLeft", "", {60, 60, 508, 260}},
                    FrameCase{"portrait", "loginAccount", {20, 20, 300, 220}},
                    FrameCase{"landscapeLeft", "loginAccount", {60, 20, 508, 190}},
                    FrameCase{"portrait", "registerAccount", {20, 20, 300, 240}},
                    FrameCase{"landscapeRight", "registerAccount", {60, 20, 508, 220}}),
    [](const auto& info) {
        // Gives names such as portrait_loginAccount. They must be unique and hold only letters,
        // digits and underscores, or GoogleTest refuses them.
        return std::string(info.param.orientation) + "_" +
               (*info.param.dialog ? info.param.dialog : "welcome");
    });

TEST_F(Dialogs, TheWelcomeDialogOffersFacebookOnlyWithAnApplicationId) {
    auto& p = welcome();
    EXPECT_EQ(p._currentSection, S_WELCOME);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"Welcome!", "New to Halvane Cloud?",
                                        "Register a new account", "Already registered?", "Login"}));
    auto* reg = dynamic_cast<platform::Text*>(find("registerAccount"));
    EXPECT_EQ(reg->font(), "HelveticaNeue-Bold");
    EXPECT_EQ(reg->size(), 17);
    EXPECT_EQ(reg->textColor().g, 126);
    EXPECT_EQ(findText("New to Halvane Cloud?")->font(), "HelveticaNeue");
    EXPECT_EQ(findText("New to Halvane Cloud?")->size(), 16);

    // The first provider goes away before the second is made. From here p and reg point to dead
    // objects, which is why what follows looks everything up by name again.
    provider.reset();
    welcome("417305926184730");
    ASSERT_TRUE(find("loginFAccount"));
    const auto [lx, ly] = centre(*find("loginAccount"));
    const auto [fx, fy] = centre(*find("loginFAccount"));
    EXPECT_EQ(fx, lx);
    EXPECT_GT(fy, ly) << "below Login in portrait";
    // This time the dialog is already open when the stage turns, so it must arrange itself anew.
    // The centres are read again because the earlier ones belong to portrait.
    stage.setOrientation("landscapeLeft");
    const auto [lx2, ly2] = centre(*find("loginAccount"));
    const auto [fx2, fy2] = centre(*find("loginFAccount"));
    EXPECT_EQ(fy2, ly2) << "side by side in landscape";
    EXPECT_GT(fx2, lx2);
    EXPECT_LT(bounds("loginAccount").xMax, bounds("loginFAccount").xMin);
}

// Walks through all the dialogs by touch: a press that is given up, welcome to registration and
// back, welcome to login and back, and at last the close of the welcome dialog, which ends the
// whole display.
TEST_F(Dialogs, ButtonsShowTheirPressedLookAndLeadToTheOtherDialogs) {
    auto& p = welcome();
    auto* reg = dynamic_cast<platform::Text*>(find("registerAccount"));
    const auto [x, y] = centre(*reg);
    touch("began", x, y);
    EXPECT_EQ(reg->textColor().r, 135);
    // The point (5, 5) lies outside the portrait panel, which starts at (20, 134). Ending the
    // touch there must neither open the registration nor leave the button looking pressed.
    touch("moved", 5, 5);
    EXPECT_EQ(reg->textColor().r, 244) << "not pressed while the finger is beside it";
    touch("ended", 5, 5);
    EXPECT_EQ(p._currentSection, S_WELCOME);

    tapOn("registerAccount");
    EXPECT_EQ(p._currentSection, S_REGISTER);
    ASSERT_EQ(ui.textFields().size(), 3u);
    // Register stands twice because the first is the title and the last is the action text.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Register",
                                                 "Username:", "Password:", "Email:", "Register"}));
    EXPECT_FALSE(ui.textFields()[0]->isSecure());
    EXPECT_TRUE(ui.textFields()[1]->isSecure());
    EXPECT_FALSE(ui.textFields()[2]->isSecure());
    EXPECT_EQ(ui.textFields()[0]->height(), 25);
    EXPECT_FALSE(find("registerAccount")) << "the welcome panel is gone";

    // Closing a dialog opened from the welcome dialog goes one step back and takes the fields
    // along; fields left behind would float over the welcome panel.
    tapOn("closeButton");
    EXPECT_EQ(p._currentSection, S_WELCOME);
    EXPECT_TRUE(ui.textFields().empty());
    tapOn("loginAccount");
    EXPECT_EQ(p._currentSection, S_LOGIN);
    ASSERT_EQ(ui.textFields().size(), 2u);
    EXPECT_EQ(ui.textFields()[0]->width(), 180);
    EXPECT_EQ(ui.textFields()[0]->height(), 30);
    EXPECT_TRUE(ui.textFields()[1]->isSecure());
    EXPECT_EQ(texts(), (std::vector<std::string>{"Login", "Email:", "Password:", "Login"}));

    // The login dialog's close brings the welcome dialog back, the overlay still up.
    tapOn("closeButton");
    EXPECT_EQ(p._currentSection, S_WELCOME);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    EXPECT_TRUE(find("registerAccount"));
    EXPECT_TRUE(ui.textFields().empty());

    // Only the close button of the welcome dialog leaves altogether: the section goes to 0, the
    // overlay is hidden and the slot for the open dialog is emptied.
    tapOn("closeButton");
    EXPECT_EQ(p._currentSection, 0);
    EXPECT_FALSE(p.visible);
    EXPECT_FALSE(p.overlay._bg->isVisible());
    EXPECT_FALSE(p.slots()._loginDisplayGroup);
}

// One set of typed values and the alert it must lead to. The values stand in the order of the
// field ids: email and password for the login; name, password and email for the registration.
struct Validation {
    const char* dialog;
    std::vector<std::string> fields;
    const char* alert; // nothing: the request goes out
};

class DialogValidation : public Dialogs, public testing::WithParamInterface<Validation> {};

// A case with an alert expects no request and no stored password; a case without one expects
// exactly one request, which is left unanswered.
TEST_P(DialogValidation, AsksForTheFirstMissingFieldAndSendsNothing) {
    auto& p = welcome();
    tapOn(GetParam().dialog);
    submit(GetParam().fields);
    if (GetParam().alert) {
        ASSERT_EQ(ui.alerts().size(), 1u);
        EXPECT_EQ(ui.alerts()[0].title, "Halvane Cloud");
        EXPECT_EQ(ui.alerts()[0].message, GetParam().alert);
        EXPECT_EQ(ui.alerts()[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(http.calls().empty());
        // A refused form must not leave its password behind in the sign-in state.
        EXPECT_FALSE(p.signIn._pass);
        return;
    }
    EXPECT_TRUE(ui.alerts().empty());
    ASSERT_EQ(http.calls().size(), 1u);
    // The password is the second field in both dialogs, so index 1 fits every case.
    EXPECT_EQ(p.signIn._pass, GetParam().fields[1]);
}

// The fields are checked in a fixed order and the first gap alone is told. Three empty
// registration fields give only the message about the username; a missing password is told before
// a missing email would be.
INSTANTIATE_TEST_SUITE_P(
    Order, DialogValidation,
    testing::Values(
        Validation{"loginAccount", {"", ""}, "Please enter your username."},
        Validation{"loginAccount", {"", "pw"}, "Please enter your username."},
        Validation{"loginAccount", {"ann@velmora.test", ""}, "Please enter your password."},
        Validation{"loginAccount", {"ann@velmora.test", "pw"}, nullptr},
        Validation{"registerAccount", {"", "", ""}, "Please enter your username."},
        Validation{
            "registerAccount", {"Ann", "", "ann@velmora.test"}, "Please enter your password."},
        Validation{"registerAccount", {"Ann", "pw", ""}, "Please enter your email."},
        Validation{"registerAccount", {"Ann", "pw", "ann@velmora.test"}, nullptr}));

// Follows a registration from the form to the login that is sent by itself once the registration
// is answered.
TEST_F(Dialogs, RegisteringSendsEmptyFirstAndLastNamesThenLogsIn) {
    auto& p = welcome();
    tapOn("registerAccount");
    submit({"Ann", "correct horse", "ann@velmora.test"});
    ASSERT_EQ(paths(), std::vector<std::string>{"users.json"});
    const std::string sent = params(0);
    // The text is form-encoded: the at sign becomes %40, the dot %2E and the space a plus. Only a
    // part of the request is compared, so other parameters may stand around it.
    EXPECT_NE(sent.find("username=Ann&first_name=&last_name=&email=ann%40velmora%2Etest"
                        "&password=correct+horse"),
              std::string::npos)
        << sent;
    // The user kept for signing in is the email, not the chosen name Ann. Both values are already
    // held before the registration is answered.
    EXPECT_EQ(p.signIn._user, "ann@velmora.test");
    EXPECT_EQ(p.signIn._pass, "correct horse");
    // Answering request 0 sends the login at once as request 1, with no further tap.
    http.succeed(0, R"({"_id":"u1","username":"Ann"})");
    ASSERT_EQ(paths().size(), 2u);
    EXPECT_EQ(paths()[1], "user_sessions/user_login.json");
}

// Leaving the text takes away the orange for the rest of the touch but does not cancel the press:
// a finger that returns and is lifted there still runs the validation, as the alert shows.
TEST_F(Dialogs, TheActionTextIsAButtonThatDoesNotComeBackOnceLeft) {
    welcome();
    tapOn("loginAccount");
    auto* action = dynamic_cast<platform::Text*>(find("action"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->tag, provider::AccountDialog::ACTION_TAG);
    EXPECT_EQ(action->textColor().g, 255);
    const auto [x, y] = centre(*action);
    touch("began", x, y);
    EXPECT_EQ(action->textColor().g, 126) << "TITLE_OCOLOR under the finger";
    touch("moved", x, y + 100);
    EXPECT_EQ(action->textColor().g, 255);
    touch("moved", x, y);
    EXPECT_EQ(action->textColor().g, 255) << "coming back does not turn it orange again";
    touch("ended", x, y);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Please enter your username."});
    // Closes the first alert. If it stayed open, the check below for an empty alert list would
    // fail.
    ASSERT_TRUE(ui.press(1));

    touch("began", x, y);
    touch("ended", x, y + 100);
    EXPECT_TRUE(ui.alerts().empty()) << "an end outside does nothing";
}

TEST_F(Dialogs, TheKeyboardGoesAwayOnReturnAndOnATouchOnThePanelOrTheOverlay) {
    welcome();
    tapOn("loginAccount");
    const auto fields = ui.textFields();
    const auto first = fields[0], second = fields[1];
    // The began alone moves the focus; the field does not wait for the finger to be lifted.
    touch("began", first->x() + 5, first->y() + 5);
    EXPECT_EQ(ui.keyboardFocus(), first.get());
    touch("began", second->x() + 5, second->y() + 5);
    EXPECT_EQ(ui.keyboardFocus(), second.get()) << "moving to the next field keeps the keyboard";
    ui.handleReturn();
    EXPECT_EQ(ui.keyboardFocus(), nullptr);

    touch("began", first->x() + 5, first->y() + 5);
    const platform::Bounds panel = bounds("panel");
    // A spot 10 in from the lower left corner of the panel. For the portrait login panel {20, 20,
    // 300, 220} that is (30, 210), on the panel itself and below the fields.
    tap(panel.xMin + 10, panel.yMax - 10);
    EXPECT_EQ(ui.keyboardFocus(), nullptr);
    touch("began", first->x() + 5, first->y() + 5);
    tap(5, 500); // the overlay
    EXPECT_EQ(ui.keyboardFocus(), nullptr);
}

// The registration is opened and closed first, then the login is sent and left unanswered. Hiding
// the registration during that login must not empty the slot, since the login dialog holds it by
// then.
TEST_F(Dialogs, TheRegisterDialogsHideLeavesTheLoginDialogThatIsUp) {
    auto& p = welcome();
    tapOn("registerAccount");
    tapOn("closeButton");
    tapOn("loginAccount");
    submit({"ann@velmora.test", "correct horse"});
    // The provider's authenticateUser closed the register dialog, which was not up.
    ASSERT_EQ(paths(), std::vector<std::string>{"user_sessions/user_login.json"});
    EXPECT_EQ(p._currentSection, S_LOGIN);
    EXPECT_TRUE(p.overlay._bg->isVisible());
    EXPECT_TRUE(find("action"));
    EXPECT_EQ(ui.textFields().size(), 2u);
}

// Opens the registration straight over the login dialog, without the close button in between.
// Three fields must remain and not five, and the address typed into the old field 1 must not turn
// up in the new one.
TEST_F(Dialogs, ADialogThatTakesTheSlotRemovesTheFieldsOfTheOneThatHeldIt) {
    auto& p = welcome();
    tapOn("loginAccount");
    ASSERT_TRUE(ui.type(1, "ann@velmora.test"));
    p.showRegisterDialog();
    EXPECT_EQ(ui.textFields().size(), 3u);
    for (const auto& f : ui.textFields())
        EXPECT_EQ(f->text(), "");
    EXPECT_EQ(texts().front(), "Register");
}

TEST_F(Dialogs, ASignInThatSucceedsClosesAllThreeDialogs) {
    // An earlier sign-in is restored while the user is registering anew.
    dashboard::CacheRecord r;
    // The email and the login mode in the cache file, together with the password in the credential
    // store, are enough for a stored sign-in. All of it must be in place before welcome(), because
    // the login goes out during that call.
    r._userCache = {{"email", "ann@velmora.test"}};
    r._loginMode = "w";
    r._sessionCache = "";
    writeCache(r);
    ASSERT_TRUE(credentials.put(provider::ProviderCache::SECRET_NAME, "right horse"));
    auto& p = welcome();
    ASSERT_EQ(paths(), std::vector<std::string>{"user_sessions/user_login.json"});
    tapOn("registerAccount");
    ASSERT_EQ(ui.textFields().size(), 3u);
    // The answer to the restored login arrives while the registration is open. Success has to
    // clear whichever dialog is up, not just the one that asks for a login.
    http.succeed(0, ACCEPTED);
    EXPECT_TRUE(ui.textFields().empty());
    EXPECT_FALSE(p.slots()._loginDisplayGroup);
    EXPECT_FALSE(find("panel"));
    EXPECT_EQ(p._currentSection, dashboard::S_LEADERBOARDS);
    EXPECT_TRUE(p.overlay._bg->isVisible());
}

// A refused registration is followed by a login with the same email and password. When that fails
// too, the user sees one alert, the reason the registration was refused, and not the login's
// answer.
TEST_F(Dialogs, AFailedLoginAfterARefusedRegistrationShowsTheRegistrationsError) {
    welcome();
    tapOn("registerAccount");
    submit({"Ann", "wrong horse", "ann@velmora.test"});
    http.succeed(0, R"({"errors":["Email has already been taken"]})", 409);
    ASSERT_EQ(paths().size(), 2u);
    http.succeed(1, R"({"errors":["Invalid email or password"]})", 401);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Email has already been taken"});

    // A failed login of its own still tells its own error.
    ASSERT_TRUE(ui.press(1));
    // Asking for the section again brings up the welcome dialog to start from. The next login is
    // request 2, as 0 and 1 are already answered.
    provider->show("leaderboards");
    tapOn("loginAccount");
    submit({"ann@velmora.test", "wrong horse"});
    // The error kept from the registration must be used up by now, otherwise it would hide this
    // one.
    http.succeed(2, R"({"errors":["Invalid email or password"]})", 401);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Invalid email or password"});
}

// The address is taken, but the login that follows is accepted, so the refusal is never shown.
// This needs the registration's error to be held back until the login is answered.
TEST_F(Dialogs, ARefusedRegistrationWithTheAccountsRightPasswordEndsSignedIn) {
    auto& p = welcome();
    tapOn("registerAccount");
    submit({"Ann", "right horse", "ann@velmora.test"});
    http.succeed(0, R"({"errors":["Email has already been taken"]})", 409);
    http.succeed(1, ACCEPTED);
    EXPECT_TRUE(p.cc.isLoggedIn);
    EXPECT_TRUE(ui.alerts().empty());
    EXPECT_EQ(p._currentSection, dashboard::S_LEADERBOARDS);
}

TEST_F(Dialogs, TypedPasswordsReachNoDumpAndNoLog) {
    welcome();
    tapOn("loginAccount");
    submit({"ann@velmora.test", "correct horse"});
    // The dump shows one bullet for each character: the 13 of correct horse give 13 bullets. Index
    // 1 is the password field.
    const platform::Json fields = ui.dumpTextFields();
    EXPECT_EQ(fields[1]["text"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
                                 "\u2022\u2022\u2022");
    // The search is for the first word only, so it would also find the encoded form correct+horse.
    EXPECT_EQ(stage.dumpDisplay().dump().find("correct"), std::string::npos);
    EXPECT_EQ(log.all().find("correct"), std::string::npos);
}

} // namespace
