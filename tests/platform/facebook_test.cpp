/*
 * Tests the Graph bridge's device login, kept token, requests and dialogs against a fake HTTP
 * client, an in-memory credential store and a virtual clock. A login posts for a device code,
 * shows a prompt with that code and polls until the host approves, refuses or the time runs out;
 * the outcome comes back as a FacebookEvent. The tests play the host by answering calls by index,
 * counted from 0 in the order they were sent, and advance the loop to bring on the next poll.
 * Later tests share one bridge between several callers and check who hears which answer.
 */
#include "platform/social/facebook.h"

#include "platform/base/event_loop.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"

#include <gtest/gtest.h>

namespace {

using platform::FacebookEvent;
// The name under which the bridge keeps the session token in the credential store.
const std::string TOKEN = "facebookSessionToken";

// Both times are in seconds, so with this answer the first poll is due 5000 ms after it arrives
// and the login ends by itself at 300,000 ms.
const char* DEVICE_ANSWER =
    R"({"code":"c0de","user_code":"ABCD2345","verification_uri":"https://127.0.0.1:1/graph/device","expires_in":300,"interval":5})";
const char* APPROVED = R"({"status":"approved","access_token":"t0ken","expires_in":5184000})";

// Builds the answer to a poll that brings no token. The tests send it with status 400 and isError
// false: the host did answer, so the bridge must read the status text to tell waiting from
// refusal.
std::string pending(const char* status) {
    return std::string(R"({"status":")") + status + R"(","error":{"message":"x","code":31}})";
}

// The bridge is declared last and so destroyed first, while the loop, client and store it was
// given still exist. Tests that reset it earlier rely on those outliving it too.
class GraphBridge : public testing::Test {
protected:
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::FakeHttpClient http{&loop};
    platform::MemoryCredentialStore credentials;
    std::vector<FacebookEvent> events;
    std::vector<std::string> prompts;
    std::function<void()> cancelPrompt;
    int closed = 0;
    std::unique_ptr<platform::GraphFacebookBridge> bridge;

    // Builds the bridge with a prompt that records instead of drawing. Tests that need a kept
    // token put it in the store and call this again, so that the new bridge starts with the token
    // in place.
    void make() {
        platform::LoginPrompt prompt{
            .show = [this](const std::string& title, const std::string& message,
                           std::function<void()> onCancel) -> std::uint64_t {
                prompts.push_back(title + "|" + message);
                // Kept so that a test can act as the user closing the prompt.
                cancelPrompt = std::move(onCancel);
                // The count serves as the prompt's id, so the first prompt is 1.
                return prompts.size();
            },
            .close = [this](std::uint64_t) { ++closed; }};
        bridge = std::make_unique<platform::GraphFacebookBridge>(
            loop, http,
            platform::GraphBridgeOptions{.graphURL = "https://graph.test/graph",
                                         .credentials = &credentials,
                                         .prompt = prompt});
    }
    // Logs in through the bridge itself, with events going to the shared list. This also registers
    // the callback that later receives request and dialog events.
    void login() {
        bridge->login("123456789012345", [this](const FacebookEvent& e) { events.push_back(e); },
                      {"publish_stream", "email"});
    }
    // The newest request sent. At least one call must have been made, and the result changes with
    // each further request.
    const platform::HttpRequest& last() const { return http.calls().back().request; }
    void SetUp() override { make(); }
};

TEST_F(GraphBridge, DeviceLoginShowsTheCodeAndPollsAtTheInterval) {
    login();
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(last().url, "https://graph.test/graph/device/login");
    EXPECT_EQ(last().method, "POST");
    // The scopes are joined with a comma, which form encoding turns into %2C.
    EXPECT_EQ(*last().body, "client_id=123456789012345&scope=publish_stream%2Cemail");
    http.succeed(0, DEVICE_ANSWER);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("ABCD2345"), std::string::npos);
    EXPECT_NE(prompts[0].find("https://127.0.0.1:1/graph/device"), std::string::npos);

    // 4990 and then 20 more straddle the 5000 ms interval, so a poll that is early and one that is
    // missing both show.
    loop.advance(4990);
    EXPECT_EQ(http.calls().size(), 1u) << "polled before the interval";
    loop.advance(20);
    ASSERT_EQ(http.calls().size(), 2u);
    EXPECT_EQ(last().url, "https://graph.test/graph/device/login_status");
    EXPECT_EQ(*last().body, "code=c0de");
    http.complete(1, {.isError = false, .text = pending("pending"), .status = 400});
    // The poll was answered at 5010 ms, and the interval counts from there: the next one is due at
    // 10,010, exactly where this stops.
    loop.advance(5000);
    ASSERT_EQ(http.calls().size(), 3u);
    EXPECT_TRUE(events.empty());
    http.succeed(2, APPROVED);

    // Approval yields a single event, closes the prompt, stores the token and leaves no login
    // under way.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "session");
    EXPECT_EQ(events[0].phase, "login");
    EXPECT_EQ(events[0].token, "t0ken");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(credentials.get(TOKEN), "t0ken");
    EXPECT_FALSE(bridge->loginUnderWay());
}

// After slow_down the wait grows from 5 s to 10 s: there is no poll 9990 ms after the answer and
// one at 10,000.
TEST_F(GraphBridge, SlowDownWidensTheInterval) {
    login();
    http.succeed(0, DEVICE_ANSWER);
    loop.advance(5000);
    http.complete(1, {.isError = false, .text = pending("slow_down"), .status = 400});
    loop.advance(9990);
    EXPECT_EQ(http.calls().size(), 2u);
    loop.advance(10);
    EXPECT_EQ(http.calls().size(), 3u);
}

// The host's timing of a device login, however wild, gives polls at a sane pace and an end.
struct TimingCase {
    const char* what;
    const char* fields; // the answer's "interval" and "expires_in", as the host wrote them
    // Both times are multiples of 500, because the test moves the clock in steps of that size and
    // notices a poll at the end of a step.
    std::int64_t firstPollMs;
    std::int64_t endMs; // when the login fails, every poll having been answered "pending"
    friend void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.what; }
};

