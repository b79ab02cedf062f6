// The sign-in on doubles, where every request and its order can be checked exactly: e-mail and
// password, registration, Facebook through a recording bridge, the session restore in modes
// "w" and "f", and the mended faults (a secret kept only for the login it belongs to, a
// refused stored secret forgotten, one restore at a time, only "me" signs in).
#include "provider_fixture.h"

#include "platform/social/facebook.h"

namespace {

using namespace provider_test;
using dashboard::CacheRecord;
using provider::halvaneCloudHelper;
using provider::ProviderCache;

// The requests that follow an accepted login, in the order they are sent. leaderboards.json stands
// in it twice, so seven requests go to six different paths.
const std::vector<std::string> FETCH = {
    "my_profile.json", "leaderboards.json", "info.json",        "friends.json",
    "news.json",       "leaderboards.json", "achievements.json"};
// A login counts as accepted with this body. REFUSED below carries an errors array instead, and
// its text is what the alert shows.
const char* ACCEPTED = R"({"auth_token":"t0k3n","user_id":"u1","username":"Ann"})";
const char* REFUSED = R"({"errors":["Invalid email or password"]})";

// Stands in for Facebook: it writes down what the provider asks for and answers nothing by itself.
// A test plays the answers with emit, through the listener handed over at login.
class RecordingBridge final : public platform::FacebookBridge {
public:
    std::vector<std::string> logins, requests;
    platform::FacebookListener listener;
    void login(const std::string& appId, platform::FacebookListener l,
               std::vector<std::string> permissions) override {
        // One login becomes one line, the application id and then the permissions with a space
        // before each, such as "417305926184730 publish_stream email". A test can so compare id,
        // permissions and their order at once.
        std::string line = appId;
        for (const auto& p : permissions)
            line += " " + p;
        logins.push_back(line);
        listener = std::move(l);
    }
    void request(const std::string& path, const std::string& method,
                 platform::GraphParams) override {
        // Only the method and the path are kept, as in "GET me"; the graph parameters are dropped.
        requests.push_back(method + " " + path);
    }
    void showDialog(const std::string&, platform::GraphParams) override {}
    void emit(platform::FacebookEvent e) {
        // Before a login there is no listener. The check ends emit with a failed test instead of
        // calling an empty one.
        ASSERT_TRUE(listener);
        listener(e);
    }
};

class SignIn : public ProviderTest {
protected:
    RecordingBridge facebook;

