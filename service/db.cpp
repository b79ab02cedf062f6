/*
 * Gives typed access to result rows, builds small query helpers on rows(), and implements the
 * SQLite store behind the Db interface. openStore() picks the kind of store from the address and
 * opens it. In SqliteDb a statement goes through _prepare(), which caches it by its SQL text and
 * binds the arguments, and rows() then steps it and copies every row out. Opening reports failure
 * as a Status, while statements throw detail::DbError, marked when the database was busy.
 */
#include "service/db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

// A column past the end counts as null, in line with the getters below, which return an empty or
// zero value for it.
bool Row::isNull(size_t i) const {
    return i >= values.size() || std::holds_alternative<std::nullptr_t>(values[i]);
}

// Integers are written out in decimal; a null or a floating-point value gives an empty string.
std::string Row::text(size_t i) const {
    if (i >= values.size()) return {};
    if (auto* s = std::get_if<std::string>(&values[i])) return *s;
    if (auto* n = std::get_if<std::int64_t>(&values[i])) return std::to_string(*n);
    return {};
}

// A floating-point value loses its fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Text is
// not parsed: "12" gives 0.
std::int64_t Row::integer(size_t i) const {
    if (i >= values.size()) return 0;
    if (auto* n = std::get_if<std::int64_t>(&values[i])) return *n;
    if (auto* d = std::get_if<double>(&values[i])) return static_cast<std::int64_t>(*d);
    return 0;
}

double Row::real(size_t i) const {
    if (i >= values.size()) return 0;
    if (auto* d = std::get_if<double>(&values[i])) return *d;
    if (auto* n = std::get_if<std::int64_t>(&values[i])) return static_cast<double>(*n);
    return 0;
}

// The statement runs here, not in answer(), so its errors are thrown from this call. The rows wait
// in _ran under the ticket until they are collected.
Db::Ticket Db::ask(const std::string& sql, std::initializer_list<Value> args) {
    const Ticket ticket = _nextTicket++;
    _ran.emplace(ticket, rows(sql, args));
    return ticket;
}

std::vector<Row> Db::answer(Ticket ticket) {
    auto found = _ran.find(ticket);
    if (found == _ran.end()) throw detail::DbError("no statement was asked for this answer");
    // The rows are moved out before erase() destroys their entry. A ticket is thus good for one
    // answer, and asking again throws.
    std::vector<Row> ran = std::move(found->second);
    _ran.erase(found);
    return ran;
}

