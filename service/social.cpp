// Friends, news with a read mark per user, and chat rooms with members and messages.
#include "service/backend.h"

namespace service {

using detail::refuse;

namespace detail {

// Stores one notification row for userId. The Value parameters are null where a field does not
// apply: the message route below passes nullptr for matchId and alert, and fills chatId and
// payload.
void notify(const Call& call, const std::string& userId, const std::string& kind,
            const std::string& from, const Value& matchId, const Value& chatId, const Value& alert,
            const Value& payload) {
    call.db.run("INSERT INTO notifications (id, user_id, kind, from_user_id, match_id, chat_id, "
                "user_alert, payload, created_at, seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {newId(), userId, kind, from, matchId, chatId, alert, payload,
                 call.backend.nowIso(), nextSeq(call.db)});
}

// Ends the request with 404 when no users row has this id. Callers go on as if the user exists, so
// this relies on refuse() not returning.
void needUser(Db& db, const std::string& id) {
    if (db.count("SELECT COUNT(*) FROM users WHERE id = ?", {id}) == 0)
        refuse(404, "Unknown user: " + id);
}

// Reads a parameter that must name an existing user. A malformed id gets the same 404 text as an
// unknown one, before the database is asked.
std::string userParam(const Call& call, const char* name) {
    std::string id = call.need(name);
    if (!isId(id)) refuse(404, "Unknown user: " + id);
    needUser(call.db, id);
    return id;
}

// Builds the news list newest first; rowid settles items with the same time. The user_id test
// stands in the ON clause, since in WHERE it would drop the items without a read mark, which are
// the unread ones.
Json newsList(Db& db, const std::string& userId, bool unreadOnly) {
    Json list = Json::array();
    for (const Row& r : db.rows("SELECT n.id, n.title, n.text, n.created_at, r.news_id IS NULL "
                                "FROM news n LEFT JOIN news_read r ON r.news_id = n.id AND "
                                "r.user_id = ? ORDER BY n.created_at DESC, n.rowid DESC",
                                {userId})) {
        bool unread = r.integer(4) != 0;
        if (unreadOnly && !unread) continue;
        list.push_back(Json{{"_id", r.text(0)},
                            {"title", r.text(1)},
                            {"text", r.text(2)},
                            {"is_unread", unread},
                            {"created_at", r.text(3)}});
    }
    return list;
}

// Loads a room or ends in 404; *r depends on refuse() not returning. The column order (0 id, 1
// name, 2 owner_id, 3 created_at) is a contract with chatJson() and the routes, which read by
// index.
Row chat(Db& db, const std::string& id) {
    auto r = db.one("SELECT id, name, owner_id, created_at FROM chats WHERE id = ?", {id});
    if (!r) refuse(404, "Unknown chat room: " + id);
    return *r;
}

bool isMember(Db& db, const std::string& chatId, const std::string& userId) {
    return db.count("SELECT COUNT(*) FROM chat_members WHERE chat_id = ? AND user_id = ?",
                    {chatId, userId}) > 0;
}

// The gate for routes open to members: an unknown room gives 404 first, then a room the caller has
// not joined gives 403. Owning the room does not count here, only a chat_members row does.
Row memberChat(const Call& call) {
    Row room = chat(call.db, call.id(0, "chat room"));
    if (!isMember(call.db, room.text(0), call.userId))
        refuse(403, "You are not a member of this chat room");
    return room;
}

// Turns a row in chat()'s column order into JSON. Members are queried at this moment, so a route
// that has just added or removed one can pass the room row it loaded earlier.
Json chatJson(Db& db, const Row& room) {
    Json members = Json::array();
    for (const Row& m : db.rows("SELECT user_id FROM chat_members WHERE chat_id = ? ORDER BY "
                                "rowid",
                                {room.text(0)}))
        members.push_back(m.text(0));
    return Json{{"_id", room.text(0)},
                {"name", room.text(1)},
                {"owner_id", room.text(2)},
                {"members", members},
                {"created_at", room.text(3)}};
}

} // namespace detail

