// The login state machine: refused records, logins with a known token, and the completion
// that decodes the answer and alone decides isLoggedIn and the token.
#include "client/cloud_client.h"
#include "client/login_answer.h"
#include "recording_http.h"

#include <gtest/gtest.h>

namespace {

// The fixture gives the tests a client with an authentication listener that stores its events,
// over a RecordingHttp whose answers the test supplies. A login passes through two stages: the
// call checks the record and either refuses it with a log line, stores a session token at once, or
// sends a request; later the completion decodes the answer, updates the token and isLoggedIn on
// success, and reports one event either way. The tests cover the stages in that order, then
// overlapping logins, and last the decoding functions by themselves.
const std::string PREFIX = "Halvane Cloud: ";

class Login : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.init("ak", "sk", [this](const client::cloudEvent& e) { events.push_back(e); });
    }
    client::LoginRecord user() const {
        return {.type = "user", .email = "ann@b.c", .password = "pw"};
    }

    // Declared before the client, which is built on it and so has to be destroyed first.
    RecordingHttp http;
    client::cloudClient cloud{http, "api.test"};
    std::vector<client::cloudEvent> events;
};

// The checks run in a fixed order: is there a type, is it one of the three, are the fields of that
// type there. An empty type counts as given and so gets the message about valid values. Types are
// case-sensitive, and fields that belong to another type do not help.
TEST_F(Login, RefusedRecordsSayWhyAndSendNothing) {
    struct Case {
        std::optional<client::LoginRecord> record;
        std::string message;
    };
    const std::string noType =
        "You have to provide a type parameter. Type can be user, facebook or session.";
    const std::string badType =
        "The valid values of the type parameter are user, facebook or session.";
    const std::string userFields =
        "You need to provide the email and password fields in the params table.";
    const std::string facebookFields =
        "You need to provide the user facebook id (facebookId) and facebook access token "
        "(accessToken) fields in the params table.";
    const Case cases[] = {
        {std::nullopt, noType},
        {client::LoginRecord{.email = "a", .password = "b"}, noType},
        {client::LoginRecord{.type = "User", .email = "a", .password = "b"}, badType},
        {client::LoginRecord{.type = "twitter"}, badType},
        {client::LoginRecord{.type = ""}, badType},
        {client::LoginRecord{.type = "user", .password = "b"}, userFields},
        {client::LoginRecord{.type = "user", .email = "a"}, userFields},
        {client::LoginRecord{.type = "facebook", .facebookId = "1"}, facebookFields},
        {client::LoginRecord{.type = "facebook", .accessToken = "t"}, facebookFields},
        {client::LoginRecord{.type = "facebook", .email = "a", .password = "b"}, facebookFields},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log; // the messages do not depend on debugEnabled
        EXPECT_FALSE(cloud.login(c.record));
        EXPECT_EQ(log.lines, std::vector<std::string>{PREFIX + c.message});
    }
    // One client serves all rows, so these checks show that none of the refusals sent a request,
    // raised an event or touched the login state.
    EXPECT_TRUE(http.calls.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(cloud.isLoggedIn);
    EXPECT_EQ(cloud.getAuthToken(), "");
}

// A field counts as missing only when it is absent; an empty text passes the check and is sent.
// The email travels under the name login.
TEST_F(Login, EmptyTextsCountAsGiven) {
    EXPECT_TRUE(cloud.login(client::LoginRecord{.type = "user", .email = "", .password = ""}));
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.last().body, "login=&password=");
}

// The session type trusts the caller's token: it neither sends a request nor raises an event, and
// isLoggedIn stays false because only a server's answer sets it.
TEST_F(Login, TypeSessionSetsTheTokenOnly) {
    LogCapture log;
    EXPECT_TRUE(cloud.login(client::LoginRecord{.type = "session", .authToken = "s1"}));
    EXPECT_EQ(cloud.getAuthToken(), "s1");
    EXPECT_FALSE(cloud.isLoggedIn);
    // Without a token the call still returns true and leaves the earlier one in place.
    EXPECT_TRUE(cloud.login(client::LoginRecord{.type = "session"}));
    EXPECT_EQ(cloud.getAuthToken(), "s1");
    EXPECT_TRUE(http.calls.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.lines.empty());

    cloud.getProfile();
    EXPECT_EQ(http.last().url, "https://api.test/my_profile.json?auth_token=s1");
}

