// The PostgreSQL store, on libpq: one connection, SQLite's SQL adapted once per statement
// text, values sent as text for the server to type by their place, answers typed back by
// their columns' types. A transaction's opening commands travel with its first statement,
// in one pipeline: a round trip fewer for each request.
#include "service/db.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <utility>

namespace service {

namespace detail {

// Writers of every process on one database take this lock: shared, beside each other, or
// exclusive, to follow each other as SQLite's writers do: the opening transaction (migrations,
// the seed) and a request that lost to other writers twice.
constexpr long long WRITERS_LOCK = 0x76656c6d6f7261; // "velmora"

// Column types by their PostgreSQL type ids.
constexpr Oid BOOL_OID = 16, INT8_OID = 20, INT2_OID = 21, INT4_OID = 23, FLOAT4_OID = 700,
              FLOAT8_OID = 701, NUMERIC_OID = 1700;

std::string postgresSql(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 1;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == '?') {
            size_t digits = i + 1;
            while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9')
                ++digits;
            if (digits > i + 1) {
                out += '$';
                out.append(sql, i + 1, digits - i - 1);
                i = digits - 1;
            } else {
                out += '$' + std::to_string(next++);
            }
            continue;
        }
        // SQLite's LIKE ignores the case of ASCII letters; PostgreSQL's ILIKE does.
        if (!quoted && sql.compare(i, 6, " LIKE ") == 0) {
            out += " ILIKE ";
            i += 5;
            continue;
        }
        out += c;
    }
    return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string errorOf(PGconn* conn, const PGresult* result) {
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "unknown error" : message;
}

// A write in a read-only transaction, a transaction that lost to another, or a key another
// took meanwhile: run again as a writer (the last time, alone).
bool retryable(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return false;
    const std::string code = state;
    return code == "25006" || code == "40001" || code == "40P01" || code == "23505";
}

// An answer's rows, typed by their columns' types.
std::vector<Row> rowsOf(const PGresult* result) {
    std::vector<Row> found;
    const int count = PQntuples(result), columns = PQnfields(result);
    found.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        Row row;
        row.values.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c)) {
                row.values.emplace_back(nullptr);
                continue;
            }
            const char* text = PQgetvalue(result, r, c);
            switch (PQftype(result, c)) {
            case detail::INT8_OID:
            case detail::INT4_OID:
            case detail::INT2_OID:
                row.values.emplace_back(static_cast<std::int64_t>(std::strtoll(text, nullptr, 10)));
                break;
            case detail::BOOL_OID:
                row.values.emplace_back(std::int64_t{text[0] == 't' ? 1 : 0});
                break;
            case detail::FLOAT4_OID:
            case detail::FLOAT8_OID:
            case detail::NUMERIC_OID:
                row.values.emplace_back(std::strtod(text, nullptr));
                break;
            default:
                row.values.emplace_back(
                    std::string(text, static_cast<size_t>(PQgetlength(result, r, c))));
            }
        }
        found.push_back(std::move(row));
    }
    return found;
}

bool succeeded(const PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The store's error for a failed result, which is freed here.
[[noreturn]] void throwFailure(PGconn* conn, PGresult* result) {
    std::string message = errorOf(conn, result);
    const bool busy = retryable(result);
    PQclear(result);
    throw DbError(message, busy);
}

} // namespace detail

PostgresDb::~PostgresDb() {
    close();
}

void PostgresDb::close() {
    if (_conn) PQfinish(_conn);
    _conn = nullptr;
    _queue.clear();
}

bool PostgresDb::healthy() const {
    return _conn && PQstatus(_conn) == CONNECTION_OK && PQpipelineStatus(_conn) == PQ_PIPELINE_OFF;
}

common::Status PostgresDb::open(const std::string& uri) {
    _conn = PQconnectdb(uri.c_str());
    if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
        // The URI may hold a password: the message names the server's answer only.
        std::string message = _conn ? detail::errorOf(_conn, nullptr) : "out of memory";
        close();
        return common::fail("cannot open the PostgreSQL database: " + message);
    }
    // Notices ("already exists, skipping") are not the service's to print.
    PQsetNoticeProcessor(
        _conn, [](void*, const char*) {}, nullptr);
    try {
        exec("SET statement_timeout = 0; SET lock_timeout = " +
             std::to_string(BUSY_TIMEOUT_MS * 6) + "; SET TIME ZONE 'UTC'");
    } catch (const detail::DbError& e) {
        close();
        return common::fail(std::string("PostgreSQL database: ") + e.what());
    }
    return {};
}