// Adds a table of cases to the GraphBridge fixture, whose members and helpers stay usable in the
// test body.
class GraphBridgeTiming : public GraphBridge, public testing::WithParamInterface<TimingCase> {};

TEST_P(GraphBridgeTiming, PollsAtABoundedPaceUntilABoundedEnd) {
    login();
    // The fields are pasted straight after the address, so each case's text has to begin with a
    // comma.
    http.succeed(0, std::string(R"({"code":"c0de","user_code":"ABCD2345",)") +
                        R"("verification_uri":"https://127.0.0.1:1/graph/device")" +
                        GetParam().fields + "}");
    std::int64_t firstPoll = -1;
    int polls = 0;
    // Half-second steps for at most 2,000 s: a tight loop shows as a poll in the first step.
    for (int step = 1; step <= 4000 && events.empty(); ++step) {
        loop.advance(500);
        // Every open poll is answered "pending" at once, which makes the bridge plan the next one.
        // A poll first seen in step 10 is recorded as 5000 ms.
        if (auto open = http.firstOpen()) {
            if (firstPoll < 0) firstPoll = step * 500;
            ++polls;
            http.complete(*open, {.isError = false, .text = pending("pending"), .status = 400});
        }
    }
    EXPECT_EQ(firstPoll, GetParam().firstPollMs);
    ASSERT_EQ(events.size(), 1u) << "still polling after 2,000 s, " << polls << " polls";
    // Running out of time is reported like any other failed login, and the prompt is closed once.
    EXPECT_EQ(events[0].phase, "loginFailed");
    EXPECT_EQ(loop.now(), GetParam().endMs);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(bridge->loginUnderWay());
}

