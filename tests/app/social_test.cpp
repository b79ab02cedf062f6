// The world records screen and the sign-in, driven through Main with the social feature, a
// recording Facebook bridge and the recording HTTP double.
#include "app_fixture.h"

#include "app/social_feature.h"
#include "platform/base/log.h"

#include "platform/social/ads.h"
#include "platform/social/facebook.h"

namespace {

using platform::FacebookEvent;

// Stands in for Facebook: it stores what the app asks for and answers nothing by itself, so a test
// decides with emit when each event comes and can look at the state in between.
class RecordingBridge final : public platform::FacebookBridge {
public:
    struct Login {
        std::string appId;
        std::vector<std::string> permissions;
    };
    struct Request {
        std::string path, method;
        platform::GraphParams params;
    };
    std::vector<Login> logins;
    std::vector<Request> requests;
    // Taken from the latest login and used for session and request events alike, so no event can
    // be sent before the app has called login.
    platform::FacebookListener listener;

    void login(const std::string& appId, platform::FacebookListener l,
               std::vector<std::string> permissions) override {
        logins.push_back({appId, permissions});
        listener = std::move(l);
    }
    void request(const std::string& path, const std::string& method,
                 platform::GraphParams params) override {
        requests.push_back({path, method, std::move(params)});
    }
    void showDialog(const std::string&, platform::GraphParams) override {}
    void emit(FacebookEvent e) {
        // ASSERT_TRUE returns from emit only: without a login the failure is recorded, nothing is
        // sent, and the calling test runs on.
        ASSERT_TRUE(listener);
        listener(e);
    }
};

class Social : public app_test::AppTest {
protected:
    RecordingBridge facebook;
    platform::PlaceholderAdService ads{stage};
    // Not owned: the feature belongs to Main after startSocial, so this pointer and screen() are
    // valid only from then until main is replaced or reset.
    app::SocialFeature* social = nullptr;