void PostgresDb::exec(const std::string& sql) {
    _drain();
    if (!_queue.empty()) _flushOrThrow();
    _sent = true;
    PGresult* result = PQexec(_conn, sql.c_str());
    if (!detail::succeeded(result)) detail::throwFailure(_conn, result);
    PQclear(result);
}

// Each statement text is prepared once on the connection: parsed and planned once.
const std::string& PostgresDb::_prepared(const std::string& sql) {
    auto found = _statements.find(sql);
    if (found != _statements.end()) return found->second;
    const std::string name = "s" + std::to_string(_statements.size());
    _drain();
    PGresult* result = PQprepare(_conn, name.c_str(), detail::postgresSql(sql).c_str(), 0, nullptr);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) detail::throwFailure(_conn, result);
    PQclear(result);
    return _statements.emplace(sql, name).first->second;
}

void PostgresDb::_queueStatement(const std::string& sql, std::initializer_list<Value> args) {
    Queued queued{{}, _prepared(sql), {}, {}};
    queued.texts.reserve(args.size());
    for (const Value& v : args) {
        queued.nulls.push_back(std::holds_alternative<std::nullptr_t>(v));
        if (std::holds_alternative<std::nullptr_t>(v)) {
            queued.texts.emplace_back();
        } else if (auto* n = std::get_if<std::int64_t>(&v)) {
            queued.texts.push_back(std::to_string(*n));
        } else if (auto* d = std::get_if<double>(&v)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", *d);
            queued.texts.emplace_back(text);
        } else {
            queued.texts.push_back(std::get<std::string>(v));
        }
    }
    _queue.push_back(std::move(queued));
}

// Sends what is queued, one command alone or all in one pipeline: one round trip. The answer
// is the first command's that failed, else the last one's (null: the connection failed).
PGresult* PostgresDb::_flush() {
    _drain();
    const std::vector<Queued> queue = std::move(_queue);
    _queue.clear();
    _sent = true;
    std::vector<const char*> values;
    auto valuesOf = [&values](const Queued& q) {
        values.clear();
        for (size_t i = 0; i < q.texts.size(); ++i)
            values.push_back(q.nulls[i] ? nullptr : q.texts[i].c_str());
        return static_cast<int>(values.size());
    };
    if (queue.empty()) return nullptr;
    if (queue.size() == 1 && !queue.front().ticket) {
        const Queued& q = queue.front();
        if (q.statement.empty()) return PQexec(_conn, q.sql.c_str());
        const int count = valuesOf(q);
        return PQexecPrepared(_conn, q.statement.c_str(), count, values.data(), nullptr, nullptr,
                              0);
    }
    if (PQenterPipelineMode(_conn) != 1) return nullptr;
    size_t sent = 0;
    for (const Queued& q : queue) {
        int ok = 0;
        if (q.statement.empty()) {
            ok = PQsendQueryParams(_conn, q.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        } else {
            const int count = valuesOf(q);
            ok = PQsendQueryPrepared(_conn, q.statement.c_str(), count, values.data(), nullptr,
                                     nullptr, 0);
        }
        if (ok != 1) break;
        ++sent;
    }
    const bool synced = PQpipelineSync(_conn) == 1;
    PGresult* answer = nullptr;
    bool failed = false;
    // Each command's result is followed by a null one; after them all comes the sync's. The
    // commands after a failure are not run (PGRES_PIPELINE_ABORTED).
    for (size_t i = 0; i < sent; ++i) {
        PGresult* result = PQgetResult(_conn);
        for (PGresult* more = result ? PQgetResult(_conn) : nullptr; more;
             more = PQgetResult(_conn))
            PQclear(more);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (queue[i].ticket && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK))
            _asked[*queue[i].ticket] = detail::rowsOf(result);
        if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_PIPELINE_ABORTED) {
            PQclear(answer);
            answer = result;
            failed = true;
        } else if (!failed && i + 1 == queue.size()) {
            answer = result;
        } else {
            PQclear(result);
        }
    }
    if (synced) PQclear(PQgetResult(_conn)); // the sync's
    PQexitPipelineMode(_conn);
    return answer;
}