// All rows are fetched and the first is kept, so a query that may match many should limit itself.
std::optional<Row> Db::one(const std::string& sql, std::initializer_list<Value> args) {
    auto found = rows(sql, args);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// Returns the first column of the first row, whatever the statement; no row, a null or text there
// gives 0.
std::int64_t Db::count(const std::string& sql, std::initializer_list<Value> args) {
    auto row = one(sql, args);
    return row ? row->integer(0) : 0;
}

bool isPostgresUri(const std::string& where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

common::Result<std::unique_ptr<Db>> openStore(const std::string& where) {
    if (isPostgresUri(where)) {
        auto db = std::make_unique<PostgresDb>();
        if (common::Status opened = db->open(where); !opened) return opened.failure();
        return std::unique_ptr<Db>(std::move(db));
    }
    auto db = std::make_unique<SqliteDb>();
    if (common::Status opened = db->open(where); !opened) return opened.failure();
    return std::unique_ptr<Db>(std::move(db));
}

SqliteDb::~SqliteDb() {
    close();
}

void SqliteDb::close() {
    // Statements go first: sqlite3_close() refuses to close a connection that still has
    // unfinalized ones. Clearing the map and the pointer lets the destructor run after an explicit
    // close().
    for (auto& [sql, stmt] : _statements)
        sqlite3_finalize(stmt);
    _statements.clear();
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

common::Status SqliteDb::open(const std::string& path) {
    // The database holds password hashes and e-mail addresses. SQLite makes a new file 0644
    // less the umask and gives the WAL and SHM files the database's mode, so a database made
    // owner-only here keeps all three so. A database that exists keeps its mode.
    if (!path.empty() && path != ":memory:") {
        // O_EXCL makes this succeed only for a file that did not exist, so _created tells a new
        // database from a kept one. Any failure is passed over here and left for sqlite3_open_v2()
        // to report.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600); // whatever the umask took away or left
            ::close(fd);
            _created = true;
        }
    }
    // NOMUTEX drops SQLite's own lock on the connection, so two threads must not use one SqliteDb
    // at the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. The message is copied before that.
        std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        return common::fail("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(_db, BUSY_TIMEOUT_MS);
    try {
        // SQLite applies this setting per connection, so it is needed at each open.
        exec("PRAGMA foreign_keys = ON");
        if (path != ":memory:") {
            exec("PRAGMA journal_mode = WAL");
            exec("PRAGMA synchronous = NORMAL");
        }
    } catch (const detail::DbError& e) {
        return common::fail("database " + path + ": " + e.what());
    }
    return {};
}

void SqliteDb::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
        // SQLITE_BUSY.
        throw detail::DbError(message, (sqlite3_errcode(_db) & 0xff) == SQLITE_BUSY);
    }
}

// The exact SQL text is the cache key and entries stay until close(), so changing values belong in
// args; spliced into the text, each would add a statement.
sqlite3_stmt* SqliteDb::_prepare(const std::string& sql, std::initializer_list<Value> args) {
    sqlite3_stmt* stmt = nullptr;
    auto found = _statements.find(sql);
    if (found != _statements.end()) {
        stmt = found->second;
        // SQLite refuses to bind to a statement still in progress, hence the reset. Clearing the
        // bindings keeps values of the previous use from showing through when fewer arguments
        // come.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            throw detail::DbError(sqlite3_errmsg(_db));
        // Stored before binding, so that close() finalizes it even if a bind below throws.
        _statements.emplace(sql, stmt);
    }
    int index = 1;
    for (const Value& v : args) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(v))
            rc = sqlite3_bind_null(stmt, index);
        else if (auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(stmt, index, *n);
        else if (auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt, index, *d);
        else {
            const auto& s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text, because the cached statement keeps its
            // binding after args is gone.
            rc = sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw detail::DbError(sqlite3_errmsg(_db));
        ++index;
    }
    return stmt;
}

std::vector<Row> SqliteDb::rows(const std::string& sql, std::initializer_list<Value> args) {
    sqlite3_stmt* stmt = _prepare(sql, args);
    std::vector<Row> result;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            std::string message = sqlite3_errmsg(_db);
            // Resetting leaves the cached statement ready for its next use; the message is copied
            // first.
            sqlite3_reset(stmt);
            throw detail::DbError(message, (rc & 0xff) == SQLITE_BUSY);
        }
        Row row;
        int columns = sqlite3_column_count(stmt);
        row.values.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.values.emplace_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                row.values.emplace_back(nullptr);
                break;
            default: {
                // Text and blobs both land here. The length is asked for after the text, since
                // fetching it may convert the value, and it keeps embedded zero bytes.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.values.emplace_back(
                    std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
            }
            }
        }
        result.push_back(std::move(row));
    }
    // Without the reset the statement could keep its read lock while it sits in the cache.
    sqlite3_reset(stmt);
    return result;
}

// The count is that of the latest INSERT, UPDATE or DELETE, so it means nothing after other
// statements.
std::int64_t SqliteDb::run(const std::string& sql, std::initializer_list<Value> args) {
    rows(sql, args);
    return sqlite3_changes64(_db);
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here rather
// than halfway through the transaction.
void SqliteDb::begin(Mode mode) {
    // SQLite's writers always run alone.
    exec(mode == Mode::Read ? "BEGIN" : "BEGIN IMMEDIATE");
}

// The first call inserts 1 and later ones return 2, 3 and so on, raised and read in a single
// statement.
std::int64_t SqliteDb::nextSequence() {
    return count("INSERT INTO counters (name, value) VALUES ('seq', 1) ON CONFLICT (name) DO "
                 "UPDATE SET value = counters.value + 1 RETURNING value");
}

std::int64_t SqliteDb::schemaVersion() {
    return count("PRAGMA user_version");
}

void SqliteDb::setSchemaVersion(std::int64_t version) {
    exec("PRAGMA user_version = " + std::to_string(version));
}

std::string SqliteDb::schemaSql(const std::string& sqliteSql) const {
    return sqliteSql;
}

} // namespace service