    // Ends with the app running and the disclaimer out of the way, so the alert counts in the
    // tests begin at none. The doubles, keys and feature are in place before Main is built; a test
    // that needs another device, other settings or stored preferences sets them before calling
    // this.
    app::Main& startSocial() {
        rt.facebook = &facebook;
        rt.ads = &ads;
        settings.fbAppId = "417305926184730";
        settings.HC_Access_Key = std::string(40, 'a');
        settings.HC_Secret_Key = std::string(40, 'b');
        settings.appPageLink = "https://velmora.example/app";
        app::Features f;
        auto s = std::make_unique<app::SocialFeature>();
        social = s.get();
        f.records = std::move(s);
        main = std::make_unique<app::Main>(rt, settings, std::move(f));
        main->start();
        acceptDisclaimer();
        return *main;
    }
    app::RecordsScreen& screen() { return *social->recordsScreen(); }
    // Index of the newest request whose URL holds part, or -1.
    int find(const std::string& part) const {
        const auto& calls = http.calls();
        // The size is made an int before 1 is subtracted: with no calls the loop starts at -1 and
        // does not run, where an unsigned size would wrap round.
        for (int i = int(calls.size()) - 1; i >= 0; --i)
            if (calls[std::size_t(i)].request.url.find(part) != std::string::npos) return i;
        return -1;
    }
    std::vector<std::string> openUrls() const {
        std::vector<std::string> out;
        for (const auto& c : http.calls())
            if (c.open) out.push_back(c.request.url);
        return out;
    }
    // Plays both halves of a sign-in: the session event brings the token, the answer to the "me"
    // request brings the id. The app must have called login before. The back-end login that a
    // usable id sets off is left open for the test to answer.
    void signInToFacebook(const std::string& meAnswer = R"({"id":"10001","name":"Ann"})") {
        facebook.emit({.kind = "session", .phase = "login", .token = "fbt0ken"});
        facebook.emit({.kind = "request", .response = meAnswer, .path = "me", .method = "GET"});
    }
    void answerAllScores(const std::string& text) {
        // Walks by index and asks for the size each time round, because an answer may make the app
        // send further requests. A list request added that way is answered with the same text.
        // Submissions share the URL and are told apart by their method.
        for (std::size_t i = 0; i < http.calls().size(); ++i)
            if (http.calls()[i].open &&
                http.calls()[i].request.url.find("/scores.json") != std::string::npos &&
                http.calls()[i].request.method == "GET")
                http.succeed(i, text);
    }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

const char* SCORES = R"([{"username":"Ann","value":123.456},{"username":"Bob","value":99.5}])";

TEST_F(Social, FirstSignInFromThePrompt) {
    auto& m = startSocial();
    ASSERT_EQ(screen().rows(), std::vector<std::string>{"No Scores loaded yet"});
    m.onRecordsButtonRelease();
    ASSERT_EQ(ui.alerts().size(), 1u);
    ASSERT_TRUE(ui.press(1)); // "Login"
    ASSERT_EQ(facebook.logins.size(), 1u);
    EXPECT_EQ(facebook.logins[0].appId, "417305926184730");
    EXPECT_EQ(facebook.logins[0].permissions,
              (std::vector<std::string>{"publish_stream", "email"}));

    // The two events are sent one by one here, not through signInToFacebook, to see the state
    // between them: the token is stored and "me" asked for, but nobody is signed in yet.
    facebook.emit({.kind = "session", .phase = "login", .token = "fbt0ken"});
    ASSERT_EQ(facebook.requests.size(), 1u);
    EXPECT_EQ(facebook.requests[0].path, "me");
    EXPECT_EQ(credentials.get("fbAccess_tokenPreference"), "fbt0ken");
    EXPECT_FALSE(m.fbLoggedIn()) << "not before the id is known";

    facebook.emit({.kind = "request",
                   .response = R"({"id":"10001","name":"Ann"})",
                   .path = "me",
                   .method = "GET"});
    EXPECT_EQ(pref("facebookIDPreference"), platform::PreferenceValue(std::string("10001")));
    EXPECT_TRUE(m.fbLoggedIn());
    const int login = find("facebook_login.json");
    // A find that fails gives -1, which as a std::size_t would be a huge index, so the test must
    // stop here before using it.
    ASSERT_GE(login, 0);
    const auto& body = *http.calls()[std::size_t(login)].request.body;
    EXPECT_NE(body.find("facebook_id=10001"), std::string::npos);
    EXPECT_NE(body.find("access_token=fbt0ken"), std::string::npos);
    EXPECT_TRUE(logged("loginCloudWithFB() called"));
    EXPECT_TRUE(logged("data.id = 10001"));

    http.succeed(std::size_t(login), R"({"auth_token":"s3ss","user_id":"u1","username":"Ann"})");
    EXPECT_TRUE(logged("User is logged in: true"));
    std::vector<std::string> after;
    // Only what the back-end answer set off is collected. The order matters: profile, then a
    // submission to each board, then the km/h list, so the list is asked for after the scores have
    // been sent.
    for (std::size_t i = std::size_t(login) + 1; i < http.calls().size(); ++i)
        after.push_back(http.calls()[i].request.method + " " + http.calls()[i].request.url);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NE(after[0].find("my_profile.json"), std::string::npos);
    EXPECT_NE(after[1].find("POST https://127.0.0.1:1/leaderboards/kmhboard/scores.json"),
              std::string::npos);
    EXPECT_NE(after[2].find("POST https://127.0.0.1:1/leaderboards/mphboard/scores.json"),
              std::string::npos);
    EXPECT_NE(after[3].find("GET https://127.0.0.1:1/leaderboards/kmhboard/scores.json"),
              std::string::npos);
    EXPECT_FALSE(screen().isShown()) << "the main screen stays in front";

    answerAllScores(SCORES);
    ASSERT_EQ(screen().rows().size(), 2u);
    EXPECT_TRUE(screen().rows()[0].starts_with("1.  Ann"));
    m.onRecordsButtonRelease();
    EXPECT_TRUE(screen().isShown());
    EXPECT_EQ(screen().rows().size(), 2u) << "loaded before the screen opened";
}

TEST_F(Social, FailedOrCancelledFacebookLoginsChangeNothing) {
    auto& m = startSocial();
    m.onRecordsButtonRelease();
    ASSERT_TRUE(ui.press(1));
    // Both phases reach the same listener after one press on the button; neither may lead to a
    // "me" request or a stored token.
    for (const char* phase : {"loginFailed", "loginCancelled"})
        facebook.emit({.kind = "session", .phase = phase});
    EXPECT_TRUE(facebook.requests.empty());
    EXPECT_FALSE(m.fbLoggedIn());
    EXPECT_FALSE(credentials.get("fbAccess_tokenPreference"));
}

struct MeCase {
    const char* what;
    bool isError;
    std::string response;
    friend void PrintTo(const MeCase& c, std::ostream* os) { *os << c.what; }
};

// WithParamInterface adds the parameter to the Social fixture without turning Social itself into a
// parameterised one, so TEST_F keeps working on it.
class SocialMe : public Social, public testing::WithParamInterface<MeCase> {};

TEST_P(SocialMe, UnusableMeAnswerSignsNobodyIn) {
    auto& m = startSocial();
    m.onRecordsButtonRelease();
    ASSERT_TRUE(ui.press(1));
    facebook.emit({.kind = "session", .phase = "login", .token = "fbt0ken"});
    facebook.emit({.kind = "request",
                   .isError = GetParam().isError,
                   .response = GetParam().response,
                   .path = "me",
                   .method = "GET"});
    EXPECT_FALSE(m.fbLoggedIn());
    // "-" is what the preference holds while no id is known, so the check is for that text and not
    // for an absent entry.
    EXPECT_EQ(pref("facebookIDPreference"), platform::PreferenceValue(std::string("-")));
    EXPECT_EQ(find("facebook_login.json"), -1);
}

// An id must be a string of digits, and not an endless one. The number 10001 is refused for its
// type, and the escapes in idNotDigits decode to a line break and a direction control after 10001,
// so a good beginning is not enough. hugeId holds 2 << 20, that is 2,097,152, digits. Labels are
// single words because they become test names.
INSTANTIATE_TEST_SUITE_P(
    Table, SocialMe,
    testing::Values(MeCase{"error", true, R"({"error":{"message":"x"}})"},
                    MeCase{"notJson", false, "<html>"}, MeCase{"noId", false, R"({"name":"A"})"},
                    MeCase{"numberId", false, R"({"id":10001})"},
                    MeCase{"emptyId", false, R"({"id":""})"},
                    // It would be kept in the preferences for ever.
                    MeCase{"hugeId", false, R"({"id":")" + std::string(2 << 20, '7') + "\"}"},
                    MeCase{"idNotDigits", false, R"({"id":"10001\n\u202e"})"},
                    MeCase{"list", false, "[1]"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Social, BackEndLoginWithAnErrorDoesNothingMore) {
    startSocial();
    main->onRecordsButtonRelease();
    ASSERT_TRUE(ui.press(1));
    signInToFacebook();
    const int login = find("facebook_login.json");
    ASSERT_GE(login, 0);
    // The answer arrives as a success that carries errors. An unchanged count means that neither
    // the profile, the submissions nor the list is requested without a session.
    const std::size_t before = http.calls().size();
    http.succeed(std::size_t(login), R"({"errors":["Invalid Facebook token"]})");
    EXPECT_EQ(http.calls().size(), before);
    EXPECT_TRUE(main->fbLoggedIn()) << "the screen still opens";
    EXPECT_TRUE(logged("Back-end login failed: Invalid Facebook token"));
}

TEST_F(Social, FeedPostChangesNeitherTheIdNorTheSignIn) {
    startSocial();
    main->onRecordsButtonRelease();
    ASSERT_TRUE(ui.press(1));
    signInToFacebook();
    // The back-end login is the last request so far, at index before - 1. A second one would be
    // found at before or later, which is what the check at the end relies on.
    const std::size_t before = http.calls().size();
    main->onRecordsButtonRelease();
    ASSERT_TRUE(screen().isShown());
    screen().onShareButtonRelease({});
    ASSERT_TRUE(ui.press(1)); // "Post"
    ASSERT_EQ(facebook.requests.back().path, "me/feed");
    // This answer holds an id too, that of the post; only the answer to "me" may touch the stored
    // id or start a back-end login.
    facebook.emit({.kind = "request",
                   .response = R"({"id":"99999_1"})",
                   .path = "me/feed",
                   .method = "POST"});
    EXPECT_EQ(pref("facebookIDPreference"), platform::PreferenceValue(std::string("10001")));
    EXPECT_EQ(main->facebookID(), "10001");
    EXPECT_EQ(find("facebook_login.json"), int(before) - 1) << "no second back-end login";
}

TEST_F(Social, ShareTextAndPost) {
    // Stored in metres per second and saved before the start, so the app loads it: 10 × 3.6 gives
    // the 36.00 km/h of the text, and after the switch 10 × 2.25 gives 22.50 mph.
    prefs.save({{"maxSpeedTodayPreference", 10.0}});
    startSocial();
    screen().onShareButtonRelease({});
    const std::string text = "My top speed today: 36.00 km/h. Get Velmora for iPhone and Android "
                             "and try to beat me! - https://velmora.example/app";
    ASSERT_EQ(ui.alerts().size(), 1u);
    EXPECT_EQ(ui.alerts()[0].title, "Post score to Facebook");
    EXPECT_EQ(ui.alerts()[0].message, text);
    EXPECT_EQ(ui.alerts()[0].buttons, (std::vector<std::string>{"Post", "Cancel"}));
    EXPECT_TRUE(logged(text));
    ASSERT_TRUE(ui.press(1));
    ASSERT_EQ(facebook.requests.size(), 1u);
    EXPECT_EQ(facebook.requests[0].path, "me/feed");
    EXPECT_EQ(facebook.requests[0].method, "POST");
    EXPECT_EQ(facebook.requests[0].params, (platform::GraphParams{{"message", text}}));

    main->onUnitButtonRelease(); // mph
    screen().onShareButtonRelease({});
    EXPECT_EQ(ui.alerts().back().message.substr(0, 34), "My top speed today: 22.50 mph. Get");
    ASSERT_TRUE(ui.press(2)); // "Cancel"
    EXPECT_EQ(facebook.requests.size(), 1u);
}

TEST_F(Social, ScoresListenerRules) {
    auto& m = startSocial();
    auto& cloud = m.cloud();
    cloud.leaderboards.getScores("kmhboard");
    http.fail(std::size_t(find("scores.json")), "refused");
    EXPECT_EQ(screen().rows(), std::vector<std::string>{"No Scores loaded yet"});

    cloud.leaderboards.getScores("kmhboard");
    answerAllScores("<html>");
    EXPECT_EQ(screen().rows(), std::vector<std::string>{"No Scores loaded yet"});
    EXPECT_TRUE(logged("no results"));

    // Submissions and lists use the same URL, so this sends a valid list as a submission's answer
    // to show that it is not taken for the board.
    cloud.leaderboards.submitHighScore("kmhboard", 12);
    http.succeed(std::size_t(find("scores.json")), SCORES);
    EXPECT_EQ(screen().rows(), std::vector<std::string>{"No Scores loaded yet"})
        << "a submission's answer is not a list";

    cloud.leaderboards.getScores("kmhboard");
    m.onUnitButtonRelease(); // the unit changes while the answer is on its way
    answerAllScores(SCORES);
    ASSERT_EQ(screen().rows().size(), 2u);
    // 123.456 is rounded to 123.46 but not converted: the suffix follows the unit in force when
    // the answer arrives, and the number stays the board's.
    EXPECT_TRUE(screen().rows()[0].ends_with(" 123.46 mph"));
    EXPECT_TRUE(logged("Ann"));
    EXPECT_TRUE(logged("2"));

    cloud.leaderboards.getScores("mphboard");
    // "no results" is already in the log from the earlier answer, so the log is cleared to make
    // the next check speak of this one.
    lines.clear();
    answerAllScores(R"({"errors":["Invalid or missing auth_token"]})");
    EXPECT_TRUE(logged("no results")) << "an answer that holds no list has no results";
    EXPECT_TRUE(screen().rows().empty());
    EXPECT_EQ(screen().recordsList()->rows.size(), 0u);
}

// 50,000 levels lie far beyond the 256 that the next test names as the limit, so the answer counts
// as not decoded and the placeholder row stays.
TEST_F(Social, AScoresAnswerNestedTooDeepIsNoResult) {
    auto& m = startSocial();
    m.cloud().leaderboards.getScores("kmhboard");
    // Encoding it again for the log once overflowed the stack.
    answerAllScores(std::string(50000, '[') + std::string(50000, ']'));
    EXPECT_TRUE(logged("no results"));
    EXPECT_EQ(screen().rows(), std::vector<std::string>{"No Scores loaded yet"});
}

// Malformed answers keep what the screen shows (nothing decoded: the rows as they were; no
// list: an empty list) and say on the log what was wrong with them.
TEST_F(Social, AMalformedScoresAnswerSaysWhatWasWrong) {
    struct Case {
        std::string body;
        const char* said;
        bool empties;
    };
    // The gzip bytes need their length given: they hold NULs, and a plain C string would end after
    // three bytes.
    const Case cases[] = {
        {std::string(1000000, '[') + std::string(1000000, ']'),
         "World records: the scores answer is nested deeper than 256 levels, not JSON; the list "
         "stays as it is",
         false},
        {std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "xyz",
         "World records: the scores answer is a gzip-compressed body, not JSON; the list stays "
         "as it is",
         false},
        {"{}", "World records: the scores answer holds an object where a list belongs", true},
    };
    auto& m = startSocial();
    for (const auto& c : cases) {
        // Each round first loads two good rows, so that a list left alone (2) and an emptied one
        // (0) can be told apart, whatever the round before did.
        m.cloud().leaderboards.getScores("kmhboard");
        answerAllScores(SCORES);
        ASSERT_EQ(screen().rows().size(), 2u);
        lines.clear();
        m.cloud().leaderboards.getScores("kmhboard");
        answerAllScores(c.body);
        EXPECT_TRUE(logged(c.said)) << c.said;
        EXPECT_EQ(screen().rows().size(), c.empties ? 0u : 2u) << c.said;
    }
}

// A board of a hundred thousand scores, with names that would forge lines: each log line the
// records screen writes of it holds a few KB at most, and no control character.
TEST_F(Social, AHugeHostileScoresAnswerIsLoggedAsAShortEscapedExcerpt) {
    auto& m = startSocial();
    m.cloud().leaderboards.getScores("kmhboard");
    std::string answer = "[";
    for (int i = 0; i < 100000; ++i)
        answer += std::string(i ? "," : "") + R"({"username":"Ann\u001b[2J","value":)" +
                  std::to_string(i) + "}";
    answer += "]";
    lines.clear();
    answerAllScores(answer);
    ASSERT_EQ(screen().rows().size(), 99u);
    // And an answer that is no JSON at all, with a terminal escape and a forged line.
    m.cloud().leaderboards.getScores("kmhboard");
    answerAllScores("\x1b[2J<html>\nHalvane Cloud: User Logged In!");
    EXPECT_FALSE(logged("\nHalvane Cloud: User Logged In!"));
    // The log was cleared before the first answer only, so the loop covers what both wrote. The
    // 100 bytes over the excerpt's limit leave room for the words around it.
    for (const auto& line : lines) {
        EXPECT_NE(line, "Halvane Cloud: User Logged In!") << "a forged line";
        EXPECT_LT(line.size(), platform::LOG_EXCERPT_BYTES + 100) << line.substr(0, 80);
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line.substr(0, 80);
    }
}

TEST_F(Social, RecordsScreenLayout) {
    startSocial();
    // The screen exists from the start on, hidden by an alpha of 0; opening it and going back show
    // as changes of that alpha.
    auto group = screen().recordsScreen();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->alpha(), 0);
    auto list = screen().recordsList();
    ASSERT_EQ(list->rows.size(), 1u);
    EXPECT_EQ(list->group->y(), 60);
    auto row = list->rows[0];
    auto text = std::dynamic_pointer_cast<platform::Text>(row->group->children().back());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "No Scores loaded yet");
    EXPECT_EQ(text->font(), "AverageMono-Bold");
    EXPECT_EQ(text->size(), 14);
    const auto b = text->contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, 10);
    // The middle of the first row: the list starts at y 60 and a row is 40 high.
    EXPECT_DOUBLE_EQ((b.yMin + b.yMax) / 2, 60 + 20);
    EXPECT_EQ(row->defaultImage->imageName(), "listItemBg_white.png");
    EXPECT_EQ(row->over->imageName(), "listItemBg_white.png");
    bool title = false;
    for (const auto& child : group->children())
        if (auto t = std::dynamic_pointer_cast<platform::Text>(child))
            title = title || t->text() == " World Records";
    EXPECT_TRUE(title);

