// Matches: players with groups and invitation states, moves carried as Base64 text, nudges,
// the random match-up, and the poll that hands each player its queued notices.
#include "service/backend.h"

#include <sodium.h>

namespace service {

using detail::refuse;

namespace detail {

// Callers read the row by position: 0 id, 1 owner, 2 state, 3 match type, 4 creation time. Keep
// that order when changing the SELECT. The dereference at the end relies on refuse not returning.
Row match(Db& db, const std::string& id) {
    auto r = db.one("SELECT id, owner_id, state, match_type, created_at FROM matches WHERE id = ?",
                    {id});
    if (!r) refuse(404, "Unknown match: " + id);
    return *r;
}

// No value means there is no player row at all. A player who declined or resigned keeps a row and
// so still has a status, a difference the routes below depend on.
std::optional<std::string> playerStatus(Db& db, const std::string& matchId,
                                        const std::string& userId) {
    auto r = db.one("SELECT status FROM match_players WHERE match_id = ? AND user_id = ?",
                    {matchId, userId});
    if (!r) return std::nullopt;
    return r->text(0);
}

// Reads the match afresh from the database, so handlers call it after their writes to answer with
// the new state. The LEFT JOIN keeps a player in the list even if no users row matches, and seq
// lists players in the order they were added.
Json matchJson(Db& db, const std::string& id) {
    Row m = match(db, id);
    Json players = Json::array();
    for (const Row& p : db.rows("SELECT p.user_id, u.username, p.group_id, p.status FROM "
                                "match_players p LEFT JOIN users u ON u.id = p.user_id WHERE "
                                "p.match_id = ? ORDER BY p.seq",
                                {id}))
        players.push_back(Json{{"user_id", p.text(0)},
                               {"username", p.text(1)},
                               {"group_id", jsonOrNull(p, 2)},
                               {"status", p.text(3)}});
    return Json{{"_id", m.text(0)},   {"owner_id", m.text(1)},
                {"state", m.text(2)}, {"match_type", jsonOrNull(m, 3)},
                {"players", players}, {"created_at", m.text(4)}};
}

// The caller must take part in the match (invited players may only answer the invitation).
Row playing(const Call& call) {
    // An unknown match is refused with 404 here, before the 403 for a caller who does not take
    // part. Players who declined or resigned fail the status test just as invited ones do.
    Row m = match(call.db, call.id(0, "match"));
    auto status = playerStatus(call.db, m.text(0), call.userId);
    if (!status || (*status != "accepted" && *status != "active"))
        refuse(403, "You are not a player of this match");
    return m;
}

// Goes by the match's owner_id and not by the player row, so an owner who has resigned as a player
// can still start, stop or delete the match.
Row owned(const Call& call) {
    Row m = match(call.db, call.id(0, "match"));
    if (m.text(1) != call.userId) refuse(403, "Only the match's owner can do this");
    return m;
}

// If the player already has a row, only its status changes: the group and the original seq stay,
// and with them the place in the player list.
void addPlayer(Db& db, const std::string& matchId, const std::string& userId,
               const std::string& status) {
    db.run("INSERT INTO match_players (match_id, user_id, status, seq) VALUES (?, ?, ?, ?) "
           "ON CONFLICT (match_id, user_id) DO UPDATE SET status = excluded.status",
           {matchId, userId, status, nextSeq(db)});
}

// The owner gets an accepted player row at once; without it playing() would refuse the owner in
// their own match. Returns the new match's id, with which the callers add players or build the
// answer.
std::string newMatch(const Call& call, const std::string& ownerId, const Value& type) {
    std::string id = newId();
    call.db.run("INSERT INTO matches (id, owner_id, state, match_type, created_at) VALUES "
                "(?, ?, 'created', ?, ?)",
                {id, ownerId, type, call.backend.nowIso()});
    addPlayer(call.db, id, ownerId, "accepted");
    return id;
}

// Reaches the players taking part, except the caller. Those who are invited, declined or resigned
// get nothing, so a status change made just before this call already decides who is told.
void notifyPlayers(const Call& call, const std::string& matchId, const std::string& kind,
                   const Value& alert, const Value& payload) {
    for (const Row& p : call.db.rows("SELECT user_id FROM match_players WHERE match_id = ? AND "
                                     "user_id != ? AND status IN ('accepted', 'active')",
                                     {matchId, call.userId}))
        notify(call, p.text(0), kind, call.userId, matchId, nullptr, alert, payload);
}

// An absent parameter becomes null, which can be bound to a query as it is. The limit counts
// bytes: 4000 pass, 4001 are refused.
Value optValue(const Call& call, const char* name) {
    auto v = call.opt(name);
    if (!v) return nullptr;
    if (v->size() > 4000) refuse(400, std::string(name) + " is too long");
    return *v;
}

// Checks the form without decoding. The length must be a multiple of four, and empty text passes.
bool isBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
        if (c == '=') {
            ++pad;
            // Padding may stand only in the last two places: "QQ==" passes, while "Q=Q=" fails at
            // index 1 because 1 + 2 < 4. "QQ=Q" gets past this test and fails below, as a letter
            // follows padding.
            if (i + 2 < text.size() || pad > 2) return false;
        } else if (!letter || pad > 0)
            return false;
    }
    return true;
}

} // namespace detail