// The expected values show the bounds. Intervals are held between 1 s and 60 s, and text or a
// negative number falls back to 5 s. Lifetimes are held between 10 s and 1800 s, and a missing one
// gives 1800 s. With an interval of 7 and a lifetime of 30, polls come at 7, 14, 21 and 28 s; the
// login then ends at 30 s without waiting for the poll that would be due at 35.
INSTANTIATE_TEST_SUITE_P(
    Table, GraphBridgeTiming,
    testing::Values(
        TimingCase{"usual", R"(,"interval":5,"expires_in":300)", 5000, 300000},
        TimingCase{"hugeInterval", R"(,"interval":1e300,"expires_in":300)", 60000, 300000},
        TimingCase{"tinyInterval", R"(,"interval":0.0001,"expires_in":300)", 1000, 300000},
        TimingCase{"textInterval", R"(,"interval":"1","expires_in":300)", 5000, 300000},
        TimingCase{"negativeInterval", R"(,"interval":-2,"expires_in":300)", 5000, 300000},
        TimingCase{"hugeLifetime", R"(,"interval":60,"expires_in":1e300)", 60000, 1800000},
        TimingCase{"tinyLifetime", R"(,"interval":5,"expires_in":0.0001)", 5000, 10000},
        TimingCase{"noLifetime", R"(,"interval":60)", 60000, 1800000},
        TimingCase{"lifetimeBetweenPolls", R"(,"interval":7,"expires_in":30)", 7000, 30000}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(GraphBridge, SlowDownWidensTheIntervalOnlyToTheBound) {
    login();
    // Starting from 58 s, widening by more than 2 s would pass the 60 s bound, so the next poll is
    // due exactly 60 s after the slow_down answer.
    http.succeed(0, R"({"code":"c0de","user_code":"ABCD2345","interval":58,"expires_in":900})");
    loop.advance(58000);
    ASSERT_EQ(http.calls().size(), 2u);
    http.complete(1, {.isError = false, .text = pending("slow_down"), .status = 400});
    loop.advance(59990);
    EXPECT_EQ(http.calls().size(), 2u);
    loop.advance(10);
    EXPECT_EQ(http.calls().size(), 3u) << "polled later than 60 s after a slow_down";
}

// One way for a poll to end the login. With networkFailure set the call fails without a response
// and answer is not used.
struct EndCase {
    const char* what;
    bool networkFailure;
    std::string answer;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }
};

class GraphBridgeEnd : public GraphBridge, public testing::WithParamInterface<EndCase> {};

TEST_P(GraphBridgeEnd, PollEndsInLoginFailed) {
    login();
    http.succeed(0, DEVICE_ANSWER);
    // Brings on the first poll, which is call 1 after the device request.
    loop.advance(5000);
    if (GetParam().networkFailure)
        http.fail(1, "connection refused");
    else
        http.complete(1, {.isError = false, .text = GetParam().answer, .status = 400});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginFailed");
    EXPECT_EQ(closed, 1);
    // A minute would hold twelve more polls at the 5 s interval, so the count staying at 2 shows
    // the timer was dropped.
    loop.advance(60000);
    EXPECT_EQ(http.calls().size(), 2u) << "polled after the end";
}

// The endings include refusals by the host, a body that is not JSON and a connection that failed.
// The caller sees the same loginFailed for all of them.
INSTANTIATE_TEST_SUITE_P(Table, GraphBridgeEnd,
                         testing::Values(EndCase{"declined", false, pending("declined")},
                                         EndCase{"expired", false, pending("expired")},
                                         EndCase{"invalid", false, pending("invalid")},
                                         EndCase{"garbage", false, "<html>"},
                                         // No token: the credential store would keep it.
                                         EndCase{"hugeToken", false,
                                                 R"({"status":"approved","access_token":")" +
                                                     std::string(1 << 20, 't') + "\"}"},
                                         EndCase{
                                             "tokenBreakingItsHeader", false,
                                             R"({"status":"approved","access_token":"t\r\nX: y"})"},
                                         EndCase{"network", true, ""}),
                         [](const auto& info) { return std::string(info.param.what); });

// The refusal arrives before there is a code to show, so the login fails without a prompt ever
// appearing.
TEST_F(GraphBridge, RefusedDeviceLoginFails) {
    login();
    http.complete(0, {.isError = false,
                      .text = R"({"error":{"message":"client_id required","code":100}})",
                      .status = 400});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginFailed");
    EXPECT_TRUE(prompts.empty());
}

TEST_F(GraphBridge, CancelEndsTheLoginAndItsPolling) {
    login();
    http.succeed(0, DEVICE_ANSWER);
    // Set once the prompt has been shown; calling an empty std::function would throw.
    ASSERT_TRUE(cancelPrompt);
    cancelPrompt();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "loginCancelled");
    EXPECT_EQ(closed, 0) << "the prompt the user closed is not closed again";
    loop.advance(60000);
    // The device request remains the sole call: cancelling also dropped the poll that was due
    // after 5 s.
    EXPECT_EQ(http.calls().size(), 1u);
}