    // Sets the flag directly, so the button opens the screen without a prompt or a Facebook round
    // trip.
    main->setFbLoggedIn(true);
    main->onRecordsButtonRelease();
    EXPECT_EQ(group->alpha(), 1);
    // A tap on the background does not reach the main screen's buttons below it.
    const std::size_t alerts = ui.alerts().size();
    tapScreen(270, 65); // where RESET lies on the main screen
    EXPECT_EQ(ui.alerts().size(), alerts);
    screen().backBtnRelease({});
    EXPECT_EQ(group->alpha(), 0);
    EXPECT_TRUE(logged("back button released"));
}

TEST_F(Social, AndroidUsesItsFontName) {
    // Set before the start because the placeholder row, with its font, is built then.
    platform::device().platformName = "Android";
    startSocial();
    auto row = screen().recordsList()->rows[0];
    auto text = std::dynamic_pointer_cast<platform::Text>(row->group->children().back());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->font(), "AverageMonoBold");
}

TEST_F(Social, RestartWithAStoredIdSignsInWithoutAPrompt) {
    // A stored id makes the app call login during the start, with no button pressed. That call
    // also hands over the listener that signInToFacebook needs.
    prefs.save({{"facebookIDPreference", "10001"}});
    ASSERT_TRUE(credentials.put("fbAccess_tokenPreference", "fbt0ken"));
    startSocial();
    EXPECT_TRUE(ui.alerts().empty());
    ASSERT_EQ(facebook.logins.size(), 1u);
    signInToFacebook();
    const int login = find("facebook_login.json");
    ASSERT_GE(login, 0);
    http.succeed(std::size_t(login), R"({"auth_token":"s3ss","user_id":"u1","username":"Ann"})");
    EXPECT_GE(find("kmhboard/scores.json"), login);
    EXPECT_TRUE(ui.alerts().empty());
}