void PostgresDb::_flushOrThrow() {
    PGresult* result = _flush();
    if (!detail::succeeded(result)) detail::throwFailure(_conn, result);
    PQclear(result);
}

// Sent with the next statement or the commit; a failure shows there.
void PostgresDb::runLater(const std::string& sql, std::initializer_list<Value> args) {
    _queueStatement(sql, args);
}

Db::Ticket PostgresDb::ask(const std::string& sql, std::initializer_list<Value> args) {
    _queueStatement(sql, args);
    const Ticket ticket = _asked.size();
    _queue.back().ticket = ticket;
    _asked.emplace_back();
    return ticket;
}

std::vector<Row> PostgresDb::answer(Ticket ticket) {
    if (ticket >= _asked.size()) throw detail::DbError("no statement was asked for this answer");
    if (!_asked[ticket]) _flushOrThrow();
    if (!_asked[ticket]) throw detail::DbError("the statement asked was not run");
    return std::move(*_asked[ticket]);
}

std::vector<Row> PostgresDb::_execute(const std::string& sql, std::initializer_list<Value> args,
                                      std::int64_t* changed) {
    _queueStatement(sql, args);
    PGresult* result = _flush();
    if (!detail::succeeded(result)) detail::throwFailure(_conn, result);
    std::vector<Row> found = detail::rowsOf(result);
    if (changed) {
        const char* tuples = PQcmdTuples(result);
        *changed = tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    }
    PQclear(result);
    return found;
}

std::vector<Row> PostgresDb::rows(const std::string& sql, std::initializer_list<Value> args) {
    return _execute(sql, args, nullptr);
}

std::int64_t PostgresDb::run(const std::string& sql, std::initializer_list<Value> args) {
    std::int64_t changed = 0;
    _execute(sql, args, &changed);
    return changed;
}

// Writers run serializable: PostgreSQL then refuses (40001) whichever of two overlapping
// writers would make a result no order of them makes, and the request runs again. Each writer
// holds the writers' lock to its transaction's end: shared, beside other writers, or alone
// (Mode::Exclusive), when it can lose to no other writer and so commits. The alone one takes
// it before its transaction, whose snapshot then shows what the writers before committed, and
// leaves it in COMMIT's round trip; a shared one takes it for its transaction, in the round
// trip of BEGIN and the first statement, and the transaction's end leaves it. A row-locked
// writer runs at read committed, under the shared lock as well.
void PostgresDb::begin(Mode mode) {
    const std::string lock = std::to_string(detail::WRITERS_LOCK);
    _queue.clear();
    _asked.clear();
    _sent = false;
    _reading = mode == Mode::Read;
    auto opening = [this](std::initializer_list<std::string> commands) {
        for (const std::string& command : commands)
            _queue.push_back(Queued{command, {}, {}, {}});
    };
    switch (mode) {
    case Mode::Read:
        opening({"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"});
        return;
    case Mode::Write:
        opening({"BEGIN ISOLATION LEVEL SERIALIZABLE",
                 "SELECT pg_advisory_xact_lock_shared(" + lock + ")"});
        return;
    case Mode::RowLocked:
        // Each statement sees what committed before it, and an upsert or an UPDATE waits for
        // the row's other writer and decides on its latest value. Its statements run after
        // the lock is granted, so none overlaps an exclusive writer.
        opening({"BEGIN ISOLATION LEVEL READ COMMITTED",
                 "SELECT pg_advisory_xact_lock_shared(" + lock + ")"});
        return;
    case Mode::Exclusive:
        _alone = true;
        try {
            exec("SELECT pg_advisory_lock(" + lock + ")");
            exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
        } catch (const detail::DbError&) {
            _unlock();
            throw;
        }
        return;
    }
}

std::string PostgresDb::_unlockSql() const {
    return "SELECT pg_advisory_unlock(" + std::to_string(detail::WRITERS_LOCK) + ")";
}

void PostgresDb::_unlock() {
    if (!_alone) return;
    _alone = false;
    exec(_unlockSql());
}