// A token may be a text or a number, which is turned into text. Otherwise the error is the first
// entry of an errors list, or the whole answer if there is no such entry. The same extraction runs
// on the text of a network error, so a JSON text there also gives its first entry.
TEST_F(Login, AnswersDecideTheEvent) {
    struct Case {
        std::string title;
        bool isError;
        std::string text;
        std::optional<std::string> error; // absent: a successful login
        std::string token;                // the token afterwards
    };
    const Case cases[] = {
        {"token", false, R"({"auth_token":"T1","user":{}})", std::nullopt, "T1"},
        {"numeric token", false, R"({"auth_token":12345})", std::nullopt, "12345"},
        {"errors", false, R"({"errors":["Invalid password","second"]})", "Invalid password", "old"},
        {"empty errors", false, R"({"errors":[]})", R"({"errors":[]})", "old"},
        {"errors not a list", false, R"({"errors":"bad"})", R"({"errors":"bad"})", "old"},
        {"not JSON", false, "<html>502</html>", "<html>502</html>", "old"},
        {"a list", false, R"(["auth_token"])", R"(["auth_token"])", "old"},
        {"null token", false, R"({"auth_token":null})", R"({"auth_token":null})", "old"},
        {"network", true, "Could not resolve host: api.test", "Could not resolve host: api.test",
         "old"},
        {"network with a JSON text", true, R"({"errors":["proxy says no"]})", "proxy says no",
         "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A client per row, because a successful login would leave its token behind for the rows
        // after it.
        RecordingHttp h;
        client::cloudClient fresh(h, "api.test");
        std::vector<client::cloudEvent> seen;
        fresh.init("ak", "sk", [&](const client::cloudEvent& e) { seen.push_back(e); });
        // Plants a known token, so that a failed login can be seen to keep it.
        fresh.login(client::LoginRecord{.type = "session", .authToken = "old"});
        ASSERT_TRUE(fresh.login(
            client::LoginRecord{.type = "facebook", .facebookId = "1", .accessToken = "fb"}));
        h.complete(0, {.isError = c.isError, .text = c.text});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, "authentication");
        EXPECT_EQ(seen[0].type, "facebookLoggedIn");
        EXPECT_EQ(seen[0].error, c.error);
        // Response and error exclude each other: a success carries the untouched answer text, a
        // failure only the error.
        EXPECT_EQ(seen[0].response, c.error ? std::nullopt : std::optional(c.text));
        EXPECT_EQ(fresh.getAuthToken(), c.token);
        EXPECT_EQ(fresh.isLoggedIn, !c.error.has_value());
    }
}

// The token must not appear in the log, neither inside the echoed answer nor on its own line. The
// rest of the answer stays readable.
TEST_F(Login, DebugLinesMaskTheToken) {
    cloud.debugEnabled = true;
    cloud.login(user());
    cloud.login(user());
    // Starts after both calls, so that lines written while sending are not among those compared.
    LogCapture log;
    http.answer(0, R"({"auth_token":"T-secret-0123456789"})");
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             PREFIX + R"(login response: {"auth_token":"********"})",
                             PREFIX + "User Logged In!", PREFIX + "Auth Token: ********"}));
    log.lines.clear();
    http.answer(1, R"({"errors":["Locked"]})");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{PREFIX + R"(login response: {"errors":["Locked"]})",
                                        PREFIX + R"(Login Error: {"errors":["Locked"]})"}));
    cloud.login(user());
    // Drops whatever the login call above wrote, leaving only the lines of the failure.
    log.lines.clear();
    // This text contains the token stored by the first answer, which has to be masked here too
    // although the message is no login answer.
    http.fail(2, "timeout T-secret-0123456789");
    EXPECT_EQ(log.lines, (std::vector<std::string>{PREFIX + "Network Error",
                                                   PREFIX + "Error: timeout ********"}));
}

// A failed attempt reports its error but does not log out: isLoggedIn and the token stay as the
// last successful login left them.
TEST_F(Login, FailedLaterLoginKeepsTheToken) {
    cloud.login(user());
    http.answer(0, R"({"auth_token":"T1"})");
    ASSERT_TRUE(cloud.isLoggedIn);
    cloud.login(user());
    http.answer(1, R"({"errors":["Wrong password"]})");
    cloud.login(user());
    http.fail(2, "down");
    EXPECT_TRUE(cloud.isLoggedIn);
    EXPECT_EQ(cloud.getAuthToken(), "T1");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].error, "Wrong password");
    EXPECT_EQ(events[2].error, "down");
    // A login of type user reports "loggedIn", where the facebook type reports "facebookLoggedIn".
    EXPECT_EQ(events[2].type, "loggedIn");
}

// Logins carry no order among themselves. Request 1 is answered first and sets "second", then the
// older request 0 overwrites it with "first".
TEST_F(Login, TheAnswerThatArrivesLastWins) {
    cloud.login(user());
    cloud.login(user());
    http.answer(1, R"({"auth_token":"second"})");
    http.answer(0, R"({"auth_token":"first"})");
    EXPECT_EQ(cloud.getAuthToken(), "first");
}

// The token goes into the URL when the call is made. The first getProfile is sent while the login
// is still open, so it keeps its empty token even though the answer comes soon after.
TEST_F(Login, RequestsCarryTheTokenOfTheirCall) {
    cloud.login(user());
    cloud.getProfile();
    http.answer(0, R"({"auth_token":"T1"})");
    cloud.getProfile();
    EXPECT_EQ(http.calls[1].request.url, "https://api.test/my_profile.json?auth_token=");
    EXPECT_EQ(http.calls[2].request.url, "https://api.test/my_profile.json?auth_token=T1");
}

// An empty token still decodes as a success, while an object in its place is a failure. An errors
// entry that is not a text is given back as JSON, and an empty answer fails with an empty error
// text.
TEST(LoginAnswer, Decoding) {
    EXPECT_EQ(client::decodeLoginAnswer(R"({"auth_token":"x"})").value(), "x");
    EXPECT_EQ(client::decodeLoginAnswer(R"({"auth_token":""})").value(), "");
    EXPECT_FALSE(client::decodeLoginAnswer(R"({"auth_token":{}})"));
    EXPECT_EQ(client::decodeLoginAnswer(R"({"errors":[{"code":3}]})").error(), R"({"code":3})");
    EXPECT_EQ(client::decodeLoginAnswer("").error(), "");
    // A failure's text is the same whether or not the answer also holds a token.
    EXPECT_EQ(client::loginErrorText(R"({"auth_token":"x","errors":["no"]})"), "no");
}

} // namespace