TEST_F(Social, SimulatorTestLogin) {
    platform::device().environment = "simulator";
    settings.simulatorTestEmail = "simulator@velmora.test";
    settings.simulatorTestPassword = "pw-from-settings";
    auto& m = startSocial();
    // On the simulator the user counts as signed in before the back end has answered, and Facebook
    // is not asked. The scores are requested once the test account's login is answered.
    EXPECT_TRUE(m.fbLoggedIn());
    EXPECT_TRUE(facebook.logins.empty());
    const int login = find("user_sessions/user_login.json");
    ASSERT_GE(login, 0);
    http.succeed(std::size_t(login), R"({"auth_token":"s3ss","user_id":"u1","username":"Sim"})");
    EXPECT_GE(find("kmhboard/scores.json"), 0);
    m.onRecordsButtonRelease();
    EXPECT_TRUE(screen().isShown());
    for (const auto& line : lines)
        EXPECT_EQ(line.find("pw-from-settings"), std::string::npos);
}

TEST_F(Social, AFailedSimulatorLoginLogsTheBackEndsReason) {
    platform::device().environment = "simulator";
    settings.simulatorTestPassword = "wrong-password";
    startSocial();
    const int login = find("user_sessions/user_login.json");
    ASSERT_GE(login, 0);
    http.succeed(std::size_t(login), R"({"errors":["Invalid email or password"]})");
    EXPECT_TRUE(logged("User is logged in: false"));
    EXPECT_TRUE(logged("Back-end login failed: Invalid email or password"));
    for (const auto& line : lines)
        EXPECT_EQ(line.find("wrong-password"), std::string::npos) << line;
}

