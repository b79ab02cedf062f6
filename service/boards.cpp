// Leaderboards (one best entry per user, ranked through the best_scores index), achievements
// with progress and points, and analytics events.
#include "service/backend.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace service {

using detail::refuse;

namespace detail {

// Every whole number up to here is exact in the stored real (2^53 is about 9e15), and no
// game's score comes near it.
constexpr double MAX_SCORE = 1e15;

// Submissions per user and board, in a window of a minute, that raise no best.
constexpr std::int64_t SCORE_WINDOW_MS = 60000;

Row board(Db& db, const std::string& id) {
    auto r = db.one("SELECT id, name, sort_order, created_at, max_value FROM leaderboards "
                    "WHERE id = ?",
                    {id});
    if (!r) refuse(404, "Unknown leaderboard: " + id);
    return *r;
}

// achievementJson() and progressJson() read by index, so a query that feeds them must select id,
// name, description, points, created_at in this order. The list routes below repeat that order in
// their own SQL.
Row achievement(Db& db, const std::string& id) {
    auto r = db.one("SELECT id, name, description, points, created_at FROM achievements "
                    "WHERE id = ?",
                    {id});
    if (!r) refuse(404, "Unknown achievement: " + id);
    return *r;
}

Json achievementJson(const Row& r) {
    return Json{{"_id", r.text(0)},
                {"name", r.text(1)},
                {"description", r.text(2)},
                {"points", r.integer(3)},
                {"created_at", r.text(4)}};
}

// Looks up the user's record for the achievement row `a`. Without one the answer still has every
// field: an empty "_id", progress 0, unlocked false and a null unlocked_at. Unlocked follows from
// unlocked_at alone, so a record with progress 40 and no time reports false.
Json progressJson(Db& db, const std::string& userId, const Row& a) {
    auto p = db.one("SELECT id, progress, unlocked_at FROM user_achievements WHERE user_id = ? "
                    "AND achievement_id = ?",
                    {userId, a.text(0)});
    return Json{{"_id", p ? p->text(0) : std::string()},
                {"achievement_id", a.text(0)},
                {"name", a.text(1)},
                {"description", a.text(2)},
                {"points", a.integer(3)},
                {"progress", p ? p->real(1) : 0.0},
                {"unlocked", p && !p->isNull(2)},
                {"unlocked_at", p ? jsonOrNull(*p, 2) : Json(nullptr)}};
}

void rebuildBest(Db& db, const std::string& boardId, const std::string& userId) {
    db.run("DELETE FROM best_scores WHERE leaderboard_id = ? AND user_id = ?", {boardId, userId});
    auto board = db.one("SELECT sort_order FROM leaderboards WHERE id = ?", {boardId});
    if (!board) return;
    const bool ascending = board->text(0) == "asc";
    // Ties go to whoever reached the value first, as when the scores came in.
    auto best = db.one(std::string("SELECT id, value, created_at, seq FROM scores WHERE "
                                   "leaderboard_id = ? AND user_id = ? ORDER BY value ") +
                           (ascending ? "ASC" : "DESC") + ", seq ASC LIMIT 1",
                       {boardId, userId});
    if (!best) return;
    db.run("INSERT INTO best_scores (leaderboard_id, user_id, score_id, value, created_at, seq) "
           "VALUES (?, ?, ?, ?, ?, ?)",
           {boardId, userId, best->text(0), best->real(1), best->text(2), best->integer(3)});
}

// A score's value: a decimal number (400 otherwise), finite and within the board's maximum
// (422 otherwise: a value no driver reaches).
double scoreValue(const Call& call, const Row& board) {
    const std::string text = call.need("value");
    if (!isDecimalNumber(text)) refuse(400, "Parameter value must be a number");
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) refuse(422, "Parameter value must be a finite number");
    if (std::abs(value) > MAX_SCORE) refuse(400, "Parameter value must lie between -1e15 and 1e15");
    if (!board.isNull(4) && value > board.real(4)) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%.15g", board.real(4));
        refuse(422, "The value lies beyond the board's maximum of " + std::string(limit));
    }
    return value;
}

