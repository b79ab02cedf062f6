/*
 * Builds one shared list of client operations, pairing a call with the request, event and log text
 * expected from it, so that a single test loop can put them through the same checks. Expected URLs
 * and bodies are written as finished, encoded text, with small helpers adding the host and the
 * session token. A test takes the list, makes a client, prepares it and then runs an entry's call,
 * possibly several times. Preparation has to come first: it stores the token that most requests
 * carry and the match m1 that match entries name in their paths.
 */
#include "operation_table.h"

#include "platform/base/device_info.h"

namespace table {

namespace {

// The token comes first in a request, already form-encoded. rest is appended untouched, so it has
// to bring its own leading &, as in auth("&user_id=f1"); without it the token stands alone.
std::string auth(const std::string& rest = "") {
    return "auth_token=" + TOKEN_FORM + rest;
}
// The path is not encoded here. Entries give it as it is sent, with %2F or %3F already in place
// and the query included.
std::string url(const std::string& path) {
    return "https://" + HOST + "/" + path;
}

using client::cloudClient;
using H = Headers;

// Designated initialisers must follow the order in which OperationCase declares its fields, and a
// field left out keeps its default. POST and PUT entries expect the form headers, GET and DELETE
// entries the auth headers; only multiplayer.poll differs, with H::none, no token and requestLines
// off.
std::vector<OperationCase> makeTable() {
    std::vector<OperationCase> t;
    auto add = [&](OperationCase c) { t.push_back(std::move(c)); };

    // ---- accounts
    add({.title = "login user",
         .call =
             [](cloudClient& c) {
                 // A login sends no session token, just the two credentials. In the address @
                 // becomes %40 and the dot %2E; the log keeps the address but masks the password.
                 // The answer carries a new token, which loggedAnswer expects masked.
                 c.login(
                     client::LoginRecord{.type = "user", .email = "ann@b.c", .password = PASSWORD});
             },
         .method = "POST",
         .url = url("user_sessions/user_login.json"),
         .headers = H::form,
         .body = "login=ann%40b%2Ec&password=" + PASSWORD_FORM,
         .eventName = "authentication",
         .eventType = "loggedIn",
         .label = "login response: ",
         .answer = R"({"auth_token":")" + NEW_TOKEN + R"("})",
         .loggedParams = "login=ann%40b%2Ec&password=" + MASK,
         .loggedAnswer = R"({"auth_token":")" + MASK + R"("})"});
    // The space in "10 01" is sent as a plus sign. This answer has a space after the colon and a
    // second member, which shows that masking replaces the value and leaves the surrounding text
    // as received.
    add({.title = "login facebook",
         .call =
             [](cloudClient& c) {
                 c.login(client::LoginRecord{
                     .type = "facebook", .facebookId = "10 01", .accessToken = FB_TOKEN});
             },
         .method = "POST",
         .url = url("facebook_login.json"),
         .headers = H::form,
         .body = "facebook_id=10+01&access_token=" + FB_TOKEN_FORM,
         .eventName = "authentication",
         .eventType = "facebookLoggedIn",
         .label = "login response: ",
         .answer = R"({"auth_token": ")" + NEW_TOKEN + R"(", "id": 1})",
         .loggedParams = "facebook_id=10+01&access_token=" + MASK,
         .loggedAnswer = R"({"auth_token": ")" + MASK + R"(", "id": 1})"});
    // Without an id the request goes to my_profile.json. Giving one, as in the next entry, changes
    // the path to users/u7.json and the event type to getUserProfile, while the log label stays
    // the same.
    add({.title = "getProfile own",
         .call = [](cloudClient& c) { c.getProfile(); },
         .method = "GET",
         .url = url("my_profile.json?" + auth()),
         .headers = H::auth,
         .eventName = "authentication",
         .eventType = "getProfile",
         .label = "User Profile: "});
    add({.title = "getProfile of a user",
         .call = [](cloudClient& c) { c.getProfile("u7"); },
         .method = "GET",
         .url = url("users/u7.json?" + auth()),
         .headers = H::auth,
         .eventName = "authentication",
         .eventType = "getUserProfile",
         .label = "User Profile: "});
    // The slash becomes %2F and the question mark %3F, so the id stays one path segment and cannot
    // start a query. Its dots are left alone, because here they are only part of a longer segment.
    add({.title = "getProfile with an id that would leave its path",
         .call = [](cloudClient& c) { c.getProfile("../x?y"); },
         .method = "GET",
         .url = url("users/..%2Fx%3Fy.json?" + auth()),
         .headers = H::auth,
         .eventName = "authentication",
         .eventType = "getUserProfile",
         .label = "User Profile: "});
    // Fields that were not given are left out altogether. The display name travels as username,
    // and this PUT carries its parameters in the URL, so no body is set although the form headers
    // are expected.
    add({.title = "updateProfile with a display name only",
         .call = [](cloudClient& c) { c.updateProfile({.displayName = "Ann B"}); },
         .method = "PUT",
         .url = url("my_profile.json?" + auth("&username=Ann+B")),
         .headers = H::form,
         .eventName = "authentication",
         .eventType = "updateProfile",
         .label = "My Profile Updated: "});
    // Besides the session token there are three secrets: the password and two access tokens.
    // loggedParams expects them masked, while twitter_enabled stays readable although
    // twitter_enabled_token begins with the same text. The parameters follow the order of the
    // fields in the call.
    add({.title = "updateProfile with every field",
         .call =
             [](cloudClient& c) {
                 c.updateProfile({.displayName = "d",
                                  .firstName = "f",
                                  .lastName = "l",
                                  .password = PASSWORD,
                                  .profilePicture = "http://p/q.png",
                                  .facebookId = "fi",
                                  .facebookEnabled = "true",
                                  .facebookAccessToken = FB_TOKEN,
                                  .twitterEnabled = "false",
                                  .twitterEnabledToken = "tw-secret"});
             },
         .method = "PUT",
         .url =
             url("my_profile.json?" +
                 auth("&username=d&first_name=f&last_name=l&password=" + PASSWORD_FORM +
                      "&profile_picture=http%3A%2F%2Fp%2Fq%2Epng&facebook_id=fi"
                      "&facebook_enabled=true&facebook_access_token=" +
                      FB_TOKEN_FORM + "&twitter_enabled=false&twitter_enabled_token=tw%2Dsecret")),
         .headers = H::form,
         .eventName = "authentication",
         .eventType = "updateProfile",
         .label = "My Profile Updated: ",
         .loggedParams = "auth_token=" + MASK +
                         "&username=d&first_name=f&last_name=l&password=" + MASK +
                         "&profile_picture=http%3A%2F%2Fp%2Fq%2Epng&facebook_id=fi"
                         "&facebook_enabled=true&facebook_access_token=" +
                         MASK + "&twitter_enabled=false&twitter_enabled_token=" + MASK});
    add({.title = "registerDevice on an iPad",
         .call =
             [](cloudClient& c) {
                 // The model is set inside the call, because another entry may have changed it
                 // since the table was built. It stays set afterwards, so a test that runs this
                 // entry has to put it back.
                 platform::device().model = "iPad";
                 c.registerDevice("dev 1");
             },
         .method = "POST",
         .url = url("devices.json"),
         .headers = H::form,
         .body = auth("&device_id=dev+1&platform=iOS"),
         .eventName = "authentication",
         .eventType = "registerDevice",
         .label = "Device Registered: ",
         .linesBefore = {PREFIX + "Current Device is: iPad"}});
    add({.title = "registerDevice on another model",
         .call =
             [](cloudClient& c) {
                 platform::device().model = "iPhone 12";
                 c.registerDevice("d2");
             },
         .method = "POST",
         .url = url("devices.json"),
         .headers = H::form,
         .body = auth("&device_id=d2&platform=Android"),
         .eventName = "authentication",
         .eventType = "registerDevice",
         .label = "Device Registered: ",
         .linesBefore = {PREFIX + "Current Device is: iPhone 12"}});
    // Empty names are still sent, as first_name= and last_name=, whereas the updateProfile entry
    // with a display name only has no trace of the fields not given. The password is the last
    // parameter, so its mask ends loggedParams.
    add({.title = "registerUser as the register dialog calls it",
         .call =
             [](cloudClient& c) {
                 c.registerUser({.displayName = "Ann",
                                 .firstName = "",
                                 .lastName = "",
                                 .email = "ann@b.c",
                                 .password = PASSWORD});
             },
         .method = "POST",
         .url = url("users.json"),
         .headers = H::form,
         .body = auth("&username=Ann&first_name=&last_name=&email=ann%40b%2Ec&password=" +
                      PASSWORD_FORM),
         .eventName = "authentication",
         .eventType = "registerUser",
         .label = "User Registered: ",
         .loggedParams =
             "auth_token=" + MASK +
             "&username=Ann&first_name=&last_name=&email=ann%40b%2Ec&password=" + MASK});
    // No token is expected, even though the prepared client holds one. The address is the whole
    // body and contains nothing to mask.
    add({.title = "recoverPassword",
         .call = [](cloudClient& c) { c.recoverPassword("ann@b.c"); },
         .method = "POST",
         .url = url("users/forgot.json"),
         .headers = H::form,
         .body = "email=ann%40b%2Ec",
         .eventName = "authentication",
         .eventType = "recoverPassword",
         .label = "Password Recovery Initiated: "});
    // One of two entries with a networkError text of their own, the other being friends.find; the
    // rest keep the default of that field.
    add({.title = "getInfo",
         .call = [](cloudClient& c) { c.getInfo(); },
         .method = "GET",
         .url = url("info.json?" + auth()),
         .headers = H::auth,
         .eventName = "authentication",
         .eventType = "getInfo",
         .label = "getInfo Results: ",
         .networkError = "getInfo Network Error"});

    // ---- leaderboards, achievements, analytics
    const std::string board = "5f0c2a9be4b0a1c2d3e4f567";
    add({.title = "leaderboards.getAll",
         .call = [](cloudClient& c) { c.leaderboards.getAll(); },
         .method = "GET",
         .url = url("leaderboards.json?" + auth()),
         .headers = H::auth,
         .eventName = "leaderboards",
         .eventType = "getAll",
         .label = "Leaderboards"});
    // board is captured by copy because the lambda runs after makeTable has returned and its local
    // string is gone; a reference would dangle.
    add({.title = "leaderboards.getScores",
         .call = [board](cloudClient& c) { c.leaderboards.getScores(board); },
         .method = "GET",
         .url = url("leaderboards/" + board + "/scores.json?" + auth()),
         .headers = H::auth,
         .eventName = "leaderboards",
         .eventType = "getScores",
         .label = "Leaderboard Details: "});
    // An id made only of dots has them encoded. Left as they are, ".." would mean the parent
    // segment, and leaderboards/../scores.json could collapse to scores.json.
    add({.title = "leaderboards.getScores with an id of dots",
         .call = [](cloudClient& c) { c.leaderboards.getScores(".."); },
         .method = "GET",
         .url = url("leaderboards/%2E%2E/scores.json?" + auth()),
         .headers = H::auth,
         .eventName = "leaderboards",
         .eventType = "getScores",
         .label = "Leaderboard Details: "});
    // The score is sent as text, and its decimal point is encoded like the dots in an address:
    // 99.5 becomes 99%2E5.
    add({.title = "leaderboards.submitHighScore",
         .call = [board](cloudClient& c) { c.leaderboards.submitHighScore(board, 99.5); },
         .method = "POST",
         .url = url("leaderboards/" + board + "/scores.json"),
         .headers = H::form,
         .body = auth("&value=99%2E5"),
         .eventName = "leaderboards",
         .eventType = "submitHighScore",
         .label = "Leaderboard Details: "});
    // The URL still ends in a question mark with nothing behind it. Since the prepared client does
    // hold a token, this entry proves that the token is left out and not merely unavailable.
    add({.title = "achievements.getAll sends nothing, not even the token",
         .call = [](cloudClient& c) { c.achievements.getAll(); },
         .method = "GET",
         .url = url("achievements.json?"),
         .headers = H::auth,
         .eventName = "achievements",
         .eventType = "getAll",
         .label = "Achievements: "});
    add({.title = "achievements.getDetails",
         .call = [](cloudClient& c) { c.achievements.getDetails("a1"); },
         .method = "GET",
         .url = url("achievements/a1.json?" + auth()),
         .headers = H::auth,
         .eventName = "achievements",
         .eventType = "getDetails",
         .label = "Achievement: "});
    add({.title = "achievements.getUnlocked",
         .call = [](cloudClient& c) { c.achievements.getUnlocked(); },
         .method = "GET",
         .url = url("achievements_user.json?" + auth()),
         .headers = H::auth,
         .eventName = "achievements",
         .eventType = "getUnlocked",
         .label = "Achievement: "});
    // The id is in the path and the body is the token alone. update posts to the same path, so
    // only its progress parameter sets the two requests apart.
    add({.title = "achievements.unlock",
         .call = [](cloudClient& c) { c.achievements.unlock("a1"); },
         .method = "POST",
         .url = url("achievements/unlock/a1.json"),
         .headers = H::form,
         .body = auth(),
         .eventName = "achievements",
         .eventType = "unlock",
         .label = "Achievement Unlocked: "});
    // The 17-digit value is sent rounded to 14 significant digits and filled up with zeros instead
    // of an exponent: 12345678901234567 becomes 12345678901235 followed by 000.
    add({.title = "achievements.update",
         .call = [](cloudClient& c) { c.achievements.update("a1", 12345678901234567.0); },
         .method = "POST",
         .url = url("achievements/unlock/a1.json"),
         .headers = H::form,
         .body = auth("&progress=12345678901235000"),
         .eventName = "achievements",
         .eventType = "update",
         .label = "Achievement Updated: "});
    add({.title = "analytics.submitEvent",
         .call =
             [](cloudClient& c) {
                 c.analytics.submitEvent(
                     {.event_type = "level", .message = "won it", .name = "lap 3"});
             },
         .method = "POST",
         .url = url("analytic_events.json"),
         .headers = H::form,
         .body = auth("&event_type=level&message=won+it&name=lap+3"),
         .eventName = "analytics",
         .eventType = "submitEvent",
         .label = "Analytics Event Submitted: "});

    // ---- friends, news, chat rooms
    add({.title = "friends.getAll",
         .call = [](cloudClient& c) { c.friends.getAll(); },
         .method = "GET",
         .url = url("friends.json?" + auth()),
         .headers = H::auth,
         .eventName = "friends",
         .eventType = "getAll",
         .label = "Friends: "});
    // The id is sent as friend_id when adding but as user_id when removing, so the two requests
    // cannot share one parameter name.
    add({.title = "friends.add",
         .call = [](cloudClient& c) { c.friends.add("f1"); },
         .method = "POST",
         .url = url("friends.json"),
         .headers = H::form,
         .body = auth("&friend_id=f1"),
         .eventName = "friends",
         .eventType = "add",
         .label = "Friend Added: "});
    add({.title = "friends.remove",
         .call = [](cloudClient& c) { c.friends.remove("f1"); },
         .method = "DELETE",
         .url = url("friends.json?" + auth("&user_id=f1")),
         .headers = H::auth,
         .eventName = "friends",
         .eventType = "remove",
         .label = "Friend Deleted: "});
    // No token is sent, so the keyword opens the query. The networkError text says findUser, not
    // find, and therefore cannot be derived from the event type.
    add({.title = "friends.find sends the keyword alone",
         .call = [](cloudClient& c) { c.friends.find("new york"); },
         .method = "GET",
         .url = url("users/search.json?keyword=new+york"),
         .headers = H::auth,
         .eventName = "friends",
         .eventType = "find",
         .label = "Search Results: ",
         .networkError = "findUser Network Error"});
    add({.title = "news.getAll",
         .call = [](cloudClient& c) { c.news.getAll(); },
         .method = "GET",
         .url = url("news.json?" + auth()),
         .headers = H::auth,
         .eventName = "news",
         .eventType = "getAll",
         .label = "News: "});
    add({.title = "news.getAllUnread",
         .call = [](cloudClient& c) { c.news.getAllUnread(); },
         .method = "GET",
         .url = url("news/unread.json?" + auth()),
         .headers = H::auth,
         .eventName = "news",
         .eventType = "getAllUnread",
         .label = "News (Unread): "});
    add({.title = "news.getDetails",
         .call = [](cloudClient& c) { c.news.getDetails("n1"); },
         .method = "GET",
         .url = url("news/n1.json?" + auth()),
         .headers = H::auth,
         .eventName = "news",
         .eventType = "getDetails",
         .label = "News Article: "});
    // Listeners have to look for the event type "create", not for the method name newRoom;
    // likewise deleteRoom below reports "delete".
    add({.title = "chatRoom new",
         .call = [](cloudClient& c) { c.chatRoom.newRoom("Pit lane"); },
         .method = "POST",
         .url = url("chats.json"),
         .headers = H::form,
         .body = auth("&name=Pit+lane"),
         .eventName = "chat",
         .eventType = "create",
         .label = "Chat Room Created: "});
    add({.title = "chatRoom delete",
         .call = [](cloudClient& c) { c.chatRoom.deleteRoom("c1"); },
         .method = "DELETE",
         .url = url("chats/c1.json?" + auth()),
         .headers = H::auth,
         .eventName = "chat",
         .eventType = "delete",
         .label = "Chat Room Deleted: "});
    // The text holds characters that would break a form body: & becomes %26, = becomes %3D and +
    // becomes %2B. The single line feed is sent as CR LF, %0D%0A, and é as its two UTF-8 bytes,
    // %C3%A9.
    add({.title = "chatRoom.sendMessage",
         .call = [](cloudClient& c) { c.chatRoom.sendMessage("c1", "a&b=c\nd+é"); },
         .method = "POST",
         .url = url("chats/c1/send_message.json"),
         .headers = H::form,
         .body = auth("&content=a%26b%3Dc%0D%0Ad%2B%C3%A9"),
         .eventName = "chat",
         .eventType = "sendMessage",
         .label = "Message Sent: "});
    // Swapped arguments would give the path chats/u1 and the parameter user_id=c1. Both ids are
    // plain text, so the compiler would not notice. removeUser keeps the same order.
    add({.title = "chatRoom.addUser takes the user first",
         .call = [](cloudClient& c) { c.chatRoom.addUser("u1", "c1"); },
         .method = "POST",
         .url = url("chats/c1/add_user.json"),
         .headers = H::form,
         .body = auth("&user_id=u1"),
         .eventName = "chat",
         .eventType = "addUser",
         .label = "User Added to Chat Room: "});
    add({.title = "chatRoom.removeUser",
         .call = [](cloudClient& c) { c.chatRoom.removeUser("u1", "c1"); },
         .method = "DELETE",
         .url = url("chats/c1/remove_user.json?" + auth("&user_id=u1")),
         .headers = H::auth,
         .eventName = "chat",
         .eventType = "removeUser",
         .label = "User Removed from Chat Room: "});
    add({.title = "chatRoom.getAll",
         .call = [](cloudClient& c) { c.chatRoom.getAll(); },
         .method = "GET",
         .url = url("chats.json?" + auth()),
         .headers = H::auth,
         .eventName = "chat",
         .eventType = "getAll",
         .label = "Chat Rooms: "});
    // The last path part is get_recent_chats, not a form of the method name; getUsers below
    // likewise asks for members.
    add({.title = "chatRoom.getHistory",
         .call = [](cloudClient& c) { c.chatRoom.getHistory("c1"); },
         .method = "GET",
         .url = url("chats/c1/get_recent_chats.json?" + auth()),
         .headers = H::auth,
         .eventName = "chat",
         .eventType = "getHistory",
         .label = "Chat Room History: "});
    add({.title = "chatRoom.getUsers",
         .call = [](cloudClient& c) { c.chatRoom.getUsers("c1"); },
         .method = "GET",
         .url = url("chats/c1/members.json?" + auth()),
         .headers = H::auth,
         .eventName = "chat",
         .eventType = "getUsers",
         .label = "Chat Room Members: "});

    // ---- multiplayer
    add({.title = "multiplayer.poll has its own frame",
         .call = [](cloudClient& c) { c.multiplayer.poll("p 1"); },
         .method = "GET",
         .url = url("receive.json?player_id=p+1"),
         .headers = H::none,
         .eventName = "multiplayer",
         .eventType = "poll",
         .label = "Connecting to the Halvane Cloud Server: ",
         .requestLines = false});
    add({.title = "multiplayer.getAllMatches",
         .call = [](cloudClient& c) { c.multiplayer.getAllMatches(); },
         .method = "GET",
         .url = url("matches.json?" + auth()),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "getAllMatches",
         .label = "Get Matches: "});
    // The body is the token alone. A successful answer also replaces the client's current match,
    // so a later match call on the same client may no longer use m1.
    add({.title = "multiplayer.newMatch",
         .call = [](cloudClient& c) { c.multiplayer.newMatch(); },
         .method = "POST",
         .url = url("matches.json"),
         .headers = H::form,
         .body = auth(),
         .eventName = "multiplayer",
         .eventType = "newMatch",
         .label = "Match Created: "});
    // The id comes from the argument, not from the current match. As m2 differs from m1, a mix-up
    // would show in the URL.
    add({.title = "multiplayer.findMatch",
         .call = [](cloudClient& c) { c.multiplayer.findMatch("m2"); },
         .method = "GET",
         .url = url("matches/m2.json?" + auth()),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "findMatch",
         .label = "Get Match Details: "});
    add({.title = "multiplayer.deleteMatch",
         .call = [](cloudClient& c) { c.multiplayer.deleteMatch("m2"); },
         .method = "DELETE",
         .url = url("matches/m2.json?" + auth()),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "deleteMatch",
         .label = "Match Deleted: "});
    // The arguments run user, group, match. The match goes into the path, the other two into the
    // body in the order given.
    add({.title = "multiplayer.addPlayerToGroup",
         .call = [](cloudClient& c) { c.multiplayer.addPlayerToGroup("u1", "g1", "m2"); },
         .method = "POST",
         .url = url("matches/m2/add_player_to_group.json"),
         .headers = H::form,
         .body = auth("&user_id=u1&group_id=g1"),
         .eventName = "multiplayer",
         .eventType = "addPlayerToGroup",
         .label = "Player Added to Match Group: "});

    // ---- match (the current match has the id m1)
    add({.title = "match.resign with an alert",
         .call = [](cloudClient& c) { c.match.resign(c.match, "bye now"); },
         .method = "DELETE",
         .url = url("matches/m1/resign.json?" + auth("&user_alert=bye+now")),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "resignMatch",
         .label = "Match Resigned: "});
    // The id in the path is read from the record passed in, so prepareClient must have filled
    // cloud.match; without an id the call is refused and sends nothing.
    add({.title = "match.start",
         .call = [](cloudClient& c) { c.match.start(c.match); },
         .method = "POST",
         .url = url("matches/m1/start.json"),
         .headers = H::form,
         .body = auth(),
         .eventName = "multiplayer",
         .eventType = "start",
         .label = "Match Started: "});
    add({.title = "match.stop",
         .call = [](cloudClient& c) { c.match.stop(c.match); },
         .method = "POST",
         .url = url("matches/m1/stop.json"),
         .headers = H::form,
         .body = auth(),
         .eventName = "multiplayer",
         .eventType = "stop",
         .label = "Match Stopped: "});
    add({.title = "match.addPlayer",
         .call = [](cloudClient& c) { c.match.addPlayer(c.match, "u1", "join"); },
         .method = "POST",
         .url = url("matches/m1/add_player.json"),
         .headers = H::form,
         .body = auth("&user_id=u1&user_alert=join"),
         .eventName = "multiplayer",
         .eventType = "addPlayer",
         .label = "Player Added to Match: "});
    // An empty record is enough here because the path holds no match id; the other match
    // operations in this table refuse such a record.
    add({.title = "match.addRandomPlayer without a match",
         .call = [](cloudClient& c) { c.match.addRandomPlayer(client::MatchRecord{}); },
         .method = "POST",
         .url = url("matches/random_match_up.json"),
         .headers = H::form,
         .body = auth(),
         .eventName = "multiplayer",
         .eventType = "addRandomPlayer",
         .label = "Random Challenge Sent: "});
    // The current match is passed, but its id m1 is not sent. The call takes the alert before the
    // type, while the body has match_type before user_alert.
    add({.title = "match.addRandomPlayer with an alert and a match type",
         .call = [](cloudClient& c) { c.match.addRandomPlayer(c.match, "hi", "duel"); },
         .method = "POST",
         .url = url("matches/random_match_up.json"),
         .headers = H::form,
         .body = auth("&match_type=duel&user_alert=hi"),
         .eventName = "multiplayer",
         .eventType = "addRandomPlayer",
         .label = "Random Challenge Sent: "});
    // The player is named by player_id here but by user_id in addPlayer, and travels in the URL
    // because this DELETE has no body.
    add({.title = "match.removePlayer",
         .call = [](cloudClient& c) { c.match.removePlayer(c.match, "p1"); },
         .method = "DELETE",
         .url = url("matches/m1/remove_player.json?" + auth("&player_id=p1")),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "removePlayer",
         .label = "Player Removed: "});
    add({.title = "match.acceptChallenge",
         .call = [](cloudClient& c) { c.match.acceptChallenge(c.match, "ok"); },
         .method = "POST",
         .url = url("matches/m1/accept_request.json"),
         .headers = H::form,
         .body = auth("&user_alert=ok"),
         .eventName = "multiplayer",
         .eventType = "acceptChallenge",
         .label = "Challenge Accepted: "});
    // An alert that is not given leaves no trace: the query ends after the token, without an empty
    // user_alert. The next entry shows the parameter added.
    add({.title = "match.declineChallenge without an alert",
         .call = [](cloudClient& c) { c.match.declineChallenge(c.match); },
         .method = "DELETE",
         .url = url("matches/m1/reject_request.json?" + auth()),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "declineChallenge",
         .label = "Challenge Declined: "});
    add({.title = "match.declineChallenge with an alert",
         .call = [](cloudClient& c) { c.match.declineChallenge(c.match, "no"); },
         .method = "DELETE",
         .url = url("matches/m1/reject_request.json?" + auth("&user_alert=no")),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "declineChallenge",
         .label = "Challenge Declined: "});
    add({.title = "match.submitMove without targets",
         .call =
             [](cloudClient& c) {
                 // The record is made anew in each run. submitMove overwrites moveContent with its
                 // Base64 form, so a record shared between runs would start the second one from
                 // "YWJj" instead of "abc".
                 client::MoveRecord move{.moveContent = "abc"};
                 c.match.submitMove(c.match, move);
             },
         .method = "POST",
         .url = url("matches/m1/move.json"),
         .headers = H::form,
         .body = auth("&content=YWJj"),
         .eventName = "multiplayer",
         .eventType = "submitMove",
         .label = "Move Submitted: "});
    add({.title = "match.submitMove with every field",
         .call =
             [](cloudClient& c) {
                 // The bytes FB FF split into the six-bit values 62, 63 and 60, which give +, /
                 // and 8, followed by one = as padding. This is the standard Base64 alphabet,
                 // whose special characters must then be form-encoded: +/8= becomes %2B%2F8%3D.
                 client::MoveRecord move{.targetGroup = "g1",
                                         .targetUser = "u2",
                                         .userAlert = "go",
                                         .moveContent = "\xfb\xff"};
                 c.match.submitMove(c.match, move);
             },
         .method = "POST",
         .url = url("matches/m1/move.json"),
         .headers = H::form,
         .body = auth("&group_id=g1&target_user_id=u2&user_alert=go&content=%2B%2F8%3D"),
         .eventName = "multiplayer",
         .eventType = "submitMove",
         .label = "Move Submitted: "});
    add({.title = "match.getRecentMoves with a count",
         .call = [](cloudClient& c) { c.match.getRecentMoves(c.match, 5); },
         .method = "GET",
         .url = url("matches/m1/get_recent_moves.json?" + auth("&criteria=all&move_count=5")),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "getRecentMoves",
         .label = "Recent Match Moves: "});
    // criteria=all is sent with or without a count, but move_count is missing here altogether, not
    // sent as 0 or empty.
    add({.title = "match.getRecentMoves without a count",
         .call = [](cloudClient& c) { c.match.getRecentMoves(c.match); },
         .method = "GET",
         .url = url("matches/m1/get_recent_moves.json?" + auth("&criteria=all")),
         .headers = H::auth,
         .eventName = "multiplayer",
         .eventType = "getRecentMoves",
         .label = "Recent Match Moves: "});
    // The payload is JSON text inside a form parameter, so its braces, quotes and colon are
    // encoded: {"x":1} becomes %7B%22x%22%3A1%7D.
    add({.title = "match.nudgeUser",
         .call = [](cloudClient& c) { c.match.nudgeUser(c.match, "hey", "{\"x\":1}"); },
         .method = "POST",
         .url = url("matches/m1/nudge.json"),
         .headers = H::form,
         .body = auth("&user_alert=hey&payload=%7B%22x%22%3A1%7D"),
         .eventName = "multiplayer",
         .eventType = "nudgeUser",
         .label = "Send a nudge to a user: "});
    return t;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It is const and shared between tests; state that a run needs belongs in the client or
// inside the call.
const std::vector<OperationCase>& operationTable() {
    static const std::vector<OperationCase> cases = makeTable();
    return cases;
}

// Call this on a new client before the operation under test. None of the steps sends a request, so
// the first one recorded belongs to the operation. init takes the listener for authentication
// events; the other parts are each given it separately.
void prepareClient(client::cloudClient& cloud, const client::CloudListener& listener) {
    cloud.init(ACCESS_KEY, SECRET_KEY, listener);
    // Stores the token without asking the server; auth() expects this same token in its encoded
    // form.
    cloud.login(client::LoginRecord{.type = "session", .authToken = TOKEN});
    cloud.leaderboards.setListener(listener);
    cloud.achievements.setListener(listener);
    cloud.analytics.setListener(listener);
    cloud.chatRoom.setListener(listener);
    cloud.friends.setListener(listener);
    cloud.news.setListener(listener);
    // Match events arrive through this listener too, under the name multiplayer, so none is set on
    // cloud.match.
    cloud.multiplayer.setListener(listener);
    // Without this id the match entries that name m1 in their paths would be refused before
    // sending anything.
    cloud.match.data = platform::Json{{"_id", "m1"}, {"state", "open"}};
}

} // namespace table
