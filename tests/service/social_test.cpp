// Friends, user search, news with a read mark per user, and chat rooms over HTTPS.
#include "service_fixture.h"

namespace servicetest {
namespace {

using SocialTest = ServiceTest;

// Friendship is one-sided here: adding pal changes my list and leaves pal's empty. Removing works
// once, and the second attempt finds nothing.
TEST_F(SocialTest, FriendsAddListAndRemove) {
    auto [me, myId] = signUp("me");
    auto [pal, palId] = signUp("pal");
    auto added = post("friends.json", {{"auth_token", me}, {"friend_id", palId}});
    EXPECT_EQ(added.body["friend_id"], palId) << added.text;
    // Adding the same friend twice is refused, and so is adding oneself below. The list must
    // therefore still hold a single entry.
    EXPECT_TRUE(post("friends.json", {{"auth_token", me}, {"friend_id", palId}}).refused());
    EXPECT_TRUE(post("friends.json", {{"auth_token", me}, {"friend_id", myId}}).refused());
    EXPECT_EQ(post("friends.json", {{"auth_token", me}, {"friend_id", "0123456789abcdef01234567"}})
                  .status,
              404);

    auto list = get("friends.json", {{"auth_token", me}});
    ASSERT_EQ(list.body.size(), 1u);
    EXPECT_EQ(list.body[0]["friend_id"], palId);
    EXPECT_EQ(list.body[0]["username"], "pal");
    EXPECT_TRUE(get("friends.json", {{"auth_token", pal}}).body.empty());

    // Removal names the friend in user_id, whereas adding uses friend_id.
    EXPECT_EQ(del("friends.json", {{"auth_token", me}, {"user_id", palId}}).body["removed"], true);
    EXPECT_TRUE(get("friends.json", {{"auth_token", me}}).body.empty());
    EXPECT_EQ(del("friends.json", {{"auth_token", me}, {"user_id", palId}}).status, 404);
}

TEST_F(SocialTest, SearchTakesAKeywordWithSpacesAndNoToken) {
    // Registered directly and not through signUp, because the name contains spaces and no session
    // is needed for the search.
    post("users.json",
         {{"username", "New York Racer"}, {"email", "ny@example.test"}, {"password", "p"}});
    post("users.json", {{"username", "Boston"}, {"email", "b@example.test"}, {"password", "p"}});
    // The text is already encoded, so the + stands for a space. The lower-case keyword finds "New
    // York Racer", so case does not matter, and no auth_token is sent.
    auto found = call(*cli, "GET", "users/search.json", "keyword=new+york");
    ASSERT_EQ(found.body.size(), 1u) << found.text;
    EXPECT_EQ(found.body[0]["username"], "New York Racer");
    // LIKE wildcards in the keyword are plain characters.
    EXPECT_TRUE(call(*cli, "GET", "users/search.json", "keyword=%25").body.empty());
    // A search without a keyword is refused; it does not list all the users.
    EXPECT_TRUE(get("users/search.json").refused());
}

// Reading is tracked per user: one reader opens an item, and the other's unread count must not
// change.
TEST_F(SocialTest, NewsIsUnreadPerUserUntilRead) {
    auto [a, aId] = signUp("reader");
    auto [b, bId] = signUp("skipper");
    auto all = get("news.json", {{"auth_token", a}});
    // Nothing in this test creates news, so the service must hold three items after the reset. A
    // change to that number has to be made here too.
    ASSERT_EQ(all.body.size(), 3u) << all.text;
    for (const Json& item : all.body) {
        EXPECT_EQ(item["is_unread"], true);
        EXPECT_FALSE(item["title"].get<std::string>().empty());
        EXPECT_TRUE(item["text"].is_string());
    }
    std::string id = all.body[0]["_id"];
    // Fetching a single item marks it as read for this user. Listing does not: of the three items
    // listed above, two are still unread after this request.
    auto one = get("news/" + id + ".json", {{"auth_token", a}});
    EXPECT_EQ(one.body["_id"], id);
    EXPECT_EQ(get("news/unread.json", {{"auth_token", a}}).body.size(), 2u);
    EXPECT_EQ(get("news/unread.json", {{"auth_token", b}}).body.size(), 3u);
    auto again = get("news.json", {{"auth_token", a}});
    // Relies on a stable order: the first item is the one that was opened above.
    EXPECT_EQ(again.body[0]["is_unread"], false);
    EXPECT_EQ(again.body[1]["is_unread"], true);
    EXPECT_EQ(get("news/0123456789abcdef01234567.json", {{"auth_token", a}}).status, 404);
}

// Walks through the rights in a room: members write, outsiders may not, and only the owner
// succeeds in removing a member or the room.
TEST_F(SocialTest, ChatRoomsMembersMessagesAndRights) {
    auto [owner, ownerId] = signUp("host");
    auto [guest, guestId] = signUp("guest");
    auto [outsider, outsiderId] = signUp("outsider");
    auto room = post("chats.json", {{"auth_token", owner}, {"name", "Pit lane"}});
    ASSERT_TRUE(isHexId(room.body["_id"])) << room.text;
    std::string base = "chats/" + room.body["_id"].get<std::string>();

    EXPECT_EQ(post(base + "/add_user.json", {{"auth_token", owner}, {"user_id", guestId}}).status,
              200);
    // The content would break a form body if it were sent raw: the & would end the field early.
    // Getting it back unchanged shows that both sides agree on the escaping.
    auto sent =
        post(base + "/send_message.json", {{"auth_token", guest}, {"content", "a=b&c\nnext line"}});
    EXPECT_EQ(sent.body["content"], "a=b&c\nnext line") << sent.text;
    EXPECT_EQ(
        post(base + "/send_message.json", {{"auth_token", outsider}, {"content", "hi"}}).status,
        403);

    auto history = get(base + "/get_recent_chats.json", {{"auth_token", owner}});
    // One entry only: the outsider's refused message was not stored.
    ASSERT_EQ(history.body.size(), 1u);
    EXPECT_EQ(history.body[0]["username"], "guest");
    auto members = get(base + "/members.json", {{"auth_token", owner}});
    // The owner counts as a member along with the guest.
    EXPECT_EQ(members.body.size(), 2u);
    EXPECT_EQ(get("chats.json", {{"auth_token", guest}}).body.size(), 1u);
    EXPECT_TRUE(get("chats.json", {{"auth_token", outsider}}).body.empty());

    EXPECT_EQ(del(base + "/remove_user.json", {{"auth_token", guest}, {"user_id", ownerId}}).status,
              403);
    EXPECT_EQ(del(base + "/remove_user.json", {{"auth_token", owner}, {"user_id", guestId}}).status,
              200);
    // The guest is no longer a member at this point. The refusal must leave the room in place for
    // the owner to delete on the next line.
    EXPECT_EQ(del(base + ".json", {{"auth_token", guest}}).status, 403);
    EXPECT_EQ(del(base + ".json", {{"auth_token", owner}}).status, 200);
    // Once the room is gone the answer is 404 even for its former owner.
    EXPECT_EQ(get(base + "/members.json", {{"auth_token", owner}}).status, 404);
}

} // namespace
} // namespace servicetest