// Counts a submission that raises no best against the user's window on the board; a refusal
// names when the window ends (as seconds for Retry-After), else nullopt. One statement reads
// and counts, on the window's latest row, so submissions at once are each counted; a refused
// one is rolled back, uncounted.
std::optional<std::int64_t> overRate(const Call& call, const std::string& boardId) {
    const std::int64_t now = call.backend.nowMs();
    const std::int64_t limit = call.backend.config().scoresPerMinute;
    auto window = call.db.one(
        "INSERT INTO score_windows (leaderboard_id, user_id, start_ms, submissions) "
        "VALUES (?1, ?2, ?3, 1) ON CONFLICT (leaderboard_id, user_id) DO UPDATE SET "
        "start_ms = CASE WHEN ?3 - score_windows.start_ms >= ?4 OR ?3 < score_windows.start_ms "
        "THEN ?3 ELSE score_windows.start_ms END, "
        "submissions = CASE WHEN ?3 - score_windows.start_ms >= ?4 OR "
        "?3 < score_windows.start_ms THEN 1 ELSE score_windows.submissions + 1 END "
        "RETURNING start_ms, submissions",
        {boardId, call.userId, now, SCORE_WINDOW_MS});
    if (!window || window->integer(1) <= limit) return std::nullopt;
    const std::int64_t leftMs = window->integer(0) + SCORE_WINDOW_MS - now;
    return std::max<std::int64_t>(1, (leftMs + 999) / 1000);
}

} // namespace detail

