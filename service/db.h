// The service's storage: one connection to SQLite (a file or :memory:) or to PostgreSQL (a
// postgresql:// URI), behind one interface. Values are bound by position (never pasted into
// SQL text); the SQL is SQLite's, which the PostgreSQL store adapts ("?" becomes "$1", LIKE
// ignores case as SQLite's does). Callers serialise access themselves.
//   auto db = service::openStore("file.db");    // or "postgresql://host/db"
//   (*db)->begin(Db::Mode::Write); (*db)->run("INSERT INTO t VALUES(?, ?)", {id, 3});
//   (*db)->commit();
//   for (const Row& r : (*db)->rows("SELECT a, b FROM t WHERE c = ?", {c})) r.text(0);
// A failing statement throws detail::DbError, which the request dispatcher turns into a refusal
// and a rollback; it never leaves the service.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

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
    explicit DbError(const std::string& message, bool busyNow = false)
        : std::runtime_error(message), busy(busyNow) {}
    bool busy; // another connection held the database past the wait, or changed it under a
               // read that then wanted to write: the transaction may be run again as a writer
};
} // namespace detail

inline constexpr int BUSY_TIMEOUT_MS = 5000;

class Db {
public:
    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    virtual ~Db() = default;

    virtual void exec(const std::string& sql) = 0; // SQL without values (schema, COMMIT)
    virtual std::int64_t run(const std::string& sql, std::initializer_list<Value> args = {}) = 0;
    virtual std::vector<Row> rows(const std::string& sql,
                                  std::initializer_list<Value> args = {}) = 0;
    // A statement whose answer is not needed: a store may send it with the next statement or
    // the commit (one round trip for them all), and a failure then shows there.
    virtual void runLater(const std::string& sql, std::initializer_list<Value> args = {}) {
        run(sql, args);
    }
    // A statement whose answer is read later (answer): a store that pipelines sends it with
    // the statements after it, up to the first whose answer is waited for, in one round trip,
    // and a failure shows at that one; others run it at once. Answers may be read after the
    // commit that sent them, up to the next begin.
    using Ticket = size_t;
    virtual Ticket ask(const std::string& sql, std::initializer_list<Value> args = {});
    virtual std::vector<Row> answer(Ticket ticket);
    // True on PostgreSQL: its own SQL may be asked, and asked statements travel together.
    [[nodiscard]] virtual bool isPostgres() const { return false; }
    std::optional<Row> one(const std::string& sql, std::initializer_list<Value> args = {});
    std::int64_t count(const std::string& sql, std::initializer_list<Value> args = {});

    // A transaction. A reader's takes no write lock, and a write inside it throws a busy
    // DbError. A writer's may run beside other writers where the store can tell a conflict
    // (then a busy DbError: run it again); an exclusive one runs alone among the writers of
    // every process on the database. A row-locked one is a writer whose statements lock the
    // rows they change and decide on their latest values (an upsert's condition, UPDATE ...
    // SET n = n + 1): where the store can, it runs at read committed, losing to no writer
    // that changes other rows; the exclusive writers still run without it.
    enum class Mode { Read, Write, RowLocked, Exclusive };
    virtual void begin(Mode mode) = 0;
    // A strictly rising number (within and across processes), for ordering rows.
    virtual std::int64_t nextSequence() = 0;
    // An SQL expression that takes such a number, for a statement to take it beside its other
    // columns (a round trip fewer); empty where only nextSequence() takes one.
    [[nodiscard]] virtual std::string sequenceSql() const { return {}; }
    virtual void commit() { exec("COMMIT"); }
    virtual void rollback() { exec("ROLLBACK"); }

    // The schema version the database records (0: none yet), inside a writer's transaction.
    virtual std::int64_t schemaVersion() = 0;
    virtual void setSchemaVersion(std::int64_t version) = 0;
    // Schema SQL written for SQLite, as this store takes it.
    [[nodiscard]] virtual std::string schemaSql(const std::string& sqliteSql) const = 0;

    virtual void close() = 0;
    [[nodiscard]] virtual bool created() const { return false; } // open made its file
    // False once the connection is lost (a server restarted): the pool then makes another.
    [[nodiscard]] virtual bool healthy() const { return true; }

private:
    std::unordered_map<Ticket, std::vector<Row>> _ran; // asked and run, not yet answered
    Ticket _nextTicket = 0;
};

