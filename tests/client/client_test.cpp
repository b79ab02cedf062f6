// The client's own state: listener slots and their messages, keys and the Authorization
// header, two independent instances, groups reached through a reference, and answers that
// arrive after the client is gone.
#include "client/cloud_client.h"
#include "client/encoders.h"
#include "recording_http.h"

#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The tests drive a client::cloudClient over a RecordingHttp, which holds its requests until the
// test answers them by index, so the test picks when and in what order completions run. Listeners
// made by into() append their events to a vector, and LogCapture gathers the log lines written
// while it is alive. The Slots tests run the same steps over the table from slots(), while the
// later tests set up one client or two by hand and then look at recorded requests, events and the
// client's public fields. Indexes count the requests of a RecordingHttp, even when two clients
// share it.
const std::string PREFIX = "Halvane Cloud: ";

using Events = std::vector<client::cloudEvent>;
// The listener keeps a reference to the vector, so the vector must stay alive until the last
// answer that can reach it has been given. Copies of the listener append to the same vector.
client::CloudListener into(Events& events) {
    return [&events](const client::cloudEvent& e) { events.push_back(e); };
}

// One slot per row: how to fill it, its message, and an operation that reports to it.
struct Slot {
    // Must equal the name that events of this group carry, because the first Slots test compares
    // the two; the second uses it to leave out the row's own slot.
    std::string name;
    // Takes a null listener too, which is the refused case that writes the message.
    std::function<void(client::cloudClient&, client::CloudListener)> set;
    std::string message;
    // Has to send exactly one request, since the tests answer the first call as index 0 and the
    // second as index 1.
    std::function<void(client::cloudClient&)> call;
};

