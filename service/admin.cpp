// Admin calls for tests: reset, state, the request log, fault injection, device approvals,
// the service clock and direct Graph tokens. They need the keys, and are neither logged nor
// hit by faults.
#include "service/backend.h"

#include "service/schema.h"

namespace service {

using detail::refuse;

namespace detail {
// The handlers below hand these two an optional name, so a call that leaves out `name` stays
// distinct from one that sends it empty.
std::string adminIssueGraphToken(Backend& backend, Db& db, const std::string& facebookId,
                                 const std::optional<std::string>& name);
void adminEnsureGraphUser(const Backend& backend, Db& db, const std::string& facebookId,
                          const std::optional<std::string>& name);

// The user an admin call names: `user_id`, or the user of `email`.
std::string adminUser(const Call& call) {
    // An empty user_id counts as absent and the lookup goes on to the e-mail. With both sent,
    // user_id wins and the e-mail is not read.
    if (auto id = call.opt("user_id"); id && !id->empty()) {
        // The id is looked up before it is returned, so callers can write rows for it without
        // checking again that the user exists.
        if (!call.db.one("SELECT id FROM users WHERE id = ?", {*id}))
            refuse(404, "Unknown user: " + *id);
        return *id;
    }
    // With neither parameter given, it is this call that refuses, with a 400 that names `email`.
    const std::string email = call.need("email");
    auto user = call.db.one("SELECT id FROM users WHERE email = ?", {email});
    if (!user) refuse(404, "No user has the e-mail " + email);
    return user->text(0);
}

// Every operator's action on scores and users is kept with its time.
void audit(const Call& call, const std::string& action, const std::string& target,
           const Json& detail) {
    // The row is written through the call's own connection, so it belongs to the same transaction
    // as the change it describes: if the change is rolled back, its audit entry goes too. seq
    // gives the order of entries whose created_at is equal.
    call.db.run("INSERT INTO audit (id, action, target_id, detail, created_at, seq) VALUES "
                "(?, ?, ?, ?, ?, ?)",
                {newId(), action, target, detail.dump(), call.backend.nowIso(), nextSeq(call.db)});
}

// Returns code_hash in column 0 and status in column 1; the approve and decline handlers use
// column 0 as the key of their update. A code that is not known gives 404 and a login already
// decided gives 409, so a decision is not overwritten by a later one. Those handlers are POST
// calls under /admin/, which run alone among the writers, so the status read here still holds when
// they update it.
Row pendingDevice(const Call& call) {
    std::string code = call.need("user_code");
    auto row =
        call.db.one("SELECT code_hash, status FROM device_logins WHERE user_code = ?", {code});
    if (!row) refuse(404, "Unknown user_code: " + code);
    if (row->text(1) != "pending") refuse(409, "The device login is " + row->text(1));
    return *row;
}
} // namespace detail

// Registers the handlers while the Backend is being constructed; they run later, from
// Backend::handle. They take the backend, the connection and the parameters from the Call. Keep
// the "admin/" prefix on new routes: handle goes by the path, not by Access::Admin, when it leaves
// a call out of the log and runs its change in Exclusive mode.
void addAdminRoutes(Backend& b) {
    b.add("POST", "admin/reset", Access::Admin, [](Call& call) {
        // This replaces the database rows in the transaction of this call. The armed fault, the
        // request log and the clock offset live in memory and stay as they were.
        call.backend.resetToSeed(call.db);
        return Reply{200, Json{{"reset", true}}};
    });

    b.add("GET", "admin/state", Access::Admin, [](Call& call) {
        Json users = Json::array();
        for (const Row& r : call.db.rows("SELECT id, username, email, facebook_id, points FROM "
                                         "users ORDER BY rowid"))
            users.push_back(Json{{"_id", r.text(0)},
                                 {"username", r.text(1)},
                                 {"email", detail::jsonOrNull(r, 2)},
                                 {"facebook_id", detail::jsonOrNull(r, 3)},
                                 {"points", r.integer(4)}});
        Json boards = Json::array();
        // The two counts differ by design: `scores` counts the kept rows and `entries` the rows in
        // best_scores. Blocking a user who has 5 scores on a board leaves the first unchanged and
        // takes that user's row out of the second.
        for (const Row& r : call.db.rows(
                 "SELECT l.id, l.name, (SELECT COUNT(*) FROM scores s WHERE s.leaderboard_id = "
                 "l.id), (SELECT COUNT(*) FROM best_scores s WHERE s.leaderboard_id = l.id) FROM "
                 "leaderboards l ORDER BY l.rowid"))
            boards.push_back(Json{{"_id", r.text(0)},
                                  {"name", r.text(1)},
                                  {"scores", r.integer(2)},
                                  {"entries", r.integer(3)}});
        Json counts = Json::object();
        // A table name cannot be a bound parameter, so it is joined into the SQL. It comes from
        // the constant list, not from the request.
        for (const char* table : detail::TABLES)
            counts[table] = call.db.count(std::string("SELECT COUNT(*) FROM ") + table);
        Json devices = Json::array();
        for (const Row& r : call.db.rows("SELECT user_code, status FROM device_logins ORDER BY "
                                         "created_ms"))
            devices.push_back(Json{{"user_code", r.text(0)}, {"status", r.text(1)}});
        // A copy that uses nothing up, unlike takeFault, so a test can ask for the state without
        // spending an armed fault.
        const Fault fault = call.backend.fault();
        return Reply{
            200,
            Json{{"users", users},
                 {"leaderboards", boards},
                 {"counts", counts},
                 {"device_logins", devices},
                 {"feed_posts", counts["feed_posts"]},
                 {"faults",
                  {{"kind", fault.kind}, {"remaining", fault.remaining}, {"path", fault.path}}}}};
    });

    b.add("GET", "admin/requests", Access::Admin, [](Call& call) {
        // Without `count` the reply holds the latest 50 entries. The upper bound of 500 below is
        // also the number of entries the log keeps.
        size_t count = 50;
        if (call.opt("count")) {
            double n = call.number("count");
            // The range is tested before the cast, because converting a negative double to size_t
            // is undefined. A fraction is cut off: 7.9 asks for 7 entries.
            if (n < 0 || n > 500) refuse(400, "count must be from 0 to 500");
            count = static_cast<size_t>(n);
        }
        return Reply{200, call.backend.recentRequests(count)};
    });

    b.add("POST", "admin/faults", Access::Admin, [](Call& call) {
        std::string kind = call.need("kind");
        // Left at its defaults for kind "none", so the setFault call below then clears whatever
        // was armed.
        Fault fault;
        if (kind != "none") {
            if (kind != "delay" && kind != "drop" && kind != "truncate" && kind != "garbage")
                refuse(400, "kind must be delay, drop, truncate, garbage or none");
            // One hit unless the call says otherwise. As with the delay below, the range is tested
            // while the value is still a double, so the cast to int cannot overflow; 2.5 becomes
            // 2.
            double count = call.opt("count") ? call.number("count") : 1;
            if (count < 1 || count > 1000) refuse(400, "count must be from 1 to 1000");
            double delay = call.opt("delay_ms") ? call.number("delay_ms") : 0;
            if (delay < 0 || delay > 60000) refuse(400, "delay_ms must be from 0 to 60000");
            // A delay of zero would have no effect, so this kind gets a second by default. The
            // other kinds keep zero.
            if (kind == "delay" && delay == 0) delay = 1000;
            std::string path = call.opt("path").value_or("");
            // takeFault compares whole paths, which begin with a slash, so "news" is stored as
            // "/news". An empty path stays empty and fits whatever path is not an admin one.
            if (!path.empty() && path[0] != '/') path = "/" + path;
            // Tested after the slash is added, so that "admin/state" is refused just like
            // "/admin/state". takeFault skips these paths, and a fault armed for one would stay
            // armed without being used.
            if (path.starts_with("/admin/")) refuse(400, "admin calls take no faults");
            fault = Fault{kind, static_cast<int>(count), static_cast<int>(delay), path};
        }
        // There is one fault at a time: this replaces an earlier one together with its remaining
        // count.
        call.backend.setFault(fault);
        return Reply{200, Json{{"kind", fault.kind},
                               {"remaining", fault.remaining},
                               {"delay_ms", fault.delayMs},
                               {"path", fault.path}}};
    });

    b.add("POST", "admin/friends", Access::Admin, [](Call& call) {
        const std::string userId = detail::adminUser(call);
        const std::string friendId = call.need("friend_id");
        if (friendId == userId) refuse(400, "A user cannot be their own friend");
        auto other = call.db.one("SELECT username FROM users WHERE id = ?", {friendId});
        if (!other) refuse(404, "Unknown user: " + friendId);
        // The check and the insert concern one direction, from user to friend. The opposite row is
        // neither looked for nor made; it takes a second call with the two users exchanged.
        if (call.db.count("SELECT COUNT(*) FROM friends WHERE user_id = ? AND friend_id = ?",
                          {userId, friendId}) > 0)
            refuse(409, "Already friends");
        const std::string id = detail::newId(), now = call.backend.nowIso();
        call.db.run("INSERT INTO friends (id, user_id, friend_id, created_at) VALUES (?, ?, ?, ?)",
                    {id, userId, friendId, now});
        return Reply{200, Json{{"_id", id},
                               {"user_id", userId},
                               {"friend_id", friendId},
                               {"username", other->text(0)},
                               {"created_at", now}}};
    });

    // N new players, each the named user's friend, in one call: a benchmark or a test sets up
    // a sign-in with thousands of friends in seconds.
    b.add("POST", "admin/friends/seed", Access::Admin, [](Call& call) {
        const std::string userId = detail::adminUser(call);
        const double count = call.number("count");
        // The range tests come first so that the cast in the last one is defined. That last test
        // finds fractions: 2.5 becomes 2, which differs from 2.5, and is refused.
        if (count < 1 || count > 20000 || count != double(std::int64_t(count)))
            refuse(400, "count must be a whole number from 1 to 20000");
        const std::string prefix = call.opt("username_prefix").value_or("Driver");
        if (prefix.empty() || prefix.size() > 40)
            refuse(400, "username_prefix must be 1 to 40 "
                        "characters");
        const std::string now = call.backend.nowIso();
        // Numbering goes on from the friends the user already has, so a second call with the same
        // prefix does not start again at 1. With 3 friends and a count of 2, first is 4 and the
        // new players are "Driver 4" and "Driver 5".
        const std::int64_t first =
            call.db.count("SELECT COUNT(*) FROM friends WHERE user_id = ?", {userId}) + 1;
        // The whole loop runs in the one transaction of the call, so a failure halfway leaves none
        // of the players behind.
        for (std::int64_t i = 0; i < std::int64_t(count); ++i) {
            const std::string id = detail::newId();
            const std::string n = std::to_string(first + i);
            // The user row goes in before the friends row that names it. The number also serves as
            // the points, so the players of one call have different points: 4 and 5 in the example
            // above. They get no e-mail and no password hash.
            call.db.run("INSERT INTO users (id, username, first_name, last_name, points, "
                        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {id, prefix + " " + n, prefix, n, first + i, now, now});
            call.db.run("INSERT INTO friends (id, user_id, friend_id, created_at) VALUES "
                        "(?, ?, ?, ?)",
                        {detail::newId(), userId, id, now});
        }
        // The friends are counted again after the inserts, which this transaction already sees: 3
        // before and 2 added give 5.
        return Reply{200, Json{{"user_id", userId},
                               {"added", std::int64_t(count)},
                               {"friends", call.db.count("SELECT COUNT(*) FROM friends WHERE "
                                                         "user_id = ?",
                                                         {userId})}}};
    });

    b.add("POST", "admin/news", Access::Admin, [](Call& call) {
        const std::string title = call.need("title");
        const std::string text = call.opt("text").value_or("");
        // std::string::size counts bytes, so text outside ASCII reaches these limits with fewer
        // characters. The title must not be empty, while the text may be.
        if (title.size() > 200 || text.size() > 4000) refuse(400, "The news item is too long");
        const std::string id = detail::newId(), now = call.backend.nowIso();
        call.db.run("INSERT INTO news (id, title, text, created_at) VALUES (?, ?, ?, ?)",
                    {id, title, text, now});
        return Reply{200, Json{{"_id", id}, {"title", title}, {"text", text}, {"created_at", now}}};
    });

    b.add("POST", "admin/device/approve", Access::Admin, [](Call& call) {
        Row device = detail::pendingDevice(call);
        // Without facebook_id the login goes to the seed's facebookUser, the same id that
        // resetToSeed puts into graph_users. If the seed has none, the id is an empty string.
        std::string facebookId = call.opt("facebook_id")
                                     .value_or(call.backend.seed()
                                                   .value("facebookUser", Json::object())
                                                   .value("id", std::string()));
        detail::adminEnsureGraphUser(call.backend, call.db, facebookId, call.opt("name"));
        call.db.run("UPDATE device_logins SET status = 'approved', facebook_id = ? WHERE "
                    "code_hash = ?",
                    {facebookId, device.text(0)});
        // The code can be read again without a refusal here, since pendingDevice has already
        // required it.
        return Reply{200, Json{{"user_code", call.need("user_code")},
                               {"status", "approved"},
                               {"facebook_id", facebookId}}};
    });

    b.add("POST", "admin/device/decline", Access::Admin, [](Call& call) {
        Row device = detail::pendingDevice(call);
        // The decline changes the status alone and leaves facebook_id as it is.
        call.db.run("UPDATE device_logins SET status = 'declined' WHERE code_hash = ?",
                    {device.text(0)});
        return Reply{200, Json{{"user_code", call.need("user_code")}, {"status", "declined"}}};
    });

    b.add("POST", "admin/scores/remove", Access::Admin, [](Call& call) {
        const std::string id = call.need("score_id");
        // Read before the delete, because the reply, the audit entry and the rebuild need the
        // values of a row that will be gone by then.
        auto score = call.db.one("SELECT leaderboard_id, user_id, value, created_at FROM scores "
                                 "WHERE id = ?",
                                 {id});
        if (!score) refuse(404, "Unknown score: " + id);
        const std::string board = score->text(0), user = score->text(1);
        call.db.run("DELETE FROM scores WHERE id = ?", {id});
        // The best score has to be worked out again only when it came from the removed row; an
        // older or lower score can go without touching the board. The delete comes first so that
        // the rebuild no longer finds the row. A blocked user has no rows in best_scores, so
        // removing one of their scores does not put them back on the board.
        if (call.db.count("SELECT COUNT(*) FROM best_scores WHERE score_id = ?", {id}) > 0)
            detail::rebuildBest(call.db, board, user);
        Json removed{{"_id", id},
                     {"leaderboard_id", board},
                     {"user_id", user},
                     {"value", score->real(2)},
                     {"created_at", score->text(3)}};
        // Copied before "removed" is added, so the audit entry holds the score as it was and the
        // reason, and the reply holds the score and the flag but not the reason.
        Json entry = removed;
        entry["reason"] = call.opt("reason").value_or("");
        detail::audit(call, "remove_score", id, entry);
        removed["removed"] = true;
        return Reply{200, removed};
    });

    // A blocked user's scores leave every board (they are kept, and come back on unblocking)
    // and new ones are refused.
    for (const bool block : {true, false}) {
        b.add(
            "POST", block ? "admin/users/block" : "admin/users/unblock", Access::Admin,
            [block](Call& call) {
                // `block` is captured by value, as the loop variable no longer exists when a
                // request arrives. The two routes share this body and differ in that value.
                const std::string user = detail::adminUser(call);
                const bool blocked = call.db.count("SELECT COUNT(*) FROM users WHERE id = ? "
                                                   "AND blocked_at IS NOT NULL",
                                                   {user}) > 0;
                // Asking for the state the user is already in is a conflict, not a silent success.
                // A repeated block therefore keeps the time of the first one and adds no audit
                // entry.
                if (blocked == block)
                    refuse(409,
                           std::string("The user is ") + (block ? "" : "not ") + "blocked already");
                const std::string now = call.backend.nowIso();
                // A time in blocked_at means blocked and NULL means not blocked; the session
                // lookup in Backend::_attempt reads the same column.
                call.db.run("UPDATE users SET blocked_at = ? WHERE id = ?",
                            {block ? Value(now) : Value(nullptr), user});
                if (block)
                    call.db.run("DELETE FROM best_scores WHERE user_id = ?", {user});
                else
                    for (const Row& board : call.db.rows("SELECT DISTINCT leaderboard_id FROM "
                                                         "scores WHERE user_id = ?",
                                                         {user}))
                        detail::rebuildBest(call.db, board.text(0), user);
                detail::audit(call, block ? "block_user" : "unblock_user", user,
                              Json{{"user_id", user}, {"reason", call.opt("reason").value_or("")}});
                return Reply{200, Json{{"user_id", user},
                                       {"blocked", block},
                                       {"blocked_at", block ? Json(now) : Json(nullptr)}}};
            });
    }

    b.add("GET", "admin/audit", Access::Admin, [](Call& call) {
        Json list = Json::array();
        // Sorted by seq rather than by time, so entries made within the same millisecond keep
        // their order. The detail was stored as JSON text and is parsed again, so the reply nests
        // it as an object and not as a quoted string.
        for (const Row& r : call.db.rows("SELECT id, action, target_id, detail, created_at FROM "
                                         "audit ORDER BY seq"))
            list.push_back(Json{{"_id", r.text(0)},
                                {"action", r.text(1)},
                                {"target_id", r.text(2)},
                                {"detail", detail::parseJson(r.text(3))},
                                {"created_at", r.text(4)}});
        return Reply{200, list};
    });

    b.add("POST", "admin/clock", Access::Admin, [](Call& call) {
        double ms = call.number("advance_ms");
        // A negative step is refused, so this call cannot move the service's time back. The upper
        // bound keeps the cast to a 64-bit integer in range.
        if (ms < 0 || ms > 1e12) refuse(400, "advance_ms must be a positive number");
        call.backend.advanceClock(static_cast<std::int64_t>(ms));
        return Reply{200, Json{{"now_ms", call.backend.nowMs()}}};
    });

    b.add("POST", "admin/graph/token", Access::Admin, [](Call& call) {
        std::string facebookId = call.need("facebook_id");
        // The name is passed on as an optional, so leaving it out is not the same as sending an
        // empty one.
        std::string token =
            detail::adminIssueGraphToken(call.backend, call.db, facebookId, call.opt("name"));
        return Reply{200, Json{{"access_token", token}, {"facebook_id", facebookId}}};
    });
}

} // namespace service
