// Every route with missing, junk and out-of-range input: each answer is JSON (a refusal or a
// success), and the service keeps serving. The whole table of routes, path ids and values goes
// through the back end's request handling in-process, with the parameters as the wire decodes
// them, which takes no TLS handshake per five requests (the sanitizer build spends most of its
// time there). Over HTTPS, every route, every value and the size limits of every method once,
// so the wire's decoding and refusals are swept as well.
#include "service_fixture.h"

#include <span>
#include <string_view>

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

// Values as they reach the handlers (decoded); "\xFF\xFE" is sent as "%FF%FE".
const std::string JUNK[] = {
    "", "x", "-1", "1e309", "nan", "99999999999999999999", "\xFF\xFE", std::string(5000, 'z')};

std::string withId(const char* route, const std::string& id) {
    std::string path = route;
    if (auto colon = path.find(':'); colon != std::string::npos) path.replace(colon, 1, id);
    return path;
}

bool hasId(const char* route) {
    return std::string_view(route).find(':') != std::string_view::npos;
}

TEST_F(SweepTest, EveryRouteAnswersJsonWhateverItIsGiven) {
    auto [token, id] = signUp("sweeper");
    const std::string authorization =
        httplib::make_basic_authentication_header(ACCESS_KEY, SECRET_KEY, false).second;
    service::Backend& backend = service().server->backend();
    const std::string ids[] = {"0123456789abcdef01234567", "x", "", id};
    for (const auto& route : ROUTES) {
        // A path without an id is the same request whatever the id.
        for (const std::string& pathId : hasId(route[1]) ? std::span(ids) : std::span(ids, 1)) {
            const std::string path = "/" + withId(route[1], pathId);
            for (const std::string& value : JUNK) {
                service::Incoming in{route[0], path, {{"auth_token", token}}, authorization};
                for (const char* name : NAMES)
                    in.params[name] = value;
                service::Reply reply = backend.handle(in);
                const std::string what =
                    std::string(route[0]) + " " + path + " " + value.substr(0, 20) + ": " +
                    reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
                EXPECT_TRUE(reply.raw.empty() && (reply.body.is_object() || reply.body.is_array()))
                    << what;
                EXPECT_LT(reply.status, 500) << "a handler failed on junk: " << what;
            }
        }
    }
    EXPECT_TRUE(get("info.json").body.contains("name")); // still serving
}

TEST_F(SweepTest, EveryRouteAnswersJsonOverTheWire) {
    // Named, not bound: clang does not let the lambda below capture a structured binding.
    const auto [signedToken, id] = signUp("sweeper");
    const std::string token = signedToken;
    auto send = [&](const char* method, const std::string& path, const std::string& value) {
        std::string encoded = value == "\xFF\xFE" ? "%FF%FE" : formEncode(value);
        std::string params = "auth_token=" + token;
        for (const char* name : NAMES)
            params += std::string("&") + name + "=" + encoded;
        auto answer = call(*cli, method, path, params);
        ASSERT_TRUE(answer.delivered) << method << " " << path << " " << value.substr(0, 20);
        EXPECT_FALSE(answer.body.is_null())
            << method << " " << path << " " << value.substr(0, 20) << ": " << answer.text;
    };
    for (const auto& route : ROUTES)
        send(route[0], withId(route[1], id), "-1");
    // Every value, the one beyond the size limits included, in a query and in a form body.
    const std::pair<const char*, const char*> perMethod[] = {{"GET", "users/:.json"},
                                                             {"POST", "users.json"},
                                                             {"PUT", "my_profile.json"},
                                                             {"DELETE", "friends.json"}};
    for (const auto& [method, route] : perMethod)
        for (const std::string& value : JUNK)
            send(method, withId(route, id), value);
    EXPECT_TRUE(get("info.json").body.contains("name")); // still serving
}

} // namespace
} // namespace servicetest