    // The form parameters of request i (body, else query).
    std::string params(std::size_t i) const {
        // Calls are numbered from 0 in the order they were sent, across all providers made in one
        // test. at() throws for a request that was never sent, so a wrong index can't read past
        // the list.
        const auto& r = http.calls().at(i).request;
        if (r.body) return *r.body;
        const auto q = r.url.find('?');
        return q == std::string::npos ? "" : r.url.substr(q + 1);
    }
    std::vector<std::string> pathsFrom(std::size_t first) const {
        auto all = paths();
        // first is held to the number of calls, so asking past the end gives an empty list and not
        // an invalid iterator. pathsFrom(1) leaves out the login and gives what was sent after it.
        return {all.begin() + std::ptrdiff_t(std::min(first, all.size())), all.end()};
    }
    // A file of an earlier sign-in with e-mail and password, and its secret.
    void storedUserSignIn(const std::string& secret = "right horse") {
        CacheRecord r;
        r._userCache = {{"email", "ann@velmora.test"}, {"username", "Ann"}};
        r._loginMode = "w";
        r._sessionCache = "";
        writeCache(r);
        // The secret goes to the credential storage and not into the record, as the provider
        // itself keeps it. The tests call this before make(), so the stored sign-in is in place
        // when the provider starts.
        ASSERT_TRUE(credentials.put(ProviderCache::SECRET_NAME, secret));
    }
    std::optional<std::string> secret() { return credentials.get(ProviderCache::SECRET_NAME); }
    // The indicator is read by its alpha: 1 while it turns, and 0 once it has been stopped.
    bool indicatorTurning() const { return provider->overlay._activityIndicator->alpha() == 1; }
    std::vector<std::string> alertTexts() const {
        std::vector<std::string> out;
        for (const auto& a : ui.alerts())
            out.push_back(a.title + ": " + a.message);
        return out;
    }
};

TEST_F(SignIn, EmailAndPasswordFetchesSevenThingsKeepsTheSecretAndOpensTheSection) {
    auto& p = make();
    p.show("leaderboards");
    // The test fills in _pass itself, as no real dialog runs here. The same text is passed to
    // authenticateUser, which sends it to the back end.
    p.signIn._pass = "correct horse";
    p.authenticateUser("ann@velmora.test", "correct horse");
    ASSERT_EQ(paths(), std::vector<std::string>{"user_sessions/user_login.json"});
    // Form encoding turns "@" into %40, "." into %2E and a space into "+", so these expected
    // strings must be written encoded.
    EXPECT_EQ(params(0), "login=ann%40velmora%2Etest&password=correct+horse");
    EXPECT_TRUE(shown.has("halvaneRegisterDialog.hide"));
    // Forgets the windows shown and hidden so far, so that the exact comparison at the end covers
    // just what the accepted login causes.
    shown.calls.clear();

    http.succeed(0, ACCEPTED);
    EXPECT_TRUE(p.cc.isLoggedIn);
    EXPECT_EQ(pathsFrom(1), FETCH);
    EXPECT_EQ(secret(), "correct horse");
    const CacheRecord file = cacheFile();
    EXPECT_EQ(file._loginMode, "w");
    EXPECT_EQ(file._sessionCache, "");
    EXPECT_EQ(cacheText().find("correct"), std::string::npos) << "the file never holds it";
    EXPECT_EQ(shown.calls, (std::vector<std::string>{
                               "halvaneLoginDialog.hide", "halvaneWelcomeDialog.hide",
                               "halvaneRegisterDialog.hide", "halvaneCloudLeaderboards.show"}));
}

TEST_F(SignIn, TheReloadRunsOnceAtTheSixthCountedAnswerOfTheFetch) {
    auto& p = make();
    p.show("leaderboards");
    p.signIn._pass = "correct horse";
    p.authenticateUser("ann@velmora.test", "correct horse");
    http.succeed(0, ACCEPTED);
    // The first show comes from the accepted login itself, before any answer of the fetch has
    // arrived.
    ASSERT_EQ(shown.count("halvaneCloudLeaderboards.show"), 1);
    // One answer for each entry of FETCH, in the same order; moving an entry in one list means
    // moving it in the other.
    const char* answers[] = {R"({"_id":"u1","username":"Ann","email":"ann@velmora.test"})",
                             R"j([{"_id":"b1","name":"Top speed (km/h)"}])j",
                             R"({"name":"Velmora"})",
                             "[]",
                             "[]",
                             R"j([{"_id":"b1","name":"Top speed (km/h)"}])j",
                             "[]"};
    for (std::size_t i = 0; i < 7; ++i) {
        // Call 0 was the login, so answer i belongs to call i + 1.
        http.succeed(i + 1, answers[i]);
        // The count stays at 1 for answers 0 to 4, rises to 2 with answer 5, the sixth, and must
        // not rise again with the seventh.
        EXPECT_EQ(shown.count("halvaneCloudLeaderboards.show"), i >= 5 ? 2 : 1) << "answer " << i;
    }
    const CacheRecord file = cacheFile();
    EXPECT_EQ(file._userCache["username"], "Ann");
    EXPECT_EQ(file._infoCache["name"], "Velmora");
    // The board "b1" from the leaderboards answer gets an entry under its id, with an empty array
    // because no details were fetched for it.
    EXPECT_EQ(file._leaderboardDetailsCache, Json({{"b1", Json::array()}}));
    EXPECT_EQ(file._loginMode, "w") << "the answers keep the sign-in fields";
    fileIsTheRecord();
}

TEST_F(SignIn, AFailedLoginShowsTheBackEndsTextAndKeepsNothing) {
    auto& p = make();
    p.show("news");
    p.signIn._pass = "wrong horse";
    p.authenticateUser("ann@velmora.test", "wrong horse");
    shown.calls.clear();
    // The second argument is the body and the third the HTTP status. The alert takes its message
    // from the first text in errors, not from the status.
    http.succeed(0, REFUSED, 401);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Halvane Cloud: Invalid email or password"});
    EXPECT_EQ(ui.alerts()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(secret());
    EXPECT_EQ(paths().size(), 1u) << "no fetch";
    EXPECT_TRUE(shown.calls.empty()) << "the dialog stays up";
    EXPECT_FALSE(files.exists(platform::FileDir::Documents, "cData"));
}

TEST_F(SignIn, AWrongTypedPasswordNeverBecomesTheStoredSecret) {
    storedUserSignIn("right horse");
    auto& p = make();
    p.signIn._pass = "wrong horse";
    p.authenticateUser("ann@velmora.test", "wrong horse");
    http.succeed(0, REFUSED, 401);
    // The restore signs in with the stored secret later in the run.
    p.show("news");
    ASSERT_EQ(paths().back(), "user_sessions/user_login.json");
    // The restore must send the stored "right horse", although _pass still holds the "wrong horse"
    // typed before it.
    EXPECT_EQ(params(1), "login=ann%40velmora%2Etest&password=right+horse");
    http.succeed(1, ACCEPTED);
    EXPECT_EQ(secret(), "right horse");
    EXPECT_TRUE(shown.has("halvaneNews.show"));

    // Both on their way, the restore answering first: still only the typed one's own success
    // would keep its password.
    provider.reset();
    auto& q = make();
    // A new provider shares the http double with the one before, so the index of its first call is
    // taken from the list and not assumed to be 0.
    const std::size_t first = http.calls().size();
    q.signIn._pass = "wrong again";
    q.authenticateUser("ann@velmora.test", "wrong again");
    q.show("news");
    // Call first is the typed login and first + 1 the restore sent by show. The restore's success
    // must not store "wrong again", which is in _pass at that moment.
    http.succeed(first + 1, ACCEPTED);
    http.succeed(first, REFUSED, 401);
    EXPECT_EQ(secret(), "right horse");
}

TEST_F(SignIn, RegistrationIsFollowedByALoginWhateverItsAnswer) {
    auto& p = make();
    p.signIn._pass = "s3cret pass";
    p.signIn._user = "new@velmora.test";
    // The login that follows takes the e-mail and password given here. The two empty names are
    // still sent as empty form fields.
    p.registerUser("newbie", "", "", "new@velmora.test", "s3cret pass");
    ASSERT_EQ(paths(), std::vector<std::string>{"users.json"});
    EXPECT_EQ(params(0), "auth_token=&username=newbie&first_name=&last_name=&email=new%40velmora%"
                         "2Etest&password=s3cret+pass");
    // Answering with a refusal is the harder case: the login goes out all the same, so an address
    // that is already registered can still sign in with its password.
    http.succeed(0, R"({"errors":["Email has already been taken"]})", 409);
    ASSERT_EQ(paths().back(), "user_sessions/user_login.json");
    EXPECT_EQ(params(1), "login=new%40velmora%2Etest&password=s3cret+pass");
    EXPECT_TRUE(ui.alerts().empty()) << "a refused registration shows nothing of its own";
    http.succeed(1, ACCEPTED);
    EXPECT_EQ(secret(), "s3cret pass");
}

TEST_F(SignIn, FacebookThroughTheBridgeKeepsTheSignInOnceAccepted) {
    auto& p = make("417305926184730", &facebook);
    p.show("achievements");
    p.facebookLogin();
    ASSERT_EQ(facebook.logins, std::vector<std::string>{"417305926184730 publish_stream email"});
    // The sign-in runs in steps, each started by the answer to the one before: the session event
    // brings the token, "GET me" brings the id, and only then does the back end get both.
    facebook.emit({.kind = "session", .phase = "login", .token = "fb-token-1"});
    EXPECT_EQ(facebook.requests, std::vector<std::string>{"GET me"});
    EXPECT_EQ(p.signIn._facebookToken, "fb-token-1");
    facebook.emit({.kind = "request",
                   .response = R"({"id":"100000000000001","name":"Ann Driver","username":"ann.d"})",
                   .path = "me",
                   .method = "GET"});
    EXPECT_EQ(p.signIn._facebookId, "100000000000001");
    // The profile is written to the file as soon as "me" answers, but _loginMode is still unset.
    // Without a mode no restore is tried, so a sign-in broken off here leaves nothing to restore.
    EXPECT_EQ(cacheFile()._userCache["username"], "ann.d");
    ASSERT_EQ(paths(), std::vector<std::string>{"facebook_login.json"});
    EXPECT_EQ(params(0), "facebook_id=100000000000001&access_token=fb%2Dtoken%2D1");
    EXPECT_FALSE(secret()) << "nothing kept before the back end accepts";
    EXPECT_FALSE(cacheFile()._loginMode);

    shown.calls.clear();
    http.succeed(0, ACCEPTED);
    EXPECT_EQ(pathsFrom(1), FETCH);
    EXPECT_EQ(secret(), "fb-token-1");
    EXPECT_EQ(cacheFile()._loginMode, "f");
    // In mode "f" the file holds the Facebook id in _sessionCache, while the token goes to the
    // credential storage. A restore needs both.
    EXPECT_EQ(cacheFile()._sessionCache, "100000000000001");
    EXPECT_EQ(cacheText().find("fb-token-1"), std::string::npos);
    EXPECT_EQ(shown.calls, (std::vector<std::string>{
                               "halvaneWelcomeDialog.hide", "halvaneLoginDialog.hide",
                               "halvaneRegisterDialog.hide", "halvaneCloudAchievements.show"}));
}

TEST_F(SignIn, ARefusedFacebookLoginLeavesTheStoredSignInAsItWas) {
    storedUserSignIn("right horse");
    auto& p = make("417305926184730", &facebook);
    p.facebookLogin();
    facebook.emit({.kind = "session", .phase = "login", .token = "expired"});
    facebook.emit({.kind = "request", .response = R"({"id":"1001"})", .path = "me"});
    // The back end refuses the new token after Facebook has accepted it. The earlier sign-in in
    // mode "w" must keep both its secret and its mode, or the next restore would have nothing
    // valid to send.
    http.succeed(0, R"({"errors":["Invalid Facebook access token"]})", 401);
    EXPECT_EQ(alertTexts(),
              std::vector<std::string>{"Halvane Cloud: Invalid Facebook access token"});
    EXPECT_EQ(secret(), "right horse");
    EXPECT_EQ(cacheFile()._loginMode, "w");
    EXPECT_EQ(paths().size(), 1u) << "no second try by itself";
}

TEST_F(SignIn, OnlyTheAnswerToMeWithoutAnErrorSignsIn) {
    auto& p = make("417305926184730", &facebook);
    p.facebookLogin();
    // A cancelled login carries no token and must not lead to a request for "me".
    facebook.emit({.kind = "session", .phase = "loginCancelled"});
    EXPECT_TRUE(facebook.requests.empty());
    facebook.emit({.kind = "session", .phase = "login", .token = "tok"});
    // Each event misses in one way what a sign-in needs: another path, the error flag, a body that
    // is not JSON, a body without an id, and a dialog event in place of a request. Several carry a
    // usable id, so the id alone must not be enough.
    const platform::FacebookEvent ignored[] = {
        {.kind = "request", .response = R"({"id":"1001_77"})", .path = "me/feed", .method = "POST"},
        {.kind = "request", .isError = true, .response = R"({"id":"1001"})", .path = "me"},
        {.kind = "request", .response = "<html>", .path = "me"},
        {.kind = "request", .response = R"({"name":"no id"})", .path = "me"},
        {.kind = "dialog", .response = R"({"id":"1001"})"},
    };
    for (const auto& e : ignored)
        facebook.emit(e);
    EXPECT_TRUE(http.calls().empty());
    EXPECT_FALSE(p.signIn._facebookId);
}

TEST_F(SignIn, WithoutAnApplicationIdFacebookDoesNothing) {
    // A bridge is there but the application id is not, so it is the missing id that stops the
    // login before the bridge is called.
    auto& p = make(std::nullopt, &facebook);
    p.facebookLogin();
    EXPECT_TRUE(facebook.logins.empty());
    EXPECT_TRUE(http.calls().empty());
}

TEST_F(SignIn, RestoreInModeWSignsInByItself) {
    storedUserSignIn("right horse");
    // Taken before the provider exists, to be compared with the file after the restore has
    // succeeded.
    const std::string before = cacheText();
    auto& p = make();
    p.show("leaderboards");
    EXPECT_TRUE(shown.has("halvaneWelcomeDialog.show"));
    EXPECT_TRUE(indicatorTurning());
    ASSERT_EQ(paths(), std::vector<std::string>{"user_sessions/user_login.json"});
    EXPECT_EQ(params(0), "login=ann%40velmora%2Etest&password=right+horse");
    // Moves the test's clock on while the login is still unanswered, to show that time alone does
    // not stop the indicator.
    loop.advance(1000);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 1) << "turning while the login is on its way";

    http.succeed(0, ACCEPTED);
    EXPECT_EQ(pathsFrom(1), FETCH);
    EXPECT_TRUE(shown.has("halvaneCloudLeaderboards.show"));
    EXPECT_FALSE(indicatorTurning());
    EXPECT_EQ(secret(), "right horse");
    EXPECT_EQ(cacheText(), before) << "a restore leaves the sign-in fields as they were";
}

TEST_F(SignIn, RestoreInModeFSignsInWithTheStoredToken) {
    CacheRecord r;
    r._loginMode = "f";
    r._sessionCache = "100000000000001";
    writeCache(r);
    // Mode "f" finds its token under the same secret name as the password of mode "w"; the mode in
    // the file decides which login it is sent to.
    ASSERT_TRUE(credentials.put(ProviderCache::SECRET_NAME, "kept-token"));
    auto& p = make("417305926184730", &facebook);
    p.show("friends");
    ASSERT_EQ(paths(), std::vector<std::string>{"facebook_login.json"});
    EXPECT_EQ(params(0), "facebook_id=100000000000001&access_token=kept%2Dtoken");
    EXPECT_TRUE(facebook.logins.empty()) << "the bridge is not needed";
    http.succeed(0, ACCEPTED);
    EXPECT_EQ(pathsFrom(1), FETCH);
    EXPECT_TRUE(shown.has("halvaneCloudFriends.show"));
    EXPECT_FALSE(indicatorTurning());
}

TEST_F(SignIn, RestoreFromAnEarlierVersionsFileMovesTheSecretFirst) {
    // This older form of the file carries the password itself, base64 encoded, in _timestampCache.
    // The restore must send it decoded, and the field must be gone from the file before the login
    // has been answered.
    writeCacheText(R"({"_userCache":{"email":"ann@velmora.test"},"_loginMode":"w",)"
                   R"("_sessionCache":"","_timestampCache":")" +
                   halvaneCloudHelper::_b64enc("right horse") + "\"}");
    auto& p = make();
    p.show("news");
    ASSERT_EQ(paths(), std::vector<std::string>{"user_sessions/user_login.json"});
    EXPECT_EQ(params(0), "login=ann%40velmora%2Etest&password=right+horse");
    EXPECT_EQ(cacheText().find("_timestampCache"), std::string::npos);
    http.succeed(0, ACCEPTED);
    EXPECT_TRUE(shown.has("halvaneNews.show"));
}

