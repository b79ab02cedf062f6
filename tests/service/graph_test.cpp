// The Graph stand-in: device login states, "me", the feed, and the back end's Facebook login,
// which accepts only tokens that these endpoints issued for that Facebook id.
#include "service_fixture.h"

namespace servicetest {
namespace {

using GraphTest = ServiceTest;

// Adds the steps that the device login tests share. Time passes by moving the service's clock
// through the admin endpoint, so no test has to sleep.
class GraphFlow : public ServiceTest {
protected:
    // The status check is not fatal, so the body is returned even after a failure and the caller's
    // own checks go on.
    Json startLogin() {
        auto login = post("graph/device/login", {{"client_id", "123"}, {"scope", "email"}});
        EXPECT_EQ(login.status, 200) << login.text;
        return login.body;
    }
    // A missing code is sent as an empty one. The login must be a JSON object, since value()
    // throws on other types.
    Answer poll(const Json& login) {
        return post("graph/device/login_status", {{"code", login.value("code", "")}});
    }
    // ASSERT_EQ returns from the enclosing function, which therefore has to be void. A failure
    // ends this helper but not the test that called it.
    void advance(std::int64_t ms) {
        ASSERT_EQ(post("admin/clock", {{"advance_ms", std::to_string(ms)}}).status, 200);
    }
};

TEST_F(GraphFlow, DeviceLoginAnswersEachState) {
    Json login = startLogin();
    EXPECT_EQ(login["code"].get<std::string>().size(), 40u);
    EXPECT_EQ(login["user_code"].get<std::string>().size(), 8u);
    EXPECT_EQ(login["interval"], 5);
    EXPECT_EQ(login["expires_in"], 300);
    EXPECT_NE(login["verification_uri"].get<std::string>().find("/graph/device"),
              std::string::npos);

    // The advances add up: the polls come 0, 1, 6 and 306 seconds after the login. The second is 1
    // second behind the first, under the interval of 5, and is told to slow down. The third is 5
    // seconds behind the second and is pending again. The last is past the 300 seconds of
    // expires_in.
    struct Step {
        int advanceMs;
        const char* status;
        const char* message;
    } steps[] = {{0, "pending", "authorization_pending"},
                 {1000, "slow_down", "slow_down"},
                 {5000, "pending", "authorization_pending"},
                 {300000, "expired", "expired_token"}};
    for (const Step& step : steps) {
        advance(step.advanceMs);
        auto answer = poll(login);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body["status"], step.status) << answer.text;
        EXPECT_EQ(answer.body["error"]["message"], step.message);
    }

