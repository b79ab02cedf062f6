// Matches and the poll over HTTPS: invitations, groups, moves in Base64, recent moves, nudges.
#include "service_fixture.h"

namespace servicetest {
namespace {

using MatchesTest = ServiceTest;

// Takes one match through its whole life. The steps build on each other: the rival may move only
// after accepting, and the recent moves and the final list depend on what was stored before.
TEST_F(MatchesTest, AMatchFromCreationToItsMovesAndThePoll) {
    auto [owner, ownerId] = signUp("owner");
    auto [rival, rivalId] = signUp("rival");
    auto made = post("matches.json", {{"auth_token", owner}});
    // Fatal on failure, since the id becomes part of the paths below.
    ASSERT_TRUE(isHexId(made.body["_id"])) << made.text;
    std::string base = "matches/" + made.body["_id"].get<std::string>();
    EXPECT_EQ(made.body["state"], "created");

    // The inviting owner is a player too, so one invitation makes two.
    auto invited = post(base + "/add_player.json",
                        {{"auth_token", owner}, {"user_id", rivalId}, {"user_alert", "race me"}});
    EXPECT_EQ(invited.body["players"].size(), 2u) << invited.text;
    // An invited player may not move before accepting.
    EXPECT_EQ(post(base + "/move.json", {{"auth_token", rival}, {"content", "YWJj"}}).status, 403);

    // The poll carries no keys and no token.
    auto plain = service().client(false);
    // A poll hands out the waiting events and removes them: the same request a few lines below
    // finds the queue empty.
    auto poll = call(*plain, "GET", "receive.json", "player_id=" + rivalId);
    ASSERT_EQ(poll.body.size(), 1u) << poll.text;
    EXPECT_EQ(poll.body[0]["type"], "invitation");
    EXPECT_EQ(poll.body[0]["user_alert"], "race me");
    EXPECT_TRUE(call(*plain, "GET", "receive.json", "player_id=" + rivalId).body.empty());

    EXPECT_EQ(post(base + "/accept_request.json", {{"auth_token", rival}}).status, 200);
    // Having accepted is not enough to start the match; that right belongs to the owner.
    EXPECT_EQ(post(base + "/start.json", {{"auth_token", rival}}).status, 403);
    EXPECT_EQ(post(base + "/start.json", {{"auth_token", owner}}).body["state"], "running");
    EXPECT_EQ(post(base + "/add_player_to_group.json",
                   {{"auth_token", owner}, {"user_id", rivalId}, {"group_id", "blue"}})
                  .status,
              200);

    // The last content holds +, / and =, which have a meaning of their own in form text.
    // formEncode sends it as a%2B%2F%3D; a bare + would arrive as a space.
    for (const char* content : {"YWJj", "Zm9vYmFy", "a+/="}) {
        auto move = post(base + "/move.json", {{"auth_token", owner}, {"content", content}});
        EXPECT_EQ(move.body["content"], content) << move.text;
    }
    // Refused and not stored: the newest move in the list below is still "a+/=".
    EXPECT_TRUE(
        post(base + "/move.json", {{"auth_token", owner}, {"content", "not base64!"}}).refused());
    // Three moves are stored and two are asked for, so the oldest, "YWJj", is left out.
    auto recent = get(base + "/get_recent_moves.json",
                      {{"auth_token", rival}, {"criteria", "all"}, {"move_count", "2"}});
    ASSERT_EQ(recent.body.size(), 2u) << recent.text;
    EXPECT_EQ(recent.body[0]["content"], "a+/="); // newest first
    EXPECT_EQ(recent.body[1]["content"], "Zm9vYmFy");
    EXPECT_TRUE(get(base + "/get_recent_moves.json", {{"auth_token", rival}, {"move_count", "x"}})
                    .refused());

    // A nudge goes to the other players and not to its sender, so the answer lists the owner
    // alone.
    auto nudge = post(base + "/nudge.json", {{"auth_token", rival}, {"payload", "{}"}});
    EXPECT_EQ(nudge.body["nudged"], Json::array({ownerId}));
    // The owner's queue may hold events from earlier steps. The test therefore looks at the last
    // one and does not fix their number.
    auto ownerPoll = call(*plain, "GET", "receive.json", "player_id=" + ownerId);
    ASSERT_FALSE(ownerPoll.body.empty());
    EXPECT_EQ(ownerPoll.body.back()["type"], "nudge");

    EXPECT_EQ(del(base + "/resign.json", {{"auth_token", rival}, {"user_alert", "gg"}}).status,
              200);
    EXPECT_EQ(post(base + "/stop.json", {{"auth_token", owner}}).body["state"], "stopped");
    EXPECT_EQ(get(base + ".json", {{"auth_token", owner}}).body["_id"], made.body["_id"]);
    // Resigning does not take the match out of the player's list, and neither does stopping it.
    EXPECT_EQ(get("matches.json", {{"auth_token", rival}}).body.size(), 1u);
    // The order matters: the rival's attempt must leave the match in place, or the owner's
    // deletion after it would find nothing.
    EXPECT_EQ(del(base + ".json", {{"auth_token", rival}}).status, 403);
    EXPECT_EQ(del(base + ".json", {{"auth_token", owner}}).body["deleted"], true);
    EXPECT_EQ(get(base + ".json", {{"auth_token", owner}}).status, 404);
}

// Covers how a player leaves a match: by declining, which keeps the entry, and by being removed,
// which drops it.
TEST_F(MatchesTest, ChallengesRemovalAndTheRandomMatchUp) {
    auto [owner, ownerId] = signUp("challenger");
    auto [other, otherId] = signUp("challenged");
    auto random = post("matches/random_match_up.json", {{"auth_token", owner}});
    ASSERT_EQ(random.status, 200) << random.text;
    std::string base = "matches/" + random.body["_id"].get<std::string>();
    // The service chooses the opponent, so the test checks only that it is not the owner and
    // stands second in the list as invited.
    std::string opponent = random.body["players"][1]["user_id"];
    EXPECT_NE(opponent, ownerId);
    EXPECT_EQ(random.body["players"][1]["status"], "invited");

    // Whoever was picked declines; nobody else can answer for them.
    EXPECT_EQ(del(base + "/reject_request.json", {{"auth_token", owner}}).status, 409);
    // The chosen opponent's token is not at hand, so declining is tried in a second match with a
    // player who signed up here.
    auto made = post("matches.json", {{"auth_token", owner}});
    std::string second = "matches/" + made.body["_id"].get<std::string>();
    post(second + "/add_player.json", {{"auth_token", owner}, {"user_id", otherId}});
    auto declined = del(second + "/reject_request.json", {{"auth_token", other}});
    // A declined player stays in the list under a new status until the owner removes the entry
    // below.
    EXPECT_EQ(declined.body["players"][1]["status"], "declined") << declined.text;
    EXPECT_EQ(del(second + "/remove_player.json", {{"auth_token", owner}, {"player_id", otherId}})
                  .body["players"]
                  .size(),
              1u);
    // Removing the same player again finds no entry.
    EXPECT_EQ(
        del(second + "/remove_player.json", {{"auth_token", owner}, {"player_id", otherId}}).status,
        404);
    // The id has the right form, 24 hex digits, but belongs to no user, so this tests the lookup
    // and not the format check.
    EXPECT_EQ(
        call(*service().client(false), "GET", "receive.json", "player_id=0123456789abcdef01234567")
            .status,
        404);
}

} // namespace
} // namespace servicetest