TEST_F(SignIn, ARefusedStoredSecretIsForgottenANetworkFailureIsNot) {
    storedUserSignIn("old horse");
    auto& p = make();
    p.show("news");
    // fail() stands for a request that got no answer at all. It says nothing about the password,
    // so the secret stays and the next show tries again.
    http.fail(0, "Could not connect to server");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Halvane Cloud: Could not connect to server"});
    EXPECT_EQ(secret(), "old horse") << "kept for the next try";
    EXPECT_FALSE(indicatorTurning());

    p.show("news");
    ASSERT_EQ(paths().size(), 2u) << "tried again";
    http.succeed(1, REFUSED, 401);
    EXPECT_FALSE(secret());
    EXPECT_EQ(ui.alerts().back().message, "Invalid email or password");
    // With the secret forgotten, this show has nothing to sign in with: the number of requests
    // stays at 2 and the welcome dialog is left to the user.
    p.show("news");
    EXPECT_EQ(paths().size(), 2u) << "not replayed on every show";
    EXPECT_TRUE(shown.has("halvaneWelcomeDialog.show"));

    // The user signs in with the dialog and the sign-in is kept again.
    p.signIn._pass = "new horse";
    p.authenticateUser("ann@velmora.test", "new horse");
    http.succeed(2, ACCEPTED);
    EXPECT_EQ(secret(), "new horse");
}