    // The first login has expired by now, so declining needs a fresh one.
    Json declined = startLogin();
    EXPECT_EQ(post("admin/device/decline", {{"user_code", declined["user_code"]}}).status, 200);
    EXPECT_EQ(poll(declined).body["status"], "declined");
    EXPECT_EQ(post("graph/device/login_status", {{"code", "feed"}}).body["status"], "invalid");
    // Without any fields the login is refused. The scope is not what is missed: the auto-approve
    // test below sends a client_id alone.
    EXPECT_EQ(post("graph/device/login", {}).status, 400);
}

// The two codes have separate roles: the admin approves by user_code, while the device polls by
// code and receives the token. That token is then used with the Graph endpoints and with the back
// end's login.
TEST_F(GraphFlow, AnApprovedLoginGivesATokenForMeAndTheBackEnd) {
    Json login = startLogin();
    auto approved =
        post("admin/device/approve",
             {{"user_code", login["user_code"]}, {"facebook_id", "424242"}, {"name", "Lap Hero"}});
    ASSERT_EQ(approved.status, 200) << approved.text;
    // This is the first poll of this login, so the interval does not hold it back and the clock
    // can stay where it is.
    auto done = poll(login);
    ASSERT_EQ(done.body["status"], "approved") << done.text;
    std::string token = done.body["access_token"];
    EXPECT_EQ(poll(login).body["status"], "invalid"); // a code is spent once

    auto me = get("graph/me", {{"access_token", token}, {"fields", "id,name"}});
    EXPECT_EQ(me.body["id"], "424242");
    EXPECT_EQ(me.body["name"], "Lap Hero");
    EXPECT_EQ(me.body["username"], "lap.hero");
    // A client without the service keys, because Basic and bearer credentials use the same
    // Authorization header. The token travels in that header here instead of in a parameter.
    auto bearer = service().client(false);
    bearer->set_bearer_token_auth(token.c_str());
    EXPECT_EQ(toAnswer(bearer->Get("/graph/me")).body["id"], "424242");

    auto first = post("facebook_login.json", {{"facebook_id", "424242"}, {"access_token", token}});
    // The auth_token is needed for the profile request below, so the test stops here without it.
    ASSERT_TRUE(first.body.contains("auth_token")) << first.text;
    EXPECT_EQ(first.body["username"], "Lap Hero");
    auto second = post("facebook_login.json", {{"facebook_id", "424242"}, {"access_token", token}});
    EXPECT_EQ(second.body["user_id"], first.body["user_id"]); // the same user again
    auto profile = get("my_profile.json", {{"auth_token", first.body["auth_token"]}});
    EXPECT_EQ(profile.body["facebook_id"], "424242");
}

// Shows that id and token are checked as a pair: each refused case breaks the pair in one way, and
// the matching pair is accepted afterwards.
TEST_F(GraphFlow, TheBackEndChecksTheFacebookToken) {
    auto issued = post("admin/graph/token", {{"facebook_id", "777"}, {"name", "Seven"}});
    std::string token = issued.body["access_token"];
    auto other = post("admin/graph/token", {{"facebook_id", "888"}});
    struct Case {
        const char* what;
        std::string facebookId, accessToken;
    } cases[] = {{"another user's id", "888", token},
                 {"a made-up token", "777", std::string(64, 'a')},
                 {"an empty token", "777", ""},
                 {"the other user's token", "777", other.body["access_token"]}};
    for (const Case& c : cases) {
        auto refused = post("facebook_login.json",
                            {{"facebook_id", c.facebookId}, {"access_token", c.accessToken}});
        EXPECT_FALSE(refused.body.contains("auth_token")) << c.what;
        EXPECT_FALSE(refused.error().empty()) << c.what;
    }
    // The refusals above must not spoil the token or lock the user out: the right pair still signs
    // in.
    EXPECT_TRUE(post("facebook_login.json", {{"facebook_id", "777"}, {"access_token", token}})
                    .body.contains("auth_token"));
    // 61 days are 5,270,400,000 ms, more than a 32-bit int holds, hence the LL on the first
    // factor.
    advance(61LL * 24 * 3600 * 1000); // past the token's lifetime
    EXPECT_TRUE(
        post("facebook_login.json", {{"facebook_id", "777"}, {"access_token", token}}).refused());
    EXPECT_EQ(get("graph/me", {{"access_token", token}}).body["error"]["code"], 190);
}

TEST_F(GraphFlow, FeedPostsAreStoredPerUserNewestFirst) {
    // The admin endpoint issues the token directly, which skips the device login that does not
    // matter here.
    std::string token = post("admin/graph/token", {{"facebook_id", "555"}}).body["access_token"];
    // rfind with position 0 can match only at the start, so a result of 0 means that the post's id
    // begins with the user's id and an underscore.
    for (const char* message : {"first lap", "second lap: 123.45 km/h"})
        EXPECT_EQ(post("graph/me/feed", {{"access_token", token}, {"message", message}})
                      .body["id"]
                      .get<std::string>()
                      .rfind("555_", 0),
                  0u);
    auto feed = get("graph/me/feed", {{"access_token", token}});
    ASSERT_EQ(feed.body["data"].size(), 2u) << feed.text;
    EXPECT_EQ(feed.body["data"][0]["message"], "second lap: 123.45 km/h");
    // One post has a bad token and the next lacks a message. Neither may leave anything behind,
    // which the count of 2 below confirms.
    EXPECT_EQ(post("graph/me/feed", {{"access_token", "bad"}, {"message", "x"}}).status, 400);
    EXPECT_EQ(post("graph/me/feed", {{"access_token", token}}).status, 400);
    EXPECT_EQ(get("admin/state").body["feed_posts"], 2);
}

// Uses a service of its own, because autoApprove has to be in the configuration before the server
// is built. The shared one of ServiceTest runs with the defaults.
TEST(GraphAutoApprove, TheFirstPollAnswersTheSeedUsersToken) {
    auto config = LocalService::defaults();
    config.autoApprove = true;
    LocalService local(config);
    auto cli = local.client(false);
    auto login = call(*cli, "POST", "graph/device/login", "client_id=1");
    // No approval is sent in between: the first poll already carries the token. call() takes
    // parameter text that is already encoded, unlike post().
    auto done =
        call(*cli, "POST", "graph/device/login_status", "code=" + login.body.value("code", ""));
    ASSERT_EQ(done.body["status"], "approved") << done.text;
    auto me = call(*cli, "GET", "graph/me", "access_token=" + done.body.value("access_token", ""));
    // The requests named no user, so this identity is the service's own choice and has to agree
    // with its data.
    EXPECT_EQ(me.body["id"], "100000000000001");
    EXPECT_EQ(me.body["name"], "Velmora Driver");
}

} // namespace
} // namespace servicetest