// The handlers share a pattern: find the match and check the caller's right to it, read the
// parameters, write, queue notices, then answer with the match as it now stands. The ':' in a path
// is the match id that call.id(0, "match") reads.
void addMatchRoutes(Backend& b) {
    b.add("GET", "matches.json", Access::User, [](Call& call) {
        Json list = Json::array();
        // A player row of whatever status is enough, so the list also holds matches the caller was
        // invited to, declined or resigned from.
        for (const Row& r : call.db.rows("SELECT m.id FROM matches m JOIN match_players p ON "
                                         "p.match_id = m.id WHERE p.user_id = ? ORDER BY m.rowid",
                                         {call.userId}))
            list.push_back(detail::matchJson(call.db, r.text(0)));
        return Reply{200, list};
    });

    b.add("POST", "matches.json", Access::User, [](Call& call) {
        std::string id = detail::newMatch(call, call.userId, detail::optValue(call, "match_type"));
        return Reply{200, detail::matchJson(call.db, id)};
    });

    b.add("POST", "matches/random_match_up.json", Access::User, [](Call& call) {
        auto others = call.db.rows("SELECT id FROM users WHERE id != ? ORDER BY id", {call.userId});
        // Must come before the draw: with no candidates there is no element to index. Nothing has
        // been written yet at this point.
        if (others.empty()) refuse(404, "No other player to match up with");
        // Gives an index from 0 to size - 1, with equal chances for each candidate.
        std::string opponent =
            others[randombytes_uniform(static_cast<std::uint32_t>(others.size()))].text(0);
        // Read before newMatch, so that an overlong alert is refused before a match is inserted.
        Value alert = detail::optValue(call, "user_alert");
        std::string id = detail::newMatch(call, call.userId, detail::optValue(call, "match_type"));
        detail::addPlayer(call.db, id, opponent, "invited");
        detail::notify(call, opponent, "invitation", call.userId, id, nullptr, alert, nullptr);
        return Reply{200, detail::matchJson(call.db, id)};
    });

    b.add("GET", "matches/:.json", Access::User, [](Call& call) {
        Row m = detail::match(call.db, call.id(0, "match"));
        // Looser than playing(): an invited player may look at the match before answering, and one
        // who declined or resigned may still see it.
        if (!detail::playerStatus(call.db, m.text(0), call.userId))
            refuse(403, "You are not a player of this match");
        return Reply{200, detail::matchJson(call.db, m.text(0))};
    });

    b.add("DELETE", "matches/:.json", Access::User, [](Call& call) {
        Row m = detail::owned(call);
        // Built before the deletion, because matchJson would answer 404 once the match row is
        // gone.
        Json answer = detail::matchJson(call.db, m.text(0));
        // Takes the match's queued notices away too, so a later poll does not hand out an
        // invitation or a move for a match that no longer exists.
        call.db.run("DELETE FROM notifications WHERE match_id = ?", {m.text(0)});
        call.db.run("DELETE FROM matches WHERE id = ?", {m.text(0)});
        answer["deleted"] = true;
        return Reply{200, answer};
    });

    b.add("POST", "matches/:/add_player_to_group.json", Access::User, [](Call& call) {
        // Whoever takes part may set the group of another player, not just their own, and the
        // target's status does not matter.
        Row m = detail::playing(call);
        std::string userId = call.need("user_id");
        std::string group = call.need("group_id");
        if (group.size() > 200) refuse(400, "group_id is too long");
        // The update doubles as the membership check: zero changed rows means that the user has no
        // row in this match.
        if (call.db.run("UPDATE match_players SET group_id = ? WHERE match_id = ? AND user_id = ?",
                        {group, m.text(0), userId}) == 0)
            refuse(404, "Not a player of this match: " + userId);
        return Reply{200, detail::matchJson(call.db, m.text(0))};
    });

    b.add("DELETE", "matches/:/resign.json", Access::User, [](Call& call) {
        Row m = detail::playing(call);
        // The row stays, marked resigned, so the player is still listed. From then on playing()
        // refuses them, and a second resign gets 403.
        call.db.run("UPDATE match_players SET status = 'resigned' WHERE match_id = ? AND "
                    "user_id = ?",
                    {m.text(0), call.userId});
        detail::notifyPlayers(call, m.text(0), "resigned", detail::optValue(call, "user_alert"),
                              nullptr);
        return Reply{200, detail::matchJson(call.db, m.text(0))};
    });

    for (const char* action : {"start", "stop"}) {
        // The state name also serves as the notice kind, so players receive "running" or
        // "stopped", not the action's name. The handler captures it by value because this variable
        // is gone when a request arrives.
        std::string state = std::string(action) == "start" ? "running" : "stopped";
        b.add("POST", std::string("matches/:/") + action + ".json", Access::User,
              [state](Call& call) {
                  Row m = detail::owned(call);
                  // Stopped is final: neither action leads out of it. A match may go from created
                  // straight to stopped, and starting a running one again is accepted and notifies
                  // the players again.
                  if (m.text(2) == "stopped") refuse(409, "The match is over");
                  call.db.run("UPDATE matches SET state = ? WHERE id = ?", {state, m.text(0)});
                  detail::notifyPlayers(call, m.text(0), state, nullptr, nullptr);
                  return Reply{200, detail::matchJson(call.db, m.text(0))};
              });
    }

    b.add("POST", "matches/:/add_player.json", Access::User, [](Call& call) {
        Row m = detail::playing(call);
        std::string userId = call.need("user_id");
        // The form is tested first, so text that is not an id does not reach the query. Both cases
        // give the same 404.
        if (!detail::isId(userId) ||
            call.db.count("SELECT COUNT(*) FROM users WHERE id = ?", {userId}) == 0)
            refuse(404, "Unknown user: " + userId);
        // A row of whatever status blocks the invitation. Someone who declined or resigned can be
        // invited again only after remove_player has deleted their row.
        if (detail::playerStatus(call.db, m.text(0), userId))
            refuse(409, "Already in this match: " + userId);
        detail::addPlayer(call.db, m.text(0), userId, "invited");
        detail::notify(call, userId, "invitation", call.userId, m.text(0), nullptr,
                       detail::optValue(call, "user_alert"), nullptr);
        return Reply{200, detail::matchJson(call.db, m.text(0))};
    });

    b.add("DELETE", "matches/:/remove_player.json", Access::User, [](Call& call) {
        // Uses match() and not playing(), so that an invited player can also take themselves out.
        Row m = detail::match(call.db, call.id(0, "match"));
        std::string playerId = call.need("player_id");
        // The owner may remove others, and other callers just themselves. This runs before the
        // owner test below: a non-owner naming the owner gets 403, the owner naming themselves
        // 400.
        if (m.text(1) != call.userId && playerId != call.userId)
            refuse(403, "Only the match's owner can remove other players");
        if (playerId == m.text(1)) refuse(400, "The owner cannot leave; delete the match instead");
        // Deletes the row, unlike resign, which keeps it with a new status. No notice is sent.
        if (call.db.run("DELETE FROM match_players WHERE match_id = ? AND user_id = ?",
                        {m.text(0), playerId}) == 0)
            refuse(404, "Not a player of this match: " + playerId);
        return Reply{200, detail::matchJson(call.db, m.text(0))};
    });

    for (const char* answer : {"accept_request", "reject_request"}) {
        // One flag picks the HTTP method here and, in the handler, both the new status and the
        // notice kind: accepting is a POST, rejecting a DELETE.
        bool accept = std::string(answer) == "accept_request";
        b.add(accept ? "POST" : "DELETE", std::string("matches/:/") + answer + ".json",
              Access::User, [accept](Call& call) {
                  Row m = detail::match(call.db, call.id(0, "match"));
                  // A missing status also compares unequal to "invited", so an outsider gets the
                  // same 409 as a player who has already answered.
                  if (detail::playerStatus(call.db, m.text(0), call.userId) != "invited")
                      refuse(409, "There is no challenge to answer in this match");
                  call.db.run("UPDATE match_players SET status = ? WHERE match_id = ? AND "
                              "user_id = ?",
                              {accept ? "accepted" : "declined", m.text(0), call.userId});
                  detail::notifyPlayers(call, m.text(0), accept ? "accepted" : "declined",
                                        detail::optValue(call, "user_alert"), nullptr);
                  return Reply{200, detail::matchJson(call.db, m.text(0))};
              });
    }

    b.add("POST", "matches/:/move.json", Access::User, [](Call& call) {
        Row m = detail::playing(call);
        // Only a stopped match refuses moves; one that is created but not yet started takes them.
        if (m.text(2) == "stopped") refuse(409, "The match is over");
        std::string content = call.need("content");
        if (!detail::isBase64(content)) refuse(400, "content must be Base64 text");
        // The optional values are read before the insert, so one that is too long is refused
        // without a move being stored.
        Value group = detail::optValue(call, "group_id");
        Value target = detail::optValue(call, "target_user_id");
        Value alert = detail::optValue(call, "user_alert");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run("INSERT INTO match_moves (id, match_id, user_id, group_id, target_user_id, "
                    "user_alert, content, created_at, seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {id, m.text(0), call.userId, group, target, alert, content, now,
                     detail::nextSeq(call.db)});
        // With a target, that user alone is notified; otherwise the other players taking part are.
        // The group is stored with the move but does not narrow who hears of it. The content
        // travels as the notice's payload, still in Base64.
        if (auto* who = std::get_if<std::string>(&target))
            detail::notify(call, *who, "move", call.userId, m.text(0), nullptr, alert, content);
        else
            detail::notifyPlayers(call, m.text(0), "move", alert, content);
        // Index 0 is the null alternative. optValue returns either null or text, so for another
        // index std::get finds a string.
        return Reply{
            200,
            Json{{"_id", id},
                 {"match_id", m.text(0)},
                 {"user_id", call.userId},
                 {"group_id", group.index() ? Json(std::get<std::string>(group)) : Json(nullptr)},
                 {"target_user_id",
                  target.index() ? Json(std::get<std::string>(target)) : Json(nullptr)},
                 {"content", content},
                 {"created_at", now}}};
    });

    b.add("GET", "matches/:/get_recent_moves.json", Access::User, [](Call& call) {
        Row m = detail::playing(call);
        auto criteria = call.opt("criteria");
        if (criteria && *criteria != "all") refuse(400, "criteria must be all");
        std::int64_t count = 10;
        if (call.opt("move_count")) {
            double n = call.number("move_count");
            // The range tests come first, so a huge number such as 1e300 is refused before the
            // cast, which could not hold it. 2.5 passes the range but turns into 2 in the cast,
            // differs, and is refused.
            if (n < 1 || n > 100 || n != static_cast<double>(static_cast<std::int64_t>(n)))
                refuse(400, "move_count must be a whole number from 1 to 100");
            count = static_cast<std::int64_t>(n);
        }
        Json list = Json::array();
        // Descending seq together with the limit picks the latest moves, newest first. A client
        // that replays them has to go through the list backwards.
        for (const Row& r : call.db.rows("SELECT id, user_id, group_id, target_user_id, "
                                         "user_alert, content, created_at FROM match_moves WHERE "
                                         "match_id = ? ORDER BY seq DESC LIMIT ?",
                                         {m.text(0), count}))
            list.push_back(Json{{"_id", r.text(0)},
                                {"match_id", m.text(0)},
                                {"user_id", r.text(1)},
                                {"group_id", detail::jsonOrNull(r, 2)},
                                {"target_user_id", detail::jsonOrNull(r, 3)},
                                {"user_alert", detail::jsonOrNull(r, 4)},
                                {"content", r.text(5)},
                                {"created_at", r.text(6)}});
        return Reply{200, list};
    });

    b.add("POST", "matches/:/nudge.json", Access::User, [](Call& call) {
        Row m = detail::playing(call);
        Value alert = detail::optValue(call, "user_alert");
        Value payload = detail::optValue(call, "payload");
        Json nudged = Json::array();
        // Has its own query because a nudge also goes to invited players, whom notifyPlayers
        // leaves out. The answer lists who was nudged and is an empty list if there was nobody.
        for (const Row& p : call.db.rows("SELECT user_id FROM match_players WHERE match_id = ? AND "
                                         "user_id != ? AND status IN ('accepted', 'active', "
                                         "'invited')",
                                         {m.text(0), call.userId})) {
            detail::notify(call, p.text(0), "nudge", call.userId, m.text(0), nullptr, alert,
                           payload);
            nudged.push_back(p.text(0));
        }
        return Reply{200, Json{{"match_id", m.text(0)}, {"nudged", nudged}}};
    });

    // The poll carries no headers at all, so it is open; it only reads the player's own queue.
    b.add("GET", "receive.json", Access::Open, [](Call& call) {
        std::string player = call.need("player_id");
        if (!detail::isId(player)) refuse(404, "Unknown player: " + player);
        detail::needUser(call.db, player);
        Json list = Json::array();
        // Picks the notices not yet handed out, oldest first by seq.
        for (const Row& r : call.db.rows("SELECT id, kind, from_user_id, match_id, chat_id, "
                                         "user_alert, payload, created_at FROM notifications "
                                         "WHERE user_id = ? AND delivered = 0 ORDER BY seq",
                                         {player}))
            list.push_back(Json{{"_id", r.text(0)},
                                {"type", r.text(1)},
                                {"from_user_id", detail::jsonOrNull(r, 2)},
                                {"match_id", detail::jsonOrNull(r, 3)},
                                {"chat_id", detail::jsonOrNull(r, 4)},
                                {"user_alert", detail::jsonOrNull(r, 5)},
                                {"payload", detail::jsonOrNull(r, 6)},
                                {"created_at", r.text(7)}});
        // Marks what was just read, so the next poll returns only newer notices. The condition
        // must stay the same as the SELECT's, and the two belong together: a notice queued between
        // them would be marked without having been returned.
        call.db.run("UPDATE notifications SET delivered = 1 WHERE user_id = ? AND delivered = 0",
                    {player});
        return Reply{200, list};
    });
}

} // namespace service