TEST_F(SignIn, OneRestoreAtATime) {
    storedUserSignIn();
    auto& p = make();
    p.show("news");
    // The second show comes while the first one's login is unanswered. It shows the welcome dialog
    // again and replaces the requested section, but must send no second login.
    p.show("leaderboards");
    EXPECT_EQ(paths().size(), 1u);
    EXPECT_EQ(shown.count("halvaneWelcomeDialog.show"), 2);
    EXPECT_EQ(p.signIn._requestedSection, "leaderboards");
    http.succeed(0, ACCEPTED);
    EXPECT_TRUE(shown.has("halvaneCloudLeaderboards.show")) << "the last section asked for";
}

// file is the raw text of the cache file, and secret says whether the credential storage holds
// one.
struct NoRestoreCase {
    const char* what;
    const char* file;
    bool secret;
};

// SignIn already brings the gtest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class SignInNoRestore : public SignIn, public testing::WithParamInterface<NoRestoreCase> {};

TEST_P(SignInNoRestore, IsNotTried) {
    writeCacheText(GetParam().file);
    if (GetParam().secret) {
        ASSERT_TRUE(credentials.put(ProviderCache::SECRET_NAME, "s"));
    }
    auto& p = make();
    p.show("news");
    EXPECT_TRUE(http.calls().empty());
    EXPECT_FALSE(indicatorTurning());
    EXPECT_TRUE(shown.has("halvaneWelcomeDialog.show"));
}

