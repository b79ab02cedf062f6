// Every route with missing, junk and out-of-range input: each answer is JSON (a refusal or a
// success), and the service keeps serving.
#include "service_fixture.h"

namespace servicetest {
namespace {

using SweepTest = ServiceTest;

// ":" stands for an id in the path.
const char* ROUTES[][2] = {{"DELETE", "chats/:.json"},
                           {"DELETE", "chats/:/remove_user.json"},
                           {"DELETE", "friends.json"},
                           {"DELETE", "matches/:.json"},
                           {"DELETE", "matches/:/remove_player.json"},
                           {"DELETE", "matches/:/resign.json"},
                           {"DELETE", "matches/:/reject_request.json"},
                           {"GET", "achievements.json"},
                           {"GET", "achievements/:.json"},
                           {"GET", "achievements_user.json"},
                           {"GET", "chats.json"},
                           {"GET", "chats/:/get_recent_chats.json"},
                           {"GET", "chats/:/members.json"},
                           {"GET", "friends.json"},
                           {"GET", "graph/me"},
                           {"GET", "graph/me/feed"},
                           {"GET", "info.json"},
                           {"GET", "leaderboards.json"},
                           {"GET", "leaderboards/:/scores.json"},
                           {"GET", "matches.json"},
                           {"GET", "matches/:.json"},
                           {"GET", "matches/:/get_recent_moves.json"},
                           {"GET", "my_profile.json"},
                           {"GET", "news.json"},
                           {"GET", "news/:.json"},
                           {"GET", "news/unread.json"},
                           {"GET", "receive.json"},
                           {"GET", "users/:.json"},
                           {"GET", "users/search.json"},
                           {"POST", "achievements/unlock/:.json"},
                           {"POST", "analytic_events.json"},
                           {"POST", "chats.json"},
                           {"POST", "chats/:/add_user.json"},
                           {"POST", "chats/:/send_message.json"},
                           {"POST", "devices.json"},
                           {"POST", "facebook_login.json"},
                           {"POST", "friends.json"},
                           {"POST", "graph/device/login_status"},
                           {"POST", "graph/me/feed"},
                           {"POST", "leaderboards/:/scores.json"},
                           {"POST", "matches/:/add_player.json"},
                           {"POST", "matches/:/add_player_to_group.json"},
                           {"POST", "matches/:/move.json"},
                           {"POST", "matches/:/nudge.json"},
                           {"POST", "matches/:/start.json"},
                           {"POST", "matches/:/stop.json"},
                           {"POST", "matches/:/accept_request.json"},
                           {"POST", "user_sessions/user_login.json"},
                           {"POST", "users.json"},
                           {"POST", "users/forgot.json"},
                           {"PUT", "my_profile.json"}};

const char* NAMES[] = {
    "value",        "progress",    "user_id",   "friend_id", "player_id",       "content",
    "move_count",   "criteria",    "keyword",   "email",     "password",        "login",
    "name",         "event_type",  "device_id", "platform",  "group_id",        "code",
    "access_token", "facebook_id", "message",   "username",  "facebook_enabled"};

TEST_F(SweepTest, EveryRouteAnswersJsonWhateverItIsGiven) {
    auto [token, id] = signUp("sweeper");
    std::string ids[] = {"0123456789abcdef01234567", "x", "", id};
    std::string junk[] = {
        "", "x", "-1", "1e309", "nan", "99999999999999999999", "%FF%FE", std::string(5000, 'z')};
    int requests = 0;
    for (const auto& route : ROUTES) {
        for (const std::string& pathId : ids) {
            std::string path = route[1];
            if (auto colon = path.find(':'); colon != std::string::npos)
                path.replace(colon, 1, pathId);
            for (const std::string& value : junk) {
                std::string params = "auth_token=" + token;
                for (const char* name : NAMES)
                    params += std::string("&") + name + "=" +
                              (value.starts_with("%") ? value : formEncode(value));
                auto answer = call(*cli, route[0], path, params);
                ++requests;
                ASSERT_TRUE(answer.delivered) << route[0] << " " << path << " " << value;
                EXPECT_FALSE(answer.body.is_null())
                    << route[0] << " " << path << " " << value << ": " << answer.text;
            }
        }
    }
    EXPECT_GT(requests, 0);
    EXPECT_TRUE(get("info.json").body.contains("name")); // still serving
}

} // namespace
} // namespace servicetest