// The authentication row has no setListener: its slot is filled by init, so setting it also stores
// the keys "ak" and "sk". A row added here runs through both Slots tests, so its call must yield
// one event for the answer "[]".
std::vector<Slot> slots() {
    return {
        {"authentication",
         [](client::cloudClient& c, client::CloudListener l) { c.init("ak", "sk", std::move(l)); },
         "You must provide a listener to the cloud.init call.",
         [](client::cloudClient& c) { c.getInfo(); }},
        {"leaderboards",
         [](client::cloudClient& c, client::CloudListener l) {
             c.leaderboards.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.leaderboards.setListener call.",
         [](client::cloudClient& c) { c.leaderboards.getAll(); }},
        {"achievements",
         [](client::cloudClient& c, client::CloudListener l) {
             c.achievements.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.achievements.setListener call.",
         [](client::cloudClient& c) { c.achievements.getAll(); }},
        {"analytics",
         [](client::cloudClient& c, client::CloudListener l) {
             c.analytics.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.analytics.setListener call.",
         [](client::cloudClient& c) {
             c.analytics.submitEvent({"a", "b", "c"});
         }},
        {"chat",
         [](client::cloudClient& c, client::CloudListener l) {
             c.chatRoom.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.chatRoom.setListener call.",
         [](client::cloudClient& c) { c.chatRoom.getAll(); }},
        {"friends",
         [](client::cloudClient& c, client::CloudListener l) {
             c.friends.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.friends.setListener call.",
         [](client::cloudClient& c) { c.friends.getAll(); }},
        {"news",
         [](client::cloudClient& c, client::CloudListener l) { c.news.setListener(std::move(l)); },
         "You must provide a listener to the cloud.news.setListener call.",
         [](client::cloudClient& c) { c.news.getAll(); }},
        {"multiplayer",
         [](client::cloudClient& c, client::CloudListener l) {
             c.multiplayer.setListener(std::move(l));
         },
         "You must provide a listener to the cloud.multiplayer.setListener call.",
         [](client::cloudClient& c) { c.multiplayer.getAllMatches(); }},
    };
}

// Runs three steps per slot: fill it, try to fill it with null, then replace it. The null attempt
// may only write the message.
TEST(Slots, MissingListenerWritesItsMessageAndKeepsTheOldOne) {
    for (const Slot& slot : slots()) {
        SCOPED_TRACE(slot.name);
        // A fresh recorder and client per row, so that indexes start at 0 again and no listener
        // from the row before is left.
        RecordingHttp http;
        client::cloudClient cloud(http, "api.test");
        Events first;
        slot.set(cloud, into(first));
        {
            LogCapture log; // written with debugEnabled off
            slot.set(cloud, nullptr);
            EXPECT_EQ(log.lines, std::vector<std::string>{PREFIX + slot.message});
        }
        // An event reaching the first listener after the null attempt shows that the refusal did
        // not empty the slot.
        slot.call(cloud);
        http.answer(0, "[]");
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].name, slot.name);

        Events second; // a new listener replaces the old one
        slot.set(cloud, into(second));
        slot.call(cloud);
        http.answer(1, "[]");
        // Still 1 after two answers: the second went to the new listener alone, so a slot holds
        // one listener and not a list.
        EXPECT_EQ(first.size(), 1u);
        EXPECT_EQ(second.size(), 1u);
    }
}

TEST(Slots, AnAnswerForAnEmptySlotWritesItsLinesAndCallsNobody) {
    for (const Slot& slot : slots()) {
        SCOPED_TRACE(slot.name);
        RecordingHttp http;
        client::cloudClient cloud(http, "api.test");
        Events other;
        // Every other slot is filled; none of them may see this group's answer.
        for (const Slot& s : slots())
            if (s.name != slot.name) s.set(cloud, into(other));
        // Needed for the count below, because the lines about answers and failures are debug
        // output, unlike the missing-listener message.
        cloud.debugEnabled = true;
        slot.call(cloud);
        slot.call(cloud);
        // Capture starts after both calls, so anything logged while sending stays out of the
        // count.
        LogCapture log;
        http.answer(0, "[1]");
        http.fail(1, "down");
        // Three lines cover one answer and one failure. An answer to a leaderboards call writes
        // one line in the excerpt test further down, which leaves two for the failure.
        EXPECT_EQ(log.lines.size(), 3u);
        EXPECT_TRUE(other.empty());
    }
}

// Four requests are sent under four states of the keys, and the headers are compared at the end.
// Each recorded header has to show the keys as they were when its request was made.
TEST(Keys, InitStoresTheKeysEvenWithoutAListener) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    cloud.news.getAll(); // before init: a lone colon
    LogCapture log;
    // Writes the missing-listener message, which the capture above takes up, and still has to
    // store both keys.
    cloud.init("ak", "sk", nullptr);
    EXPECT_EQ(cloud.HC_ACCESS_KEY, "ak");
    EXPECT_EQ(cloud.HC_SECRET_KEY, "sk");
    cloud.news.getAll();
    cloud.init("ak2", "sk2", [](const client::cloudEvent&) {});
    cloud.news.getAll();
    // The key fields are public and read anew for a request, so a direct write counts from the
    // next call on without another init.
    cloud.HC_SECRET_KEY = "direct";
    cloud.news.getAll();
    ASSERT_EQ(http.calls.size(), 4u);
    // The checks read headers[0], so the Authorization header has to stay the first one. Base64 of
    // ":" is "Og==", and of "ak:sk" it is "YWs6c2s=".
    EXPECT_EQ(http.calls[0].request.headers[0].second, "Basic Og==");
    EXPECT_EQ(http.calls[1].request.headers[0].second, "Basic YWs6c2s=");
    EXPECT_EQ(http.calls[2].request.headers[0].second, client::basicAuthHeader("ak2", "sk2"));
    EXPECT_EQ(http.calls[3].request.headers[0].second, client::basicAuthHeader("ak2", "direct"));
}

TEST(Keys, InitKeepsTokenStateAndSwitch) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    cloud.init("ak", "sk", [](const client::cloudEvent&) {});
    cloud.login(client::LoginRecord{.type = "user", .email = "e", .password = "p"});
    http.answer(0, R"({"auth_token":"T"})");
    cloud.debugEnabled = true;
    // A repeated init may replace the keys and the listener but not the login: clearing authToken
    // or isLoggedIn here would log the user out.
    cloud.init("ak", "sk", [](const client::cloudEvent&) {});
    EXPECT_EQ(cloud.authToken, "T");
    EXPECT_TRUE(cloud.isLoggedIn);
    EXPECT_TRUE(cloud.debugEnabled);
}

// Both clients share one recorder, so the indexes run across them: 0 is the login, 1 the first
// client's leaderboards call and 2 the second client's.
TEST(Instances, ALoginOnOneLeavesTheOtherLoggedOut) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    client::cloudClient halvaneCloudController(http, "api.test");
    Events appEvents, providerEvents;
    cloud.init("ak", "sk", into(appEvents));
    halvaneCloudController.init("ak", "sk", into(providerEvents));
    cloud.leaderboards.setListener(into(appEvents));
    halvaneCloudController.leaderboards.setListener(into(providerEvents));

    cloud.login(client::LoginRecord{.type = "facebook", .facebookId = "1", .accessToken = "t"});
    http.answer(0, R"({"auth_token":"apptoken"})");
    EXPECT_TRUE(cloud.isLoggedIn);
    EXPECT_EQ(cloud.getAuthToken(), "apptoken");
    EXPECT_FALSE(halvaneCloudController.isLoggedIn);
    EXPECT_EQ(halvaneCloudController.getAuthToken(), "");

    // Set on one client only; the last check makes sure the switch is not shared between them.
    halvaneCloudController.debugEnabled = true;
    cloud.leaderboards.getAll();
    halvaneCloudController.leaderboards.getAll();
    EXPECT_EQ(http.calls[1].request.url, "https://api.test/leaderboards.json?auth_token=apptoken");
    // A logged-out client still sends the auth_token parameter, with an empty value.
    EXPECT_EQ(http.calls[2].request.url, "https://api.test/leaderboards.json?auth_token=");
    // Answered in reverse order, to show that an answer finds its way back by the request it
    // belongs to and not by arrival.
    http.answer(2, "[]");
    http.answer(1, "[]");
    // Two events here, the login and the leaderboards answer, against one for the other client.
    EXPECT_EQ(appEvents.size(), 2u);
    EXPECT_EQ(providerEvents.size(), 1u);
    EXPECT_FALSE(cloud.debugEnabled);
}