// The first case has a mode and an e-mail but no secret. The others do have a secret, which shows
// that it is not enough without a known mode and the login data belonging to that mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInNoRestore,
    testing::Values(
        NoRestoreCase{"noSecret", R"({"_userCache":{"email":"a@b.c"},"_loginMode":"w"})", false},
        NoRestoreCase{"noEmail", R"({"_userCache":{},"_loginMode":"w"})", true},
        NoRestoreCase{"emptyFacebookId", R"({"_loginMode":"f","_sessionCache":""})", true},
        NoRestoreCase{"otherMode", R"({"_loginMode":"x","_sessionCache":"1"})", true},
        NoRestoreCase{"noMode", R"({"_userCache":{"email":"a@b.c"}})", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SignIn, ShowErrorStopsTheIndicator) {
    auto& p = make();
    p.overlay._startActivity();
    // Stops partway through the turning, so that a transition is still pending when the error
    // arrives.
    loop.advance(300);
    EXPECT_TRUE(p.overlay._activityTransition);
    p.signIn.showError("Something went wrong");
    EXPECT_FALSE(p.overlay._activityTransition);
    EXPECT_EQ(p.overlay._activityIndicator->alpha(), 0);
    EXPECT_DOUBLE_EQ(p.overlay._activityIndicator->xScale(), p.conf().globalScale / 6);
    // A transition that was only forgotten and not cancelled would go on changing the scale as
    // time passes; the second check would then find it moved away from globalScale / 6.
    loop.advance(1000);
    EXPECT_DOUBLE_EQ(p.overlay._activityIndicator->xScale(), p.conf().globalScale / 6);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Halvane Cloud: Something went wrong"});
}

// What a restore's failed login does with the stored secret: only the back end's own refusal
// forgets it; an outage or a page that is not the back end's keeps it for the next try.
struct RestoreAnswerCase {
    const char* what;
    const char* body;
    int status;
    bool forgotten;
};
// Combines the sign-in fixture with one back end answer per test; each starts from the same stored
// secret.
class RestoreAnswer : public SignIn, public testing::WithParamInterface<RestoreAnswerCase> {};

TEST_P(RestoreAnswer, OnlyTheBackEndsRefusalForgetsTheStoredSecret) {
    storedUserSignIn("old horse");
    auto& p = make();
    p.show("news");
    ASSERT_EQ(paths().size(), 1u);
    http.succeed(0, GetParam().body, GetParam().status);
    EXPECT_FALSE(p.cc.isLoggedIn);
    // Exactly one alert is expected whether or not the secret is forgotten, so the user learns of
    // the failure in both cases.
    EXPECT_EQ(ui.alerts().size(), 1u) << "the failure is shown either way";
    if (GetParam().forgotten) {
        EXPECT_FALSE(secret());
    } else {
        EXPECT_EQ(secret(), "old horse");
    }
}

// Neither the body nor its errors array decides alone. Errors with 422 forget the secret, but with
// 503 or 429 they keep it; 401 and 403 forget it even without JSON; a 200 with neither token nor
// errors keeps it.
INSTANTIATE_TEST_SUITE_P(
    Answers, RestoreAnswer,
    testing::Values(
        RestoreAnswerCase{"jsonErrors", R"({"errors":["Invalid email or password"]})", 422, true},
        RestoreAnswerCase{"unauthorised", "Unauthorized", 401, true},
        RestoreAnswerCase{"forbidden", "", 403, true},
        RestoreAnswerCase{"unavailable", R"({"errors":["Service unavailable"]})", 503, false},
        RestoreAnswerCase{"tooManyRequests", R"({"errors":["Too many requests"]})", 429, false},
        RestoreAnswerCase{"htmlPage", "<html><body>Sign in to the Wi-Fi</body></html>", 200, false},
        RestoreAnswerCase{"noTokenNoErrors", R"({"user_id":"u1"})", 200, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SignIn, ALateRefusalOfAnEarlierRestoreKeepsTheTypedSignInAndShowsNothing) {
    storedUserSignIn("old horse");
    auto& p = make();
    p.show("news"); // the restore goes out with the old password
    ASSERT_EQ(paths().size(), 1u);
    p.signIn._pass = "new horse";
    p.authenticateUser("ann@velmora.test", "new horse");
    ASSERT_EQ(paths().size(), 2u);
    // The answers arrive in the opposite order to the requests: call 1, the typed login, succeeds
    // first, and call 0, the restore, is refused afterwards.
    http.succeed(1, ACCEPTED);
    ASSERT_EQ(secret(), "new horse");
    http.succeed(0, REFUSED, 401);
    EXPECT_EQ(secret(), "new horse") << "the password just typed stays";
    EXPECT_TRUE(ui.alerts().empty()) << "no alert over the signed-in screen";
    EXPECT_TRUE(p.cc.isLoggedIn);
}

TEST_F(SignIn, ARefusalForgetsOnlyTheSecretThatTheRestoreUsed) {
    storedUserSignIn("old horse");
    auto& p = make();
    p.show("news");
    // Another run stored a new secret meanwhile (the credential storage is shared).
    ASSERT_TRUE(credentials.put(ProviderCache::SECRET_NAME, "newer horse"));
    // The refusal is for "old horse", which the restore sent, while the storage now holds "newer
    // horse". What is stored must therefore be compared with what was sent before anything is
    // removed.
    http.succeed(0, REFUSED, 401);
    EXPECT_EQ(secret(), "newer horse");
}

} // namespace
