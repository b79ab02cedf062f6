// The current match kept by newMatch, findMatch and deleteMatch, moves in Base64, the decoding
// of recent moves, and match operations refused for a record without an id.
#include "client/cloud_client.h"
#include "recording_http.h"

#include "platform/base/event_loop.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;

// The listener stores each event together with what cloud.match held at that moment, which lets
// the tests tell whether the record changes before or after delivery.
class Match : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.multiplayer.setListener([this](const client::cloudEvent& e) {
            events.push_back(e);
            dataSeenByListener = cloud.match.data;
        });
        // A session login with a ready token sends no request, so the first request of a test has
        // index 0.
        cloud.login(client::LoginRecord{.type = "session", .authToken = "tok1"});
    }

    // http and loop stand before cloud because members are built in this order and cloud is given
    // both.
    RecordingHttp http;
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    client::cloudClient cloud{http, "api.test", &loop};
    std::vector<client::cloudEvent> events;
    std::optional<Json> dataSeenByListener;
};

TEST_F(Match, NewMatchIsCurrentWhenTheListenerRuns) {
    EXPECT_EQ(cloud.match.data, std::nullopt);
    cloud.multiplayer.newMatch();
    // The answer becomes the current match before the event goes out, so a listener can already
    // use cloud.match.
    http.answer(0, R"({"_id":"abc123","players":[]})");
    EXPECT_EQ(dataSeenByListener, Json({{"_id", "abc123"}, {"players", Json::array()}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].decodedResponse, cloud.match.data);

    cloud.match.start(cloud.match);
    EXPECT_EQ(http.last().url, "https://api.test/matches/abc123/start.json");
    cloud.match.stop(cloud.match); // neither start nor stop refreshes the record
    http.answer(1, R"({"_id":"other"})");
    http.answer(2, R"({"_id":"other"})");
    EXPECT_EQ((*cloud.match.data)["_id"], "abc123");
}

TEST_F(Match, FindMatchReplacesTheCurrentMatch) {
    cloud.match.data = Json{{"_id", "old"}};
    cloud.multiplayer.findMatch("new");
    http.answer(0, R"({"_id":"new","state":1})");
    EXPECT_EQ((*cloud.match.data)["_id"], "new");
    cloud.multiplayer.findMatch("x");
    // An answer that is not JSON empties the record, yet it is no error: the event carries the raw
    // text and an absent error.
    http.answer(1, "not json");
    EXPECT_EQ(cloud.match.data, std::nullopt);
    EXPECT_EQ(events[1].response, "not json");
    EXPECT_EQ(events[1].error, std::nullopt);
}

TEST_F(Match, DeleteMatchEmptiesTheRecordAfterTheListener) {
    cloud.match.data = Json{{"_id", "m1"}};
    cloud.multiplayer.deleteMatch("m1");
    http.answer(0, "{}");
    // The listener still sees the deleted match. Afterwards the record is an empty object, not
    // absent, and match operations refuse it for want of an id.
    EXPECT_EQ(dataSeenByListener, Json({{"_id", "m1"}}));
    EXPECT_EQ(cloud.match.data, Json::object());
}

TEST_F(Match, ANetworkFailureLeavesTheRecordAlone) {
    cloud.match.data = Json{{"_id", "m1"}};
    cloud.multiplayer.newMatch();
    cloud.multiplayer.findMatch("m2");
    cloud.multiplayer.deleteMatch("m1");
    // The three requests are open together and fail in turn; m1 must outlast them all.
    for (std::size_t i = 0; i < 3; ++i)
        http.fail(i, "down");
    EXPECT_EQ(cloud.match.data, Json({{"_id", "m1"}}));
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events)
        EXPECT_EQ(e.error, "down");
}

TEST_F(Match, SubmitMoveReplacesTheContentByItsBase64Form) {
    cloud.match.data = Json{{"_id", "m1"}};
    client::MoveRecord move{.moveContent = "abc"};
    // submitMove changes the caller's record: after the call move itself holds "YWJj", the same
    // text that was sent.
    cloud.match.submitMove(cloud.match, move);
    EXPECT_EQ(move.moveContent, "YWJj");
    EXPECT_EQ(http.last().body, "auth_token=tok1&content=YWJj");
}