void addBoardRoutes(Backend& b) {
    b.add("GET", "leaderboards.json", Access::User, [](Call& call) {
        Json list = Json::array();
        for (const Row& r : call.db.rows("SELECT id, name, sort_order, created_at FROM "
                                         "leaderboards ORDER BY rowid"))
            list.push_back(Json{{"_id", r.text(0)},
                                {"name", r.text(1)},
                                {"order", r.text(2)},
                                {"created_at", r.text(3)}});
        return Reply{200, list};
    });

    b.add(
        "GET", "leaderboards/:/scores.json", Access::User,
        [](Call& call) {
            auto entry = [](const std::string& boardId, const Row& r, size_t at, int rank) {
                return Json{{"_id", r.text(at)},           {"leaderboard_id", boardId},
                            {"user_id", r.text(at + 1)},   {"username", r.text(at + 2)},
                            {"value", r.real(at + 3)},     {"rank", rank},
                            {"created_at", r.text(at + 4)}};
            };
            Json list = Json::array();
            int rank = 0;
            if (!call.asked.empty()) {
                // The board (column 0) beside each of its entries, or alone with none.
                const std::vector<Row> found = call.db.answer(call.asked.front());
                if (found.empty()) refuse(404, "Unknown leaderboard: " + call.args.front());
                for (const Row& r : found)
                    if (!r.isNull(1)) list.push_back(entry(r.text(0), r, 1, ++rank));
                return Reply{200, list};
            }
            Row board = detail::board(call.db, call.id(0, "leaderboard"));
            bool ascending = board.text(2) == "asc";
            // Ties go to whoever reached the value first.
            std::string sql = std::string("SELECT b.score_id, b.user_id, u.username, b.value, "
                                          "b.created_at FROM best_scores b JOIN users u ON u.id "
                                          "= b.user_id WHERE b.leaderboard_id = ? ORDER BY "
                                          "b.value ") +
                              (ascending ? "ASC" : "DESC") + ", b.seq ASC LIMIT 100";
            for (const Row& r : call.db.rows(sql, {board.text(0)}))
                list.push_back(entry(board.text(0), r, 0, ++rank));
            return Reply{200, list};
        },
        Db::Mode::Write,
        // The board and its ranking in one statement, whichever its order: each order's
        // branch reads the index alone where the board has that order.
        [](Call& call) {
            if (call.args.empty() || !detail::isId(call.args.front())) return;
            const std::string best = "SELECT b.score_id, b.user_id, u.username, b.value, "
                                     "b.created_at, b.seq FROM best_scores b JOIN users u ON "
                                     "u.id = b.user_id WHERE b.leaderboard_id = l.id AND ";
            call.asked.push_back(call.db.ask(
                "SELECT l.id, s.score_id, s.user_id, s.username, s.value, s.created_at FROM "
                "leaderboards l LEFT JOIN LATERAL ((" +
                    best +
                    "l.sort_order = 'asc' ORDER BY b.value ASC, b.seq ASC LIMIT 100) "
                    "UNION ALL (" +
                    best +
                    "l.sort_order <> 'asc' ORDER BY b.value DESC, b.seq ASC LIMIT 100)) "
                    "s ON TRUE WHERE l.id = ? ORDER BY CASE WHEN l.sort_order = 'asc' "
                    "THEN s.value ELSE -s.value END, s.seq",
                {call.args.front()}));
        });

    b.add(
        "POST", "leaderboards/:/scores.json", Access::User,
        [](Call& call) {
            // The board with the user's best on it (column 5, NULL: none yet) and, where the
            // store takes one in a statement, the score's sequence number (column 6).
            const std::string boardId = call.id(0, "leaderboard");
            const std::string sequence = call.db.sequenceSql();
            std::optional<Row> found;
            if (!call.asked.empty()) {
                std::vector<Row> rows = call.db.answer(call.asked.front());
                if (!rows.empty()) found = std::move(rows.front());
            } else {
                found = call.db.one(
                    "SELECT id, name, sort_order, created_at, max_value, (SELECT value FROM "
                    "best_scores WHERE leaderboard_id = l.id AND user_id = ?)" +
                        (sequence.empty() ? std::string() : ", " + sequence) +
                        " FROM leaderboards l WHERE id = ?",
                    {call.userId, boardId});
            }
            if (!found) refuse(404, "Unknown leaderboard: " + boardId);
            const Row& board = *found;
            double value = detail::scoreValue(call, board);
            // An operator's block runs alone among the writers: it came before this request, which
            // then reads it, or comes after, and takes this score off the board with the others.
            if (call.blocked) refuse(403, "This user may not submit scores");
            bool ascending = board.text(2) == "asc";
            // A rise of the user's best is never refused: it is the record the driver set.
            const double old = board.real(5);
            const bool raises = board.isNull(5) || (ascending ? value < old : value > old);
            if (!raises) {
                if (auto retry = detail::overRate(call, board.text(0))) {
                    Reply refused =
                        detail::refusal(429, "Too many scores that raise no best: try again in " +
                                                 std::to_string(*retry) + " s");
                    refused.headers.emplace_back("Retry-After", std::to_string(*retry));
                    return refused;
                }
            }
            std::string id = detail::newId();
            std::string now = call.backend.nowIso();
            const std::int64_t seq = sequence.empty() ? detail::nextSeq(call.db) : board.integer(6);
            call.db.runLater("INSERT INTO scores (id, leaderboard_id, user_id, value, created_at, "
                             "seq) VALUES (?, ?, ?, ?, ?, ?)",
                             {id, board.text(0), call.userId, value, now, seq});
            const std::string upsert =
                std::string("INSERT INTO best_scores (leaderboard_id, user_id, score_id, value, "
                            "created_at, seq) VALUES (?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT (leaderboard_id, user_id) DO UPDATE SET "
                            "score_id = excluded.score_id, value = excluded.value, "
                            "created_at = excluded.created_at, seq = excluded.seq WHERE ") +
                (ascending ? "excluded.value < best_scores.value"
                           : "excluded.value > best_scores.value") +
                " RETURNING value";
            const std::string kept = "SELECT value FROM best_scores WHERE leaderboard_id = ? AND "
                                     "user_id = ?";
            Reply reply{200, Json{{"_id", id},
                                  {"leaderboard_id", board.text(0)},
                                  {"user_id", call.userId},
                                  {"username", call.username},
                                  {"value", value},
                                  {"best", value},
                                  {"created_at", now}}};
            if (!call.asked.empty()) {
                // The upsert and the best after it travel with the commit: one round trip.
                const Db::Ticket set =
                    call.db.ask(upsert, {board.text(0), call.userId, id, value, now, seq});
                const Db::Ticket after = call.db.ask(kept, {board.text(0), call.userId});
                reply.complete = [&db = call.db, set, after](Reply& done) {
                    std::vector<Row> best = db.answer(set);
                    if (best.empty()) best = db.answer(after);
                    if (!best.empty()) done.body["best"] = best.front().real(0);
                };
                return reply;
            }
            // The best that the upsert set, else the one it kept.
            auto best = call.db.one(upsert, {board.text(0), call.userId, id, value, now, seq});
            if (!best) best = call.db.one(kept, {board.text(0), call.userId});
            if (best) reply.body["best"] = best->real(0);
            return reply;
        },
        // The best row is changed by one upsert whose condition reads the row's latest value,
        // the window by one counting upsert: submissions of other users do not conflict.
        Db::Mode::RowLocked,
        // The board, with the best of the session's user and a sequence number, as above.
        [](Call& call) {
            if (call.args.empty() || !detail::isId(call.args.front())) return;
            call.asked.push_back(call.db.ask(
                "SELECT id, name, sort_order, created_at, max_value, (SELECT value FROM "
                "best_scores WHERE leaderboard_id = l.id AND user_id = (SELECT user_id FROM "
                "sessions WHERE token_hash = ?)), " +
                    call.db.sequenceSql() + " FROM leaderboards l WHERE id = ?",
                {call.tokenHash, call.args.front()}));
        });

    // The list needs no token; a valid one adds the user's state to each entry.
    b.add("GET", "achievements.json", Access::Keys, [](Call& call) {
        Json list = Json::array();
        for (const Row& r : call.db.rows("SELECT id, name, description, points, created_at FROM "
                                         "achievements ORDER BY rowid"))
            list.push_back(detail::achievementJson(r));
        return Reply{200, list};
    });

    b.add("GET", "achievements/:.json", Access::User, [](Call& call) {
        Row a = detail::achievement(call.db, call.id(0, "achievement"));
        Json answer = detail::achievementJson(a);
        Json state = detail::progressJson(call.db, call.userId, a);
        answer["progress"] = state["progress"];
        answer["unlocked"] = state["unlocked"];
        answer["unlocked_at"] = state["unlocked_at"];
        return Reply{200, answer};
    });

    b.add("GET", "achievements_user.json", Access::User, [](Call& call) {
        Json list = Json::array();
        for (const Row& a : call.db.rows(
                 "SELECT a.id, a.name, a.description, a.points, a.created_at FROM achievements a "
                 "JOIN user_achievements u ON u.achievement_id = a.id WHERE u.user_id = ? AND "
                 "u.unlocked_at IS NOT NULL ORDER BY u.unlocked_at, a.rowid",
                 {call.userId}))
            list.push_back(detail::progressJson(call.db, call.userId, a));
        return Reply{200, list};
    });

    // Without progress the achievement unlocks; with it, it unlocks on reaching 100.
    b.add("POST", "achievements/unlock/:.json", Access::User, [](Call& call) {
        Row a = detail::achievement(call.db, call.id(0, "achievement"));
        double progress = 100;
        if (call.opt("progress")) {
            progress = call.number("progress");
            if (progress < 0 || progress > 100) refuse(400, "progress must be between 0 and 100");
        }
        auto old = call.db.one("SELECT progress, unlocked_at FROM user_achievements WHERE "
                               "user_id = ? AND achievement_id = ?",
                               {call.userId, a.text(0)});
        bool wasUnlocked = old && !old->isNull(1);
        double kept = old ? std::max(old->real(0), progress) : progress;
        Value unlockedAt = wasUnlocked   ? Value(old->text(1))
                           : kept >= 100 ? Value(call.backend.nowIso())
                                         : Value(nullptr);
        call.db.run(
            "INSERT INTO user_achievements (user_id, achievement_id, id, progress, "
            "unlocked_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id, achievement_id) "
            "DO UPDATE SET progress = excluded.progress, unlocked_at = excluded.unlocked_at",
            {call.userId, a.text(0), detail::newId(), kept, unlockedAt});
        if (!wasUnlocked && kept >= 100)
            call.db.run("UPDATE users SET points = points + ? WHERE id = ?",
                        {a.integer(3), call.userId});
        return Reply{200, detail::progressJson(call.db, call.userId, a)};
    });

    b.add("POST", "analytic_events.json", Access::User, [](Call& call) {
        std::string type = call.need("event_type");
        std::string message = call.opt("message").value_or("");
        std::string name = call.need("name");
        if (type.size() > 200 || name.size() > 200 || message.size() > 4000)
            refuse(400, "Analytics event fields are too long");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run("INSERT INTO analytic_events (id, user_id, event_type, message, name, "
                    "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                    {id, call.userId, type, message, name, now});
        return Reply{200, Json{{"_id", id},
                               {"user_id", call.userId},
                               {"event_type", type},
                               {"message", message},
                               {"name", name},
                               {"created_at", now}}};
    });
}

} // namespace service