// Calls 0 and 1 are the two device requests and call 2 is the poll of the second. The replaced
// login closes its prompt and reports no event of its own, so the caller hears one outcome.
TEST_F(GraphBridge, ANewLoginReplacesOneUnderWay) {
    login();
    http.succeed(0, DEVICE_ANSWER);
    login();
    EXPECT_EQ(closed, 1);
    http.succeed(1, DEVICE_ANSWER);
    loop.advance(5000);
    ASSERT_EQ(http.calls().size(), 3u) << "only the newer login polls";
    http.succeed(2, APPROVED);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "login");
}

// A token in the store is first tried on "me", sent as a bearer header. If the host accepts it,
// the login succeeds with that token and no device code is requested.
TEST_F(GraphBridge, KeptTokenLogsInWithoutPrompt) {
    ASSERT_TRUE(credentials.put(TOKEN, "kept"));
    make();
    login();
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(last().url, "https://graph.test/graph/me");
    EXPECT_EQ(last().headers.at(0).second, "Bearer kept");
    http.succeed(0, R"({"id":"10001","name":"Ann"})");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "login");
    EXPECT_EQ(events[0].token, "kept");
    EXPECT_TRUE(prompts.empty());
}

// A refused token is removed from the store, and the device request goes out while that answer is
// being handled. The caller gets no event yet, since the login is still going on.
TEST_F(GraphBridge, RefusedKeptTokenFallsBackToTheDeviceLogin) {
    ASSERT_TRUE(credentials.put(TOKEN, "old"));
    make();
    login();
    http.complete(0, {.isError = false,
                      .text = R"({"error":{"message":"Invalid OAuth access token.","code":190}})",
                      .status = 400});
    EXPECT_FALSE(credentials.get(TOKEN));
    ASSERT_EQ(http.calls().size(), 2u);
    EXPECT_EQ(last().url, "https://graph.test/graph/device/login");
    EXPECT_TRUE(events.empty());
}

TEST_F(GraphBridge, RequestsCarryPathMethodAndParameters) {
    ASSERT_TRUE(credentials.put(TOKEN, "kept"));
    make();
    login();
    http.succeed(0, R"({"id":"1"})");
    // Drops the login event so that the indexes below count request events alone. The login took
    // call 0, which makes the two requests calls 1 and 2.
    events.clear();

    bridge->request("me");
    EXPECT_EQ(last().url, "https://graph.test/graph/me");
    EXPECT_EQ(last().method, "GET");
    bridge->request("me/feed", "POST", {{"message", "My top speed today: 36.00 km/h. & more"}});
    EXPECT_EQ(last().url, "https://graph.test/graph/me/feed");
    // Form encoding: spaces become +, the colon %3A, the slash %2F and the ampersand %26. Left as
    // it was, the ampersand would end the message and start another parameter.
    EXPECT_EQ(*last().body, "message=My+top+speed+today%3A+36.00+km%2Fh.+%26+more");
    // The token belongs in the header; it must not turn up in an address or a body.
    for (const auto& call : http.calls()) {
        EXPECT_EQ(call.request.url.find("kept"), std::string::npos);
        if (call.request.body) {
            EXPECT_EQ(call.request.body->find("kept"), std::string::npos);
        }
    }
    // Answered out of order: each event names the path it answers.
    http.complete(
        2,
        {.isError = false, .text = R"({"error":{"message":"denied","code":200}})", .status = 400});
    http.succeed(1, R"({"id":"1","name":"Ann"})");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "request");
    EXPECT_EQ(events[0].path, "me/feed");
    // The client delivered a response, so its isError is false, but the event is still an error
    // because the host refused the request.
    EXPECT_TRUE(events[0].isError);
    EXPECT_EQ(events[1].path, "me");
    EXPECT_FALSE(events[1].isError);
    EXPECT_EQ(events[1].response, R"({"id":"1","name":"Ann"})");
}

// The device request is still open when the bridge goes. Its late answer must neither reach the
// destroyed object nor show a prompt or start polling.
TEST_F(GraphBridge, NoAnswerArrivesAfterTheBridgeIsGone) {
    login();
    bridge.reset();
    http.succeed(0, DEVICE_ANSWER);
    loop.advance(10000);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(prompts.empty());
}

