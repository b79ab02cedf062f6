// The service's tables. Scores keep every submission; best_scores keeps one best row per user
// and board, indexed by value, so a ranking reads only the top of an index. SCHEMA is the first
// version; each of MIGRATIONS takes a database one version further, and the database records
// the version it has (SQLite's user_version), so a kept database is brought up to date at start.
#pragma once

#include <cstddef>
#include <iterator>

namespace service::detail {

// Holds the SQLite definitions of the service's tables and indexes as one script, with a list of
// the same tables for emptying them. Each statement says IF NOT EXISTS, so running the script
// against an existing database adds what is absent and leaves present tables and rows as they are;
// a column changed here does not reach a table already created. A new table belongs in both the
// script and the list, or a reset keeps its rows. Its place in the list matters too: rows that
// reference another table go before the rows they point to, as scores go before leaderboards and
// users.
inline constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS game (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT);
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY, email TEXT UNIQUE COLLATE NOCASE, username TEXT NOT NULL,
    first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '',
    password_hash TEXT, facebook_id TEXT UNIQUE, profile_picture TEXT NOT NULL DEFAULT '',
    facebook_enabled INTEGER NOT NULL DEFAULT 0, twitter_enabled INTEGER NOT NULL DEFAULT 0,
    points INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (
    id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL, platform TEXT NOT NULL, created_at TEXT NOT NULL,
    UNIQUE (user_id, device_id));
CREATE TABLE IF NOT EXISTS leaderboards (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, sort_order TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scores (
    id TEXT PRIMARY KEY, leaderboard_id TEXT NOT NULL REFERENCES leaderboards(id),
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, value REAL NOT NULL,
    created_at TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS scores_by_user ON scores (leaderboard_id, user_id);
CREATE TABLE IF NOT EXISTS best_scores (
    leaderboard_id TEXT NOT NULL, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    score_id TEXT NOT NULL, value REAL NOT NULL, created_at TEXT NOT NULL, seq INTEGER NOT NULL,
    PRIMARY KEY (leaderboard_id, user_id));
CREATE INDEX IF NOT EXISTS best_by_value ON best_scores (leaderboard_id, value, seq);
CREATE TABLE IF NOT EXISTS achievements (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL, points INTEGER NOT NULL,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_achievements (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, achievement_id TEXT NOT NULL,
    id TEXT NOT NULL, progress REAL NOT NULL, unlocked_at TEXT,
    PRIMARY KEY (user_id, achievement_id));
CREATE TABLE IF NOT EXISTS analytic_events (
    id TEXT PRIMARY KEY, user_id TEXT NOT NULL, event_type TEXT NOT NULL, message TEXT NOT NULL,
    name TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS friends (
    id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, created_at TEXT NOT NULL,
    UNIQUE (user_id, friend_id));
CREATE TABLE IF NOT EXISTS news (
    id TEXT PRIMARY KEY, title TEXT NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS news_read (
    user_id TEXT NOT NULL, news_id TEXT NOT NULL, PRIMARY KEY (user_id, news_id));
CREATE TABLE IF NOT EXISTS chats (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, owner_id TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS chat_members (
    chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE, user_id TEXT NOT NULL,
    created_at TEXT NOT NULL, PRIMARY KEY (chat_id, user_id));
CREATE TABLE IF NOT EXISTS chat_messages (
    id TEXT PRIMARY KEY, chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL, content TEXT NOT NULL, created_at TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS matches (
    id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, state TEXT NOT NULL, match_type TEXT,
    created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS match_players (
    match_id TEXT NOT NULL REFERENCES matches(id) ON DELETE CASCADE, user_id TEXT NOT NULL,
    group_id TEXT, status TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (match_id, user_id));
CREATE TABLE IF NOT EXISTS match_moves (
    id TEXT PRIMARY KEY, match_id TEXT NOT NULL REFERENCES matches(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL, group_id TEXT, target_user_id TEXT, user_alert TEXT,
    content TEXT NOT NULL, created_at TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS notifications (
    id TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL, from_user_id TEXT,
    match_id TEXT, chat_id TEXT, user_alert TEXT, payload TEXT, created_at TEXT NOT NULL,
    seq INTEGER NOT NULL, delivered INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS notifications_by_user ON notifications (user_id, delivered, seq);
CREATE TABLE IF NOT EXISTS graph_users (
    facebook_id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS graph_tokens (
    token_hash TEXT PRIMARY KEY, facebook_id TEXT NOT NULL, expires_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS device_logins (
    code_hash TEXT PRIMARY KEY, user_code TEXT NOT NULL UNIQUE, status TEXT NOT NULL,
    facebook_id TEXT, created_ms INTEGER NOT NULL, expires_ms INTEGER NOT NULL,
    last_poll_ms INTEGER);
CREATE TABLE IF NOT EXISTS feed_posts (
    id TEXT PRIMARY KEY, facebook_id TEXT NOT NULL, message TEXT NOT NULL,
    created_at TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// MIGRATIONS[i] takes version i + 1 to i + 2.
inline constexpr const char* MIGRATIONS[] = {
    // Each board's highest value (NULL: none), blocked users, the operators' audit and the
    // windows that rate-limit submissions which raise no best.
    R"sql(
ALTER TABLE leaderboards ADD COLUMN max_value REAL;
ALTER TABLE users ADD COLUMN blocked_at TEXT;
CREATE TABLE audit (
    id TEXT PRIMARY KEY, action TEXT NOT NULL, target_id TEXT NOT NULL, detail TEXT NOT NULL,
    created_at TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE score_windows (
    leaderboard_id TEXT NOT NULL, user_id TEXT NOT NULL, start_ms INTEGER NOT NULL,
    submissions INTEGER NOT NULL, PRIMARY KEY (leaderboard_id, user_id));
)sql",
};
inline constexpr int SCHEMA_VERSION = 1 + static_cast<int>(std::size(MIGRATIONS));

// Emptied, children first, by a reset to the seed.
inline constexpr const char* TABLES[] = {
    "feed_posts",    "device_logins", "graph_tokens",    "graph_users",
    "notifications", "match_moves",   "match_players",   "matches",
    "chat_messages", "chat_members",  "chats",           "news_read",
    "news",          "friends",       "analytic_events", "user_achievements",
    "achievements",  "best_scores",   "scores",          "leaderboards",
    "devices",       "sessions",      "users",           "game",
    "counters",      "audit",         "score_windows"};

} // namespace service::detail