// Ends whose answer no one waits for (a reader's commit, a rollback) are sent, and their
// answer is read before the connection's next command: the request's answer need not wait
// for them, and the server has ended the transaction by the time it reads the next command.
void PostgresDb::_sendUnanswered(const std::string& sql) {
    _drain();
    if (PQsendQuery(_conn, sql.c_str()) == 1)
        _unread = true;
    else
        exec(sql);
}

void PostgresDb::_drain() {
    if (!_unread) return;
    _unread = false;
    while (PGresult* result = PQgetResult(_conn))
        PQclear(result);
}

// The end of a transaction, and the lock's release with it, in one round trip with what is
// queued. Where the end fails, the lock is left after it.
void PostgresDb::_end(bool commit) {
    const bool statements = std::any_of(_queue.begin(), _queue.end(),
                                        [](const Queued& q) { return !q.statement.empty(); });
    if (!_sent && (!commit || !statements)) {
        // Nothing was sent: there is no transaction and no lock to leave.
        _queue.clear();
        return;
    }
    if (!commit || (_reading && _queue.empty())) {
        _queue.clear(); // statements not sent are not run
        const bool alone = std::exchange(_alone, false);
        _sendUnanswered(std::string(commit ? "COMMIT" : "ROLLBACK") +
                        (alone ? "; " + _unlockSql() : ""));
        return;
    }
    try {
        if (_queue.empty()) {
            exec(_alone ? "COMMIT; " + _unlockSql() : "COMMIT");
        } else {
            _queue.push_back(Queued{"COMMIT", {}, {}, {}});
            if (_alone) _queue.push_back(Queued{_unlockSql(), {}, {}, {}});
            _flushOrThrow();
        }
    } catch (const detail::DbError&) {
        // A statement sent before COMMIT may have failed, leaving the transaction open and
        // aborted: it ends here (ROLLBACK outside one only warns), and the lock with it.
        _queue.clear();
        const bool alone = std::exchange(_alone, false);
        exec(alone ? "ROLLBACK; " + _unlockSql() : "ROLLBACK");
        throw;
    }
    _alone = false;
}

void PostgresDb::commit() {
    _end(true);
}

void PostgresDb::rollback() {
    _end(false);
}

// The next number of the sequence, for a statement to take beside its other columns.
std::string PostgresDb::sequenceSql() const {
    return "nextval('velmora_seq')";
}

// A sequence: taking a number waits for no other transaction and conflicts with none.
std::int64_t PostgresDb::nextSequence() {
    return count("SELECT nextval('velmora_seq')");
}

std::int64_t PostgresDb::schemaVersion() {
    exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    return count("SELECT COALESCE(MAX(version), 0) FROM schema_version");
}

void PostgresDb::setSchemaVersion(std::int64_t version) {
    run("DELETE FROM schema_version");
    run("INSERT INTO schema_version (version) VALUES (?)", {version});
}

// The same tables: typed as PostgreSQL names the types, each with a rowid (SQLite's own
// column, which orders lists by insertion), e-mail addresses compared without case.
std::string PostgresDb::schemaSql(const std::string& sqliteSql) const {
    std::string sql = sqliteSql;
    sql = detail::replaceAll(sql, " REAL", " DOUBLE PRECISION");
    sql = detail::replaceAll(sql, " INTEGER", " BIGINT");
    sql = detail::replaceAll(sql, "TEXT UNIQUE COLLATE NOCASE", "TEXT COLLATE nocase UNIQUE");
    std::string out;
    size_t at = 0;
    for (size_t found = sql.find("CREATE TABLE"); found != std::string::npos;
         found = sql.find("CREATE TABLE", at)) {
        const size_t open = sql.find('(', found);
        out.append(sql, at, open + 1 - at);
        out += " rowid BIGSERIAL,";
        at = open + 1;
    }
    out.append(sql, at, std::string::npos);
    if (out.find("CREATE TABLE IF NOT EXISTS counters") != std::string::npos)
        out += "\nCREATE SEQUENCE IF NOT EXISTS velmora_seq;\n";
    if (out.find("COLLATE nocase") != std::string::npos)
        out = "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'nocase') "
              "THEN CREATE COLLATION nocase (provider = icu, locale = 'und-u-ks-level2', "
              "deterministic = false); END IF; END $$;\n" +
              out;
    return out;
}

} // namespace service