// A group has to take host, keys, token and listener from the client it is a member of, even when
// the caller holds nothing but a reference to the group.
TEST(Groups, AReferenceToAGroupActsOnItsOwner) {
    RecordingHttp http;
    client::cloudClient a(http, "a.test");
    client::cloudClient b(http, "b.test");
    Events aEvents, bEvents;
    a.friends.setListener(into(aEvents));
    b.friends.setListener(into(bEvents));
    client::FriendsGroup& aFriends = a.friends;
    client::FriendsGroup& bFriends = b.friends;
    // A session login stores the token without sending anything, so the friends calls below are
    // still requests 0 and 1.
    a.login(client::LoginRecord{.type = "session", .authToken = "ta"});
    b.init("bk", "bs", nullptr);

    bFriends.getAll();
    aFriends.getAll();
    EXPECT_EQ(http.calls[0].request.url, "https://b.test/friends.json?auth_token=");
    EXPECT_EQ(http.calls[0].request.headers[0].second, client::basicAuthHeader("bk", "bs"));
    EXPECT_EQ(http.calls[1].request.url, "https://a.test/friends.json?auth_token=ta");
    http.answer(0, "[]");
    EXPECT_EQ(bEvents.size(), 1u);
    EXPECT_TRUE(aEvents.empty());
}

// The second argument may be a number or a text and leaves no trace in the URL. No listener is
// set, since only the requests are looked at.
TEST(Groups, GetScoresIgnoresASecondArgument) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    cloud.leaderboards.getScores("b1", 2);
    cloud.leaderboards.getScores("b1", std::string("today"));
    ASSERT_EQ(http.calls.size(), 2u);
    for (const auto& call : http.calls)
        EXPECT_EQ(call.request.url, "https://api.test/leaderboards/b1/scores.json?auth_token=");
}

// The HTTP status does not decide between error and response: an answer with status 404 still
// fills response and leaves error absent. A listener that cares about refusals has to look into
// the body.
TEST(Answers, ARefusalWithAnErrorBodyArrivesAsASuccess) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    Events events;
    cloud.leaderboards.setListener(into(events));
    cloud.leaderboards.getScores("0123456789abcdef01234567");
    http.answer(0, R"({"errors":["Unknown leaderboard"]})", 404);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, std::nullopt);
    EXPECT_EQ(events[0].response, R"({"errors":["Unknown leaderboard"]})");
}