// The handlers take call.userId as the acting user without a check of their own, so a new route
// that reads it needs Access::User too.
void addSocialRoutes(Backend& b) {
    b.add("GET", "friends.json", Access::User, [](Call& call) {
        Json list = Json::array();
        for (const Row& r : call.db.rows("SELECT f.id, f.friend_id, u.username, f.created_at FROM "
                                         "friends f JOIN users u ON u.id = f.friend_id WHERE "
                                         "f.user_id = ? ORDER BY f.rowid",
                                         {call.userId}))
            list.push_back(Json{{"_id", r.text(0)},
                                {"friend_id", r.text(1)},
                                {"username", r.text(2)},
                                {"created_at", r.text(3)}});
        return Reply{200, list};
    });

    // Adds a one-way friendship: one row from the caller to the friend, whose own list stays as it
    // was. An unknown user gives 404, oneself 400, a repeat 409, all before the insert.
    b.add("POST", "friends.json", Access::User, [](Call& call) {
        std::string friendId = detail::userParam(call, "friend_id");
        if (friendId == call.userId) refuse(400, "You cannot befriend yourself");
        if (call.db.count("SELECT COUNT(*) FROM friends WHERE user_id = ? AND friend_id = ?",
                          {call.userId, friendId}) > 0)
            refuse(409, "Already a friend");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run("INSERT INTO friends (id, user_id, friend_id, created_at) VALUES (?, ?, ?, ?)",
                    {id, call.userId, friendId, now});
        Json user = detail::userSummary(call.db, friendId);
        return Reply{200, Json{{"_id", id},
                               {"friend_id", friendId},
                               {"username", user["username"]},
                               {"created_at", now}}};
    });

    b.add("DELETE", "friends.json", Access::User, [](Call& call) {
        std::string friendId = call.need("user_id");
        // run() gives the count of rows changed, so the delete is also the test: a second removal
        // of the same friend changes 0 rows and gets 404.
        if (call.db.run("DELETE FROM friends WHERE user_id = ? AND friend_id = ?",
                        {call.userId, friendId}) == 0)
            refuse(404, "Not a friend: " + friendId);
        return Reply{200, Json{{"removed", true}, {"friend_id", friendId}}};
    });

    b.add("GET", "news.json", Access::User, [](Call& call) {
        return Reply{200, detail::newsList(call.db, call.userId, false)};
    });
    b.add("GET", "news/unread.json", Access::User, [](Call& call) {
        return Reply{200, detail::newsList(call.db, call.userId, true)};
    });
    // A GET that writes: fetching an item marks it read for the caller, and it then drops out of
    // news/unread.json.
    b.add("GET", "news/:.json", Access::User, [](Call& call) {
        std::string id = call.id(0, "news item");
        auto r = call.db.one("SELECT id, title, text, created_at FROM news WHERE id = ?", {id});
        // Must come before the insert, so that an unknown id leaves no read mark.
        if (!r) refuse(404, "Unknown news item: " + id);
        // Reading the same item again meets the existing mark and changes nothing.
        call.db.run("INSERT INTO news_read (user_id, news_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
                    {call.userId, id});
        return Reply{200, Json{{"_id", r->text(0)},
                               {"title", r->text(1)},
                               {"text", r->text(2)},
                               {"is_unread", false},
                               {"created_at", r->text(3)}}};
    });

    b.add("POST", "chats.json", Access::User, [](Call& call) {
        std::string name = call.need("name");
        // size() counts bytes, not characters: 100 two-byte letters make 200 and pass, 101 make
        // 202 and are refused.
        if (name.size() > 200) refuse(400, "name is too long");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run("INSERT INTO chats (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)",
                    {id, name, call.userId, now});
        // The creator needs a member row as well: memberChat() and the room list look at
        // chat_members, not at owner_id.
        call.db.run("INSERT INTO chat_members (chat_id, user_id, created_at) VALUES (?, ?, ?)",
                    {id, call.userId, now});
        return Reply{200, detail::chatJson(call.db, detail::chat(call.db, id))};
    });

    b.add("DELETE", "chats/:.json", Access::User, [](Call& call) {
        // Uses chat(), not memberChat(), so an owner who has left the room can still delete it.
        Row room = detail::chat(call.db, call.id(0, "chat room"));
        if (room.text(2) != call.userId) refuse(403, "Only the owner can delete a chat room");
        call.db.run("DELETE FROM chats WHERE id = ?", {room.text(0)});
        return Reply{200, Json{{"_id", room.text(0)}, {"deleted", true}}};
    });

    b.add("POST", "chats/:/send_message.json", Access::User, [](Call& call) {
        Row room = detail::memberChat(call);
        std::string content = call.need("content");
        if (content.size() > 4000) refuse(400, "content is too long");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run("INSERT INTO chat_messages (id, chat_id, user_id, content, created_at, seq) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {id, room.text(0), call.userId, content, now, detail::nextSeq(call.db)});
        // One notification for each member but the sender: in a room of three, two rows. The whole
        // content goes along as payload.
        for (const Row& m : call.db.rows("SELECT user_id FROM chat_members WHERE chat_id = ? AND "
                                         "user_id != ?",
                                         {room.text(0), call.userId}))
            detail::notify(call, m.text(0), "message", call.userId, nullptr, room.text(0), nullptr,
                           content);
        return Reply{200, Json{{"_id", id},
                               {"chat_id", room.text(0)},
                               {"user_id", call.userId},
                               {"username", call.username},
                               {"content", content},
                               {"created_at", now}}};
    });

    b.add("POST", "chats/:/add_user.json", Access::User, [](Call& call) {
        Row room = detail::memberChat(call);
        std::string userId = detail::userParam(call, "user_id");
        // Adding someone already in the room leaves the old row with its created_at, and still
        // answers 200 with the member list.
        call.db.run("INSERT INTO chat_members (chat_id, user_id, created_at) VALUES (?, ?, ?) "
                    "ON CONFLICT DO NOTHING",
                    {room.text(0), userId, call.backend.nowIso()});
        return Reply{200, detail::chatJson(call.db, room)};
    });

    b.add("DELETE", "chats/:/remove_user.json", Access::User, [](Call& call) {
        Row room = detail::chat(call.db, call.id(0, "chat room"));
        std::string userId = call.need("user_id");
        // Refuses only when the caller is neither the owner nor the one being removed, so a member
        // may leave. Someone outside the room who names their own id passes this test and gets the
        // 404 below.
        if (room.text(2) != call.userId && userId != call.userId)
            refuse(403, "Only the owner can remove other members");
        if (call.db.run("DELETE FROM chat_members WHERE chat_id = ? AND user_id = ?",
                        {room.text(0), userId}) == 0)
            refuse(404, "Not a member of this chat room: " + userId);
        return Reply{200, detail::chatJson(call.db, room)};
    });

    b.add("GET", "chats.json", Access::User, [](Call& call) {
        Json list = Json::array();
        // The select keeps chat()'s column order, because each row goes straight to chatJson().
        for (const Row& r : call.db.rows("SELECT c.id, c.name, c.owner_id, c.created_at FROM chats "
                                         "c JOIN chat_members m ON m.chat_id = c.id WHERE "
                                         "m.user_id = ? ORDER BY c.rowid",
                                         {call.userId}))
            list.push_back(detail::chatJson(call.db, r));
        return Reply{200, list};
    });

    b.add("GET", "chats/:/get_recent_chats.json", Access::User, [](Call& call) {
        Row room = detail::memberChat(call);
        Json list = Json::array();
        // The inner query takes the 50 highest seq values, the outer one puts them back oldest
        // first: of messages 1 to 120 it returns 71 to 120. LIMIT counts rows, so gaps in seq do
        // not shorten the list.
        for (const Row& r : call.db.rows(
                 "SELECT * FROM (SELECT m.id, m.user_id, u.username, m.content, m.created_at, "
                 "m.seq FROM chat_messages m LEFT JOIN users u ON u.id = m.user_id WHERE "
                 "m.chat_id = ? ORDER BY m.seq DESC LIMIT 50) AS recent ORDER BY seq",
                 {room.text(0)}))
            list.push_back(Json{{"_id", r.text(0)},
                                {"chat_id", room.text(0)},
                                {"user_id", r.text(1)},
                                {"username", r.text(2)},
                                {"content", r.text(3)},
                                {"created_at", r.text(4)}});
        return Reply{200, list};
    });

    b.add("GET", "chats/:/members.json", Access::User, [](Call& call) {
        Row room = detail::memberChat(call);
        Json list = Json::array();
        // The inner join omits a member without a users row, whom chatJson() would still list.
        for (const Row& r : call.db.rows("SELECT m.user_id, u.username FROM chat_members m JOIN "
                                         "users u ON u.id = m.user_id WHERE m.chat_id = ? ORDER "
                                         "BY m.rowid",
                                         {room.text(0)}))
            list.push_back(Json{{"_id", r.text(0)}, {"username", r.text(1)}});
        return Reply{200, list};
    });
}

} // namespace service
