// A small SQLite wrapper for the service: one connection, cached prepared statements, values
// bound by position (never pasted into SQL text). Callers serialise access themselves. While
// another process writes, a statement waits for the database up to BUSY_TIMEOUT_MS.
//   Db db; if (!db.open("file.db")) ...; db.run("INSERT INTO t VALUES(?, ?)", {id, 3});
//   for (const Row& r : db.rows("SELECT a, b FROM t WHERE c = ?", {c})) r.text(0);
// A failing statement throws detail::DbError, which the request dispatcher turns into a refusal
// and a rollback; it never leaves the service.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

struct Row {
    std::vector<Value> values;
    [[nodiscard]] bool isNull(size_t i) const;
    [[nodiscard]] std::string text(size_t i) const;
    [[nodiscard]] std::int64_t integer(size_t i) const;
    [[nodiscard]] double real(size_t i) const;
};

namespace detail {
struct DbError : std::runtime_error {
    explicit DbError(const std::string& message, int code = 0)
        : std::runtime_error(message), busy(code == 5 /* SQLITE_BUSY */) {}
    bool busy; // another connection held the database past the busy timeout, or changed it
               // under a read that then wanted to write
};
} // namespace detail

inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Db {
public:
    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    common::Status open(const std::string& path);
    void close();
    [[nodiscard]] bool created() const { return _created; } // open() made the file
    void exec(const std::string& sql); // plain SQL without values (schema, BEGIN, COMMIT)
    std::int64_t run(const std::string& sql, std::initializer_list<Value> args = {});
    std::vector<Row> rows(const std::string& sql, std::initializer_list<Value> args = {});
    std::optional<Row> one(const std::string& sql, std::initializer_list<Value> args = {});
    std::int64_t count(const std::string& sql, std::initializer_list<Value> args = {});

private:
    sqlite3_stmt* _prepare(const std::string& sql, std::initializer_list<Value> args);
    sqlite3* _db = nullptr;
    bool _created = false;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

} // namespace service