class SqliteDb final : public Db {
public:
    ~SqliteDb() override;
    common::Status open(const std::string& path);
    void exec(const std::string& sql) override;
    std::int64_t run(const std::string& sql, std::initializer_list<Value> args = {}) override;
    std::vector<Row> rows(const std::string& sql, std::initializer_list<Value> args = {}) override;
    void begin(Mode mode) override;
    std::int64_t nextSequence() override;
    std::int64_t schemaVersion() override;
    void setSchemaVersion(std::int64_t version) override;
    [[nodiscard]] std::string schemaSql(const std::string& sqliteSql) const override;
    void close() override;
    [[nodiscard]] bool created() const override { return _created; }

private:
    sqlite3_stmt* _prepare(const std::string& sql, std::initializer_list<Value> args);
    sqlite3* _db = nullptr;
    bool _created = false;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

class PostgresDb final : public Db {
public:
    ~PostgresDb() override;
    common::Status open(const std::string& uri);
    void exec(const std::string& sql) override;
    std::int64_t run(const std::string& sql, std::initializer_list<Value> args = {}) override;
    std::vector<Row> rows(const std::string& sql, std::initializer_list<Value> args = {}) override;
    void runLater(const std::string& sql, std::initializer_list<Value> args = {}) override;
    Ticket ask(const std::string& sql, std::initializer_list<Value> args = {}) override;
    std::vector<Row> answer(Ticket ticket) override;
    [[nodiscard]] bool isPostgres() const override { return true; }
    void begin(Mode mode) override;
    void commit() override;
    void rollback() override;
    std::int64_t nextSequence() override;
    [[nodiscard]] std::string sequenceSql() const override;
    std::int64_t schemaVersion() override;
    void setSchemaVersion(std::int64_t version) override;
    [[nodiscard]] std::string schemaSql(const std::string& sqliteSql) const override;
    void close() override;
    [[nodiscard]] bool healthy() const override;

private:
    void _unlock();
    // Commands that travel together, in one pipeline: a transaction's opening (BEGIN, the
    // writers' lock), statements run later, then the next statement or the end.
    struct Queued {
        std::string sql;       // a command without values, or
        std::string statement; // a prepared statement's name, with its values as text
        std::vector<std::string> texts;
        std::vector<bool> nulls;
        std::optional<Ticket> ticket{}; // its rows are kept for answer()
    };
    std::vector<Queued> _queue;
    bool _sent = false; // some of the transaction has reached the server
    void _queueStatement(const std::string& sql, std::initializer_list<Value> args);
    std::vector<std::optional<std::vector<Row>>> _asked; // by ticket: its rows, once sent
    pg_result* _flush();
    void _flushOrThrow();
    void _end(bool commit); // COMMIT or ROLLBACK, leaving the writers' lock
    void _sendUnanswered(const std::string& sql);
    void _drain(); // reads the answer of what _sendUnanswered sent
    bool _unread = false;
    bool _reading = false; // the transaction is a reader's
    [[nodiscard]] std::string _unlockSql() const;
    bool _alone = false; // holds the writers' lock alone (a shared one ends with its transaction)
    std::vector<Row> _execute(const std::string& sql, std::initializer_list<Value> args,
                              std::int64_t* changed);
    const std::string& _prepared(const std::string& sql); // its statement's name
    pg_conn* _conn = nullptr;
    std::unordered_map<std::string, std::string> _statements; // SQLite's text: the name of
                                                              // the prepared statement
};

// A postgresql:// (or postgres://) connection URI, as libpq takes it.
[[nodiscard]] bool isPostgresUri(const std::string& where);
// The store `where` names: a PostgreSQL URI, else a SQLite file or :memory:.
[[nodiscard]] common::Result<std::unique_ptr<Db>> openStore(const std::string& where);

namespace detail {
// SQLite's SQL as PostgreSQL takes it: numbered parameters, LIKE that ignores case.
[[nodiscard]] std::string postgresSql(const std::string& sql);
} // namespace detail

} // namespace service