TEST_F(GraphBridge, DialogsReportThatNoneIsThere) {
    // Registers the callback that the dialog event is delivered to; the request it sends is left
    // unanswered.
    login();
    bridge->showDialog("feed");
    EXPECT_TRUE(events.empty()) << "delivered on the loop, not inside the call";
    loop.advance(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "dialog");
    EXPECT_TRUE(events[0].isError);
}

// Calls run in this order: 0 the device request, 1 the poll, 2 the provider's "me" and 3 the
// bridge's "me/feed". Both callers share the login and its token, but each has its own callback,
// and one approval produces an event for each of them.
TEST_F(GraphBridge, TwoCallersSideBySideEachHearWhatTheyAskedFor) {
    std::vector<FacebookEvent> theirs;
    auto provider = bridge->newCaller();
    login();
    http.succeed(0, DEVICE_ANSWER);
    // The second caller's login joins the one under way: no second prompt, no second code.
    provider->login("123456789012345", [&](const FacebookEvent& e) { theirs.push_back(e); },
                    {"publish_stream", "email"});
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(http.calls().size(), 1u);
    loop.advance(5000);
    http.succeed(1, APPROVED);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].phase, "login");
    EXPECT_EQ(theirs[0].token, "t0ken");

    // Each answer reaches the caller whose request it answers, whatever the order.
    provider->request("me");
    bridge->request("me/feed", "POST", {{"message", "36.00 km/h"}});
    // Call 3 is answered before call 2, so handing answers out in the order of asking would give
    // each caller the other's.
    http.succeed(3, R"({"id":"1_2"})");
    http.succeed(2, R"({"id":"1","username":"ann.d"})");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].path, "me/feed");
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[1].path, "me");
    EXPECT_EQ(theirs[1].response, R"({"id":"1","username":"ann.d"})");

    provider->showDialog("feed");
    loop.advance(1);
    // The provider has now heard its login, its request and its dialog, while the bridge's own
    // list stays at login and request.
    EXPECT_EQ(theirs.size(), 3u);
    EXPECT_EQ(events.size(), 2u);
}

// The provider joins the login already under way. When the first caller logs in again, the device
// request is sent afresh and the old prompt closes, but the provider moves over to the new login.
// Calls 0 and 1 are the device requests, call 2 the poll.
TEST_F(GraphBridge, ACallersOwnSecondLoginStartsAgainAndKeepsTheOthers) {
    std::vector<FacebookEvent> theirs;
    auto provider = bridge->newCaller();
    login();
    provider->login("123456789012345", [&](const FacebookEvent& e) { theirs.push_back(e); }, {});
    http.succeed(0, DEVICE_ANSWER);
    login();
    EXPECT_EQ(closed, 1) << "the first prompt went";
    http.succeed(1, DEVICE_ANSWER);
    loop.advance(5000);
    ASSERT_EQ(http.calls().size(), 3u) << "only the newer login polls";
    http.succeed(2, APPROVED);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(theirs.size(), 1u) << "the joined caller still hears the end";
}

TEST_F(GraphBridge, AnswersForACallerThatIsGoneAreDropped) {
    std::vector<FacebookEvent> theirs;
    auto provider = bridge->newCaller();
    ASSERT_TRUE(credentials.put(TOKEN, "kept"));
    make();
    // Taken again because make() replaced the bridge that the first provider came from.
    provider = bridge->newCaller();
    provider->login("1", [&](const FacebookEvent& e) { theirs.push_back(e); }, {});
    http.succeed(0, R"({"id":"1"})");
    ASSERT_EQ(theirs.size(), 1u);
    provider->request("me");
    // The caller goes while its request, call 1, is still open, so the answer below has nobody to
    // go to.
    provider.reset();
    http.succeed(1, R"({"id":"1"})");
    EXPECT_EQ(theirs.size(), 1u);
    EXPECT_TRUE(events.empty()) << "not handed to another caller either";

    auto late = bridge->newCaller();
    // The bridge goes first this time. The caller left over must accept both calls below without
    // sending anything, so the count stays at the two calls made earlier.
    bridge.reset();
    late->request("me");
    late->login("1", [&](const FacebookEvent& e) { theirs.push_back(e); }, {});
    EXPECT_EQ(http.calls().size(), 2u) << "a caller outliving its bridge does nothing";
}

} // namespace