TEST_F(Social, SimulatorWithoutTestAccountStillOpensTheScreen) {
    platform::device().environment = "simulator";
    // With an empty password no back-end login is tried, yet the user still counts as signed in.
    settings.simulatorTestPassword.clear();
    auto& m = startSocial();
    EXPECT_TRUE(m.fbLoggedIn());
    EXPECT_EQ(find("user_login.json"), -1);
}

TEST_F(Social, AdsOnlyOnThePhonesAndTablets) {
    platform::device().model = "iPad";
    startSocial();
    ASSERT_TRUE(ads.banner());
    EXPECT_EQ(ads.banner()->contentBounds().yMin, 515);
    loop.advance(1);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& l) { return l.starts_with("iads:"); }));
}

TEST_F(Social, NoAdsElsewhere) {
    // The ad service is there in this test as well, since startSocial sets it; the device model is
    // what decides against a banner.
    platform::device().model = "Nexus 5";
    startSocial();
    EXPECT_FALSE(ads.banner());
}

TEST_F(Social, TokensNeverReachTheLog) {
    startSocial();
    main->onRecordsButtonRelease();
    ASSERT_TRUE(ui.press(1));
    // Debug output is turned on before the sign-in, so that it is active while the tokens travel
    // in requests and answers.
    main->cloud().debugEnabled = true;
    signInToFacebook();
    http.succeed(std::size_t(find("facebook_login.json")),
                 R"({"auth_token":"s3ss10n","user_id":"u1","username":"Ann"})");
    answerAllScores(SCORES);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("fbt0ken"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3ss10n"), std::string::npos) << line;
        EXPECT_EQ(line.find(std::string(40, 'a')), std::string::npos) << line;
    }
}

} // namespace