TEST_F(Match, ARecordWithoutAnIdIsRefusedWithAnEventAfterTheCall) {
    // The first member is the expected event type, which need not be the method name: resign
    // reports "resignMatch". addRandomPlayer is not listed because it works without an id.
    const std::pair<std::string, std::function<void(const client::MatchRecord&)>> calls[] = {
        {"resignMatch", [&](const client::MatchRecord& m) { cloud.match.resign(m, "x"); }},
        {"start", [&](const client::MatchRecord& m) { cloud.match.start(m); }},
        {"stop", [&](const client::MatchRecord& m) { cloud.match.stop(m); }},
        {"addPlayer", [&](const client::MatchRecord& m) { cloud.match.addPlayer(m, "u"); }},
        {"removePlayer", [&](const client::MatchRecord& m) { cloud.match.removePlayer(m, "p"); }},
        {"acceptChallenge", [&](const client::MatchRecord& m) { cloud.match.acceptChallenge(m); }},
        {"declineChallenge",
         [&](const client::MatchRecord& m) { cloud.match.declineChallenge(m); }},
        {"submitMove",
         [&](const client::MatchRecord& m) {
             client::MoveRecord move{.moveContent = "abc"};
             cloud.match.submitMove(m, move);
             // A refused move keeps its plain content, so it can be submitted again without being
             // encoded twice.
             EXPECT_EQ(move.moveContent, "abc");
         }},
        {"getRecentMoves", [&](const client::MatchRecord& m) { cloud.match.getRecentMoves(m, 3); }},
        {"nudgeUser", [&](const client::MatchRecord& m) { cloud.match.nudgeUser(m); }},
    };
    // No record, an empty object, a null id, an array that merely contains the text "_id", and an
    // object with the key "id" instead: each counts as having no id.
    const client::MatchRecord records[] = {{},
                                           {Json::object()},
                                           {Json{{"_id", nullptr}}},
                                           {Json::array({"_id"})},
                                           {Json{{"id", "m"}}}};
    for (const auto& [type, call] : calls) {
        for (const auto& record : records) {
            SCOPED_TRACE(type + " " + (record.data ? record.data->dump() : "absent"));
            events.clear();
            LogCapture log;
            call(record);
            // With a loop the refusal is queued, so the listener does not run inside the caller's
            // own call; one pass of the loop delivers it.
            EXPECT_TRUE(events.empty()) << "delivered inside the call";
            loop.runOnce(0);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].type, type);
            EXPECT_EQ(events[0].name, "multiplayer");
            EXPECT_TRUE(events[0].error.has_value());
            EXPECT_EQ(log.lines, std::vector<std::string>{"Halvane Cloud: " + *events[0].error});
        }
    }
    EXPECT_TRUE(http.calls.empty());
}

TEST_F(Match, ARefusalAfterTheClientIsGoneIsDropped) {
    std::vector<client::cloudEvent> seen;
    {
        client::cloudClient other(http, "api.test", &loop);
        other.multiplayer.setListener([&](const client::cloudEvent& e) { seen.push_back(e); });
        // The refusal is still queued when other is destroyed at the end of the block, and running
        // the loop afterwards must not reach the dead client or its listener.
        other.match.start(other.match);
    }
    loop.runOnce(0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Match, RecentMoves) {
    // decodingLine tells whether "Decoding Content" is logged. It is also true for lists whose
    // first move then proves unusable.
    struct Case {
        std::string title;
        std::string answer;
        std::optional<Json> delivered; // absent: an event with an error
        bool decodingLine;
    };
    // Only the first element is decoded, so a bad first move fails the whole answer even when the
    // second is sound. The lenient case has a line break and surplus padding in its Base64 and
    // still gives "abc". An object is passed on as it is.
    const Case cases[] = {
        {"empty list", "[]", Json::array(), false},
        {"three moves, only the first decoded",
         R"([{"content":"YWJj"},{"content":"ZGVm"},{"content":"Z2hp"}])",
         Json::parse(R"([{"content":"abc"},{"content":"ZGVm"},{"content":"Z2hp"}])"), true},
        {"lenient decoding", R"([{"content":"YW\nJj==","n":1}])",
         Json::parse(R"([{"content":"abc","n":1}])"), true},
        {"a refusal object", R"({"errors":["no match"]})",
         Json::parse(R"({"errors":["no match"]})"), false},
        {"not JSON", "<html>", std::nullopt, false},
        {"first move without content", R"([{"c":1},{"content":"YWJj"}])", std::nullopt, true},
        {"content not text", R"([{"content":5}])", std::nullopt, true},
        {"first move not an object", R"(["YWJj"])", std::nullopt, true},
    };
    cloud.match.data = Json{{"_id", "m1"}};
    cloud.debugEnabled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        events.clear();
        cloud.match.getRecentMoves(cloud.match);
        // Starts after the request went out, so that lines[0] is the line about the answer.
        LogCapture log;
        http.answer(http.calls.size() - 1, c.answer);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, "getRecentMoves");
        EXPECT_EQ(events[0].decodedResponse, c.delivered);
        EXPECT_EQ(events[0].error.has_value(), !c.delivered.has_value());
        EXPECT_EQ(log.contains("Halvane Cloud: Decoding Content"), c.decodingLine);
        EXPECT_EQ(log.lines[0], "Halvane Cloud: Recent Match Moves: " + c.answer);
    }
    cloud.match.getRecentMoves(cloud.match);
    events.clear();
    http.fail(http.calls.size() - 1, "down");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, "down");
    EXPECT_EQ(events[0].decodedResponse, std::nullopt);
}

TEST(MatchWithoutLoop, ARefusalIsDeliveredAtOnce) {
    RecordingHttp http;
    // No loop is passed, so there is nothing to queue the refusal on and the event arrives before
    // start returns.
    client::cloudClient cloud(http, "api.test");
    std::vector<client::cloudEvent> events;
    cloud.multiplayer.setListener([&](const client::cloudEvent& e) { events.push_back(e); });
    LogCapture log;
    cloud.match.start(cloud.match);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "start");
    EXPECT_TRUE(http.calls.empty());
}

} // namespace