// A server's answer cannot forge log lines, send terminal escapes or fill the log: the debug
// line shows a few KB of it, escaped, while the listener gets it whole.
TEST(Answers, TheDebugLogShowsAnEscapedExcerptOfAnAnswer) {
    // The first text gives its length because it holds null bytes, which would otherwise cut it
    // short. The last is 1,048,576 letters long, far more than an excerpt may show.
    const std::string answers[] = {
        std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10),
        "[]\nHalvane Cloud: User Logged In!",
        "\x1b]0;owned\x07\x1b[2J",
        std::string(1 << 20, 'z'),
    };
    for (const auto& answer : answers) {
        RecordingHttp http;
        client::cloudClient cloud(http, "api.test");
        Events events;
        cloud.leaderboards.setListener(into(events));
        cloud.debugEnabled = true;
        cloud.leaderboards.getScores("0123456789abcdef01234567");
        LogCapture log;
        http.answer(0, answer);
        ASSERT_EQ(log.lines.size(), 1u) << "a line of its own was forged";
        const std::string& line = log.lines[0];
        // The extra 100 bytes leave room for the prefix and the words written around the excerpt.
        EXPECT_LT(line.size(), platform::LOG_EXCERPT_BYTES + 100);
        // Without the cast, bytes from 0x80 up are negative where char is signed and would be
        // counted as control characters.
        EXPECT_EQ(std::count_if(line.begin(), line.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                  0)
            << line.substr(0, 200);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].response, answer);
    }
}

// Three requests are still open when the client is destroyed, and their completions run
// afterwards. They must notice that the client is gone before touching its fields, listeners or
// log switch. The login is among them because its completion also writes the token.
TEST(Answers, NothingIsCalledAfterTheClientIsGone) {
    RecordingHttp http;
    Events events;
    {
        client::cloudClient cloud(http, "api.test");
        // On, so that a completion which still logged would show up in the capture below.
        cloud.debugEnabled = true;
        cloud.init("ak", "sk", into(events));
        cloud.news.setListener(into(events));
        cloud.getInfo();
        cloud.news.getAll();
        cloud.login(client::LoginRecord{.type = "user", .email = "e", .password = "p"});
    }
    LogCapture log;
    http.answer(0, "{}");
    http.fail(1, "down");
    http.answer(2, R"({"auth_token":"T"})");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.lines.empty());
}

// The listener frees the client in the middle of that client's own completion, so whatever the
// completion does after the listener returns has to check first that the client still exists.
TEST(Answers, AListenerMayDestroyItsClient) {
    RecordingHttp http;
    auto cloud = std::make_unique<client::cloudClient>(http, "api.test");
    int calls = 0;
    cloud->multiplayer.setListener([&](const client::cloudEvent&) {
        ++calls;
        // Kept last in the listener: destroying the client may also destroy this lambda, so
        // nothing may be read through its captures afterwards.
        cloud.reset();
    });
    cloud->multiplayer.deleteMatch("m1"); // empties the current match after the listener
    http.answer(0, "{}");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cloud, nullptr);
}

// Both requests go out before either is answered, yet the second answer reaches the new listener.
// The slot is therefore looked up when the answer arrives, not when the call is made. The running
// listener also has to survive being replaced.
TEST(Answers, AListenerMayReplaceItselfWhileItRuns) {
    RecordingHttp http;
    client::cloudClient cloud(http, "api.test");
    std::vector<std::string> seen;
    cloud.news.setListener([&](const client::cloudEvent& e) {
        seen.push_back("first " + e.type);
        cloud.news.setListener(
            [&](const client::cloudEvent& f) { seen.push_back("second " + f.type); });
    });
    cloud.news.getAll();
    cloud.news.getAllUnread();
    http.answer(0, "[]");
    http.answer(1, "[]");
    EXPECT_EQ(seen, (std::vector<std::string>{"first getAll", "second getAllUnread"}));
}

} // namespace
