/*
 * Runs the service's requests, from route matching to the committed reply, and owns the connection
 * pool, the seed data, the clock, the fault and the request log. The constructor registers the
 * routes; open() must then succeed before requests are handled, since it loads the seed, migrates
 * the database and puts the first connection into the pool. handle() finds the route, checks the
 * keys, leases a connection and lets _attempt run the handler in a transaction, again if the
 * database was busy. Handlers refuse by throwing a Refusal, and the status of the reply decides
 * between commit and rollback. _poolMutex guards the pool, and _stateMutex the fault and the log.
 */
#include "service/backend.h"

#include "service/logo.h"
#include "service/schema.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <utility>

namespace service {

using detail::refuse;

// Gives nullopt when the parameter is absent; one sent without a value comes back as an empty
// string. Callers that treat both alike must test for both, as need does.
std::optional<std::string> Call::opt(const std::string& name) const {
    auto found = in.params.find(name);
    if (found == in.params.end()) return std::nullopt;
    return found->second;
}

// An empty value counts as missing, so what this returns has at least one character.
std::string Call::need(const std::string& name) const {
    auto value = opt(name);
    if (!value || value->empty()) refuse(400, "Missing parameter: " + name);
    return *value;
}

double Call::number(const std::string& name) const {
    std::string text = need(name);
    // strtod stops at the first character it cannot use and reports nothing here, so "12abc" would
    // pass as 12. The text is checked as a whole first.
    if (!detail::isDecimalNumber(text)) refuse(400, "Parameter " + name + " must be a number");
    // Decimal text in the "C" locale, which the service never leaves.
    double value = std::strtod(text.c_str(), nullptr);
    // Well-formed digits can still be too large for a double: a number of 400 digits becomes
    // infinity, which would upset the range checks and casts of the callers.
    if (!std::isfinite(value)) refuse(400, "Parameter " + name + " must be a number");
    return value;
}

// `index` counts the values that _match took from the wildcard segments, starting at 0. A
// malformed id gets 404 like an unknown one, and does not reach a query.
std::string Call::id(size_t index, const std::string& what) const {
    std::string value = index < args.size() ? args[index] : std::string();
    if (!detail::isId(value)) refuse(404, "Unknown " + what + ": " + value);
    return value;
}

Clock systemClock() {
    return [] {
        using namespace std::chrono;
        // Milliseconds since the Unix epoch. This is the wall clock, so it moves when the system's
        // time is set.
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
}

Backend::Backend(Config config, Clock clock)
    : _config(std::move(config)), _clock(std::move(clock)) {
    // Each call adds its routes through add(). _match returns the first route that fits, so where
    // two patterns fit the same path and method, the one registered earlier wins.
    addAccountRoutes(*this);
    addBoardRoutes(*this);
    addSocialRoutes(*this);
    addMatchRoutes(*this);
    addGraphRoutes(*this);
    addAdminRoutes(*this);
    // The logo needs no key: the app's image loader sends no Authorization.
    add("GET", "logo.png", Access::Open, [](Call& call) {
        // The bytes are built once, in open(), and sent as raw content instead of JSON.
        Reply reply;
        reply.contentType = "image/png";
        reply.raw = call.backend.logoPng();
        return reply;
    });
}

common::Status Backend::open() {
    // sodium_init gives 1 when the library is already initialised, so only a negative result is a
    // failure. It has to come before the password hashing further down.
    if (sodium_init() < 0) return common::fail("libsodium cannot start");
    // Cleared so that a value left by an earlier call is not reported as the reason. If the stream
    // fails without setting errno, the message goes out without a system error.
    errno = 0;
    std::ifstream in(_config.seedPath);
    if (!in) {
        if (errno == 0) return common::fail("cannot read the seed " + _config.seedPath);
        return common::failErrno("cannot read the seed " + _config.seedPath);
    }
    std::stringstream text;
    text << in.rdbuf();
    _seed = detail::parseJson(text.str());
    // The code below calls value() on the seed, which throws for anything but an object, so an
    // array or a bare number is refused here with a clear message.
    if (_seed.is_discarded() || !_seed.is_object())
        return common::fail("the seed is not a JSON object", common::ErrorKind::Invalid);
    // An address in the configuration wins over the seed's. If both are empty, resetToSeed makes
    // no test account.
    if (_config.testEmail.empty())
        _config.testEmail =
            _seed.value("testAccount", Json::object()).value("email", std::string());
    _logo = makeLogoPng();
    auto store = openStore(_config.dbPath);
    if (!store) return store.failure();
    std::unique_ptr<Db> db = std::move(*store);
    _created = db->created();
    // SQLite's writers run one at a time whatever the connections, and :memory: is one
    // connection's own database.
    _poolLimit = isPostgresUri(_config.dbPath)
                     ? std::max(1, std::min(_config.dbConnections, _config.workers))
                     : 1;
    try {
        // Under the writers' lock: processes started together on a new database migrate it
        // once and seed it once.
        db->begin(Db::Mode::Exclusive);
        // _migrate reports a database that is too new by its return value and not by an exception,
        // so the rollback has to be made here.
        if (common::Status migrated = _migrate(*db); !migrated) {
            db->rollback();
            return migrated;
        }
        // resetToSeed writes a row to game, so an empty game table marks a database that has not
        // been seeded. Data in a database that has been is kept across starts.
        if (db->count("SELECT COUNT(*) FROM game") == 0)
            resetToSeed(*db);
        else if (!_config.testPassword.empty())
            // A kept database takes the test password of this start.
            db->run("UPDATE users SET password_hash = ? WHERE email = ?",
                    {hashPassword(_config.testPassword), _config.testEmail});
        db->commit();
    } catch (const detail::DbError& e) {
        return common::fail(std::string("database: ") + e.what());
    } catch (const Json::exception& e) {
        return common::fail(std::string("seed: ") + e.what(), common::ErrorKind::Invalid);
    } catch (const detail::Refusal& r) {
        return common::fail(r.text);
    }
    // The connection that did the setup becomes the first of the pool. It is counted in _opened,
    // so a pool limited to 1 does not open a second.
    std::lock_guard lock(_poolMutex);
    _idle.push_back(std::move(db));
    _opened = 1;
    return {};
}

// Brings the schema up to SCHEMA_VERSION inside the transaction that open() has begun. A new
// database starts from version 1 too and runs the same steps as an old one, so a later change
// belongs in MIGRATIONS: put into SCHEMA as well, it would be applied twice.
common::Status Backend::_migrate(Db& db) {
    // This runs at every start, before the version is known, so the statements in SCHEMA must bear
    // being repeated on a database that already has the tables.
    db.exec(db.schemaSql(detail::SCHEMA));
    const std::int64_t found = db.schemaVersion();
    const std::int64_t version = std::max<std::int64_t>(found, 1); // 0: the first, or new
    // A database written by a newer service is refused, so this one does not work on a schema it
    // does not know.
    if (version > detail::SCHEMA_VERSION)
        return common::fail("the database has schema version " + std::to_string(version) +
                            "; this service knows up to " + std::to_string(detail::SCHEMA_VERSION));
    // Entry v - 1 leads from version v to v + 1. If SCHEMA_VERSION were 3, a database at 1 would
    // run entries 0 and 1, and one at 3 none.
    for (std::int64_t v = version; v < detail::SCHEMA_VERSION; ++v) {
        db.exec(db.schemaSql(detail::MIGRATIONS[v - 1]));
        // Boards kept from before maxima existed take the seed's.
        if (v == 1)
            for (const Json& board : _seed.value("leaderboards", Json::array()))
                if (board.contains("maximum"))
                    db.run("UPDATE leaderboards SET max_value = ? WHERE id = ?",
                           {board.value("maximum", 0.0), board.value("_id", std::string())});
    }
    // Written after the last step and in the same transaction, so a failure on the way does not
    // leave a version number ahead of the tables.
    if (found != detail::SCHEMA_VERSION) db.setSchemaVersion(detail::SCHEMA_VERSION);
    return {};
}

// This closes the idle connections; one still leased is not in the list, so requests should have
// ended first. The result tells whether open() found no database and made a new one.
bool Backend::closeStorage() {
    std::lock_guard lock(_poolMutex);
    for (auto& db : _idle)
        db->close();
    _idle.clear();
    return _created;
}

// A connection of the pool: an idle one, else a new one while the pool may grow, else the
// next one given back.
Backend::Lease::Lease(Backend& backend) : _backend(backend) {
    // SQLite's one connection goes from request to request under a plain lock, as cheap as
    // the requests' turns can be.
    if (backend._poolLimit == 1) _turn = std::unique_lock(backend._turnMutex);
    // With a limit of 1 the turn lock is already held at this point. It is a member, so it is
    // released after the destructor's body has put the connection back, and the next holder finds
    // it idle.
    std::unique_lock lock(backend._poolMutex);
    // The condition is tested again at each wake-up, since another request may have taken the
    // connection or the free place in the meantime.
    backend._poolFreed.wait(
        lock, [&] { return !backend._idle.empty() || backend._opened < backend._poolLimit; });
    if (!backend._idle.empty()) {
        _db = std::move(backend._idle.back());
        backend._idle.pop_back();
        return;
    }
    // The place is counted before the lock is released. Opening can be slow and runs without the
    // lock, and other requests must already see the place as taken, or the pool could grow past
    // its limit.
    ++backend._opened;
    lock.unlock();
    auto store = openStore(backend._config.dbPath);
    if (!store) {
        // The destructor does not run for an object whose constructor throws, so the place is
        // given back here. Waking a waiter lets it try to open a connection itself.
        lock.lock();
        --backend._opened;
        backend._poolFreed.notify_one();
        throw detail::DbError(store.error());
    }
    _db = std::move(*store);
}

Backend::Lease::~Lease() {
    if (!_db) return;
    std::lock_guard lock(_backend._poolMutex);
    if (_db->healthy())
        _backend._idle.push_back(std::move(_db));
    else
        --_backend._opened; // lost: the next request that needs one makes another
    // Either way there is now something to wait for: an idle connection, or room to open one.
    _backend._poolFreed.notify_one();
}

void Backend::add(std::string method, const std::string& pattern, Access access, Handler handler,
                  Db::Mode writeMode, Opening opening) {
    Route route{std::move(method), {}, access, std::move(handler), writeMode, std::move(opening)};
    // Patterns are written without a leading slash: "admin/users/block" gives three segments. A
    // segment ":" stands for any value, and ":.json" for a value followed by that ending.
    std::stringstream parts(pattern);
    std::string part;
    while (std::getline(parts, part, '/'))
        route.segments.push_back(part);
    _routes.push_back(std::move(route));
}

// Returns the first route whose path and method both fit, with its wildcard values in args. When
// the path fits but the method does not, the method goes into allowed, from which handle() tells
// 405 from 404. The pointer leads into _routes, so it holds only until another route is added. For
// example, the pattern "a/:.json" and the path "/a/7.json" give args {"7"}.
const Route* Backend::_match(const Incoming& in, std::vector<std::string>& args,
                             std::vector<std::string>& allowed) const {
    std::vector<std::string> segments;
    std::string path = in.path.empty() || in.path[0] != '/' ? in.path : in.path.substr(1);
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        segments.push_back(part);
    // getline yields no empty last part, so "/news/" would otherwise match the same routes as
    // "/news". The extra segment makes it two segments instead of one.
    if (!path.empty() && path.back() == '/') segments.push_back("");
    allowed.clear();
    for (const Route& route : _routes) {
        if (route.segments.size() != segments.size()) continue;
        // Collected for one route at a time, so a route that fits halfway and then fails leaves
        // nothing behind in args.
        std::vector<std::string> found;
        bool same = true;
        for (size_t i = 0; same && i < segments.size(); ++i) {
            const std::string& want = route.segments[i];
            const std::string& have = segments[i];
            if (want == ":")
                found.push_back(have);
            else if (want == ":.json") {
                // The value before the ending must not be empty: ".json" alone has 5 characters
                // and does not match.
                same = have.size() > 5 && have.ends_with(".json");
                if (same) found.push_back(have.substr(0, have.size() - 5));
            } else
                same = want == have;
        }
        if (!same) continue;
        // The method is compared after the whole path, so allowed holds methods that really exist
        // for this path.
        if (route.method != in.method) {
            // Several patterns can fit one path with the same method; the Allow header should name
            // it once.
            if (std::find(allowed.begin(), allowed.end(), route.method) == allowed.end())
                allowed.push_back(route.method);
            continue;
        }
        args = std::move(found);
        return &route;
    }
    return nullptr;
}

bool Backend::_keysMatch(const std::string& authorization) const {
    std::string expected = _config.accessKey + ":" + _config.secretKey;
    // The macro's length includes the terminating zero that sodium_bin2base64 writes: 3 bytes give
    // 4 characters and the zero, so 5. pop_back removes that zero, which would otherwise stand
    // inside the string and make the comparison fail.
    std::string encoded(sodium_base64_ENCODED_LEN(expected.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(expected.data()), expected.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back();
    std::string want = "Basic " + encoded;
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must be equal
    // first. Its running time does not depend on where the bytes differ.
    return authorization.size() == want.size() &&
           sodium_memcmp(authorization.data(), want.data(), want.size()) == 0;
}

Reply Backend::handle(const Incoming& in) {
    for (const auto& [name, value] : in.params) {
        if (!detail::isUtf8(name) || !detail::isUtf8(value)) {
            Reply reply = detail::refusal(400, "Parameters must be UTF-8 text");
            _log(in, reply.status);
            return reply;
        }
    }
    std::vector<std::string> args;
    std::vector<std::string> allowed;
    const Route* route = _match(in, args, allowed);
    bool admin = in.path.starts_with("/admin/");
    Reply reply;
    if (!route) {
        // _match has filled allowed if the path exists under another method. That gives 405 and an
        // Allow header such as "GET, POST"; otherwise it is 404.
        const bool known = !allowed.empty();
        reply =
            detail::refusal(known ? 405 : 404, (known ? "Method not allowed: " : "Unknown path: ") +
                                                   in.method + " " + in.path);
        if (known) {
            std::string methods;
            for (const std::string& method : allowed)
                methods += (methods.empty() ? "" : ", ") + method;
            reply.headers.emplace_back("Allow", methods);
        }
    } else if (route->access != Access::Open && !_keysMatch(in.authorization)) {
        // A client sends empty keys until it is given its own ("Basic " of ":"): its log
        // must not call keys wrong that it never sent.
        const bool none = in.authorization.empty() || in.authorization == "Basic Og==";
        reply = detail::refusal(401, none ? "Access denied: the request carries no access key "
                                            "and secret key"
                                          : "Access denied: the access key and secret key are "
                                            "not valid");
    }
    // No handler has run yet, so a 401 here comes from the key check. The request ends without
    // taking a connection.
    if (!route || reply.status == 401) {
        if (!admin) _log(in, reply.status);
        return reply;
    }
    // A read takes no write lock, so another process's writer does not hold it up; the few
    // reads that write (a news item read, a poll) take it when they do. A request that finds
    // the database changed under it (a read that then writes, writers that overlap) runs
    // again from the start, as a writer, at last alone among the writers. An operator's
    // change runs alone among the writers from the start: the row-locked writers rely on it.
    using Mode = Db::Mode;
    constexpr int ATTEMPTS = 5;
    const Mode writeMode = admin ? Mode::Exclusive : route->writeMode;
    Mode mode = in.method == "GET" ? Mode::Read : writeMode;
    try {
        // One connection is kept for all the attempts, and goes back to the pool when this block
        // ends.
        Lease db(*this);
        for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
            // For a GET the modes run Read, the route's writeMode, then Exclusive three times.
            // Another method starts in writeMode, tries it twice, and then has the same three
            // Exclusive attempts.
            if (attempt >= 2) mode = Mode::Exclusive;
            // The last attempt is told that it may not ask for another, so a database that is
            // still busy then ends in a 500 and not in an unset reply.
            if (_attempt(*db, *route, in, args, mode, attempt + 1 < ATTEMPTS, reply)) break;
            if (mode == Mode::Read) mode = writeMode;
        }
    } catch (const detail::DbError& e) {
        reply = detail::refusal(500, std::string("Storage failure: ") + e.what());
    }
    if (!admin) _log(in, reply.status);
    return reply;
}

// One try of a request in a transaction of `mode`; false when it should run again.
bool Backend::_attempt(Db& db, const Route& route, const Incoming& in,
                       const std::vector<std::string>& args, Db::Mode mode, bool mayRetry,
                       Reply& reply) {
    // Built anew for each try, so the user and other values found by a failed try do not carry
    // over into the next.
    Call call{*this, db, in, args, {}, {}, false, {}, {}};
    try {
        db.begin(mode);
        // A Refusal is an answer and becomes the reply in here. A database error passes on to the
        // outer handler, which rolls back and may ask for another try.
        try {
            if (route.access == Access::User) {
                // The lookup lets blocked users through and only marks them. Whether a call is
                // refused for that is up to its handler, by way of call.blocked.
                const std::string session = "SELECT u.id, u.username, u.blocked_at IS NOT NULL "
                                            "FROM sessions s JOIN users u ON u.id = s.user_id "
                                            "WHERE s.token_hash = ?";
                auto token = call.opt("auth_token");
                std::optional<Row> user;
                if (token && !token->empty()) {
                    // Sessions are stored under the hash of their token, so the token is hashed
                    // before the lookup.
                    call.tokenHash = detail::tokenHash(*token);
                    if (route.opening && db.isPostgres()) {
                        // The handler's first statements travel with the lookup: one round
                        // trip. Those of a refused request are rolled back unread.
                        const Db::Ticket found = db.ask(session, {call.tokenHash});
                        // This runs before the session is known to exist, so an opening must not
                        // depend on userId, username or blocked, which are set further down;
                        // tokenHash is ready.
                        route.opening(call);
                        std::vector<Row> users = db.answer(found);
                        if (!users.empty()) user = std::move(users.front());
                    } else {
                        user = db.one(session, {call.tokenHash});
                    }
                }
                // An absent, an empty and an unknown token get the same answer. The refusal leads
                // to the rollback below, which also undoes what the opening did.
                if (!user) refuse(401, "Invalid or missing auth_token");
                call.userId = user->text(0);
                call.username = user->text(1);
                call.blocked = user->integer(2) != 0;
            }
            reply = route.handler(call);
        } catch (const detail::Refusal& r) {
            reply = detail::refusal(r.status, r.text);
        }
        // A refusal normally undoes the handler's writes; commitAnyway is for a reply with an
        // error status whose writes must be kept.
        if (reply.status < 400 || reply.commitAnyway) {
            db.commit();
            // Runs after the commit, so it can rely on the data being stored. The exchange empties
            // the member first, so the reply that goes out no longer carries the callback.
            if (reply.complete) std::exchange(reply.complete, {})(reply);
        } else {
            db.rollback();
        }
        return true;
    } catch (const std::exception& e) {
        // The connection may be the very thing that failed, and then the rollback throws as well.
        // That second error is dropped so that the first one is reported.
        try {
            db.rollback();
        } catch (const std::exception&) {
        }
        const auto* failure = dynamic_cast<const detail::DbError*>(&e);
        // Only a busy database is worth another try; other failures would most likely come back,
        // and are answered at once.
        if (failure && failure->busy && mayRetry) return false;
        reply = detail::refusal(500, std::string("Storage failure: ") + e.what());
        return true;
    }
}

// For database work outside a request. It runs once, alone among the writers, and errors come back
// as a Status; unlike handle(), it does not try again when the database is busy.
common::Status Backend::transact(const std::function<void(Db&)>& work) {
    try {
        Lease db(*this);
        try {
            db->begin(Db::Mode::Exclusive);
            work(*db);
            db->commit();
            return {};
        } catch (const std::exception& e) {
            // The message is taken before the rollback, which may fail with an error of its own.
            common::Error failed = common::fail(std::string("database: ") + e.what());
            try {
                db->rollback();
            } catch (const std::exception&) {
            }
            return failed;
        }
    } catch (const detail::DbError& e) {
        return common::fail(std::string("database: ") + e.what());
    }
}

Fault Backend::fault() const {
    std::lock_guard lock(_stateMutex);
    return _fault;
}

void Backend::setFault(const Fault& fault) {
    std::lock_guard lock(_stateMutex);
    _fault = fault;
}

// Uses up one hit of the armed fault, or returns an empty Fault when the path is not concerned.
// The test and the decrement happen under one lock, so two requests at once cannot both take the
// last hit.
Fault Backend::takeFault(const std::string& path) {
    std::lock_guard lock(_stateMutex);
    if (path.starts_with("/admin/") || _fault.remaining <= 0) return {};
    if (!_fault.path.empty() && path != _fault.path) return {};
    --_fault.remaining;
    // Copied after the decrement, so the last hit is returned with remaining 0. Callers must go by
    // kind, and not by remaining, to see whether they got a fault.
    Fault taken = _fault;
    if (_fault.remaining == 0) _fault = {};
    return taken;
}

// The clock given to the constructor plus the offset set by admin/clock. Code that needs the
// service's time must ask here, or it will not follow an advanced clock.
std::int64_t Backend::nowMs() const {
    return _clock() + _clockOffsetMs.load();
}

std::string Backend::nowIso() const {
    return detail::isoTime(nowMs());
}

// The result holds the salt and the cost settings with the hash, so checkPassword needs no
// configuration and a hash made under another fastHash setting still verifies. The salt is random:
// the same password gives a different string each time, and two hashes cannot be compared
// directly.
std::string Backend::hashPassword(const std::string& password) const {
    char hash[crypto_pwhash_STRBYTES];
    auto ops = _config.fastHash ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    auto mem = _config.fastHash ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(hash, password.data(), password.size(), ops, mem) != 0)
        refuse(500, "Out of memory while hashing the password");
    return hash;
}

bool Backend::checkPassword(const std::string& hash, const std::string& password) const {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Values of these names never reach the request log.
static bool isSecretName(const std::string& name) {
    // The match is exact and case matters. A new parameter that carries a secret has to be added
    // here, or _log will keep its value.
    static const char* names[] = {
        "password", "auth_token", "access_token", "facebook_access_token", "twitter_enabled_token",
        "code"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

void Backend::_log(const Incoming& in, int status) {
    Json params = Json::object();
    for (const auto& [name, value] : in.params)
        params[name] = isSecretName(name) ? std::string("****") : value;
    // The entry is built before the lock is taken, to hold it briefly. An empty authorization
    // stays empty, so the log shows whether keys were sent without showing them.
    Json entry{{"time", nowIso()},
               {"method", in.method},
               {"path", in.path},
               {"params", params},
               {"authorization", in.authorization.empty() ? "" : "****"},
               {"status", status}};
    std::lock_guard lock(_stateMutex);
    _requests.push_back(std::move(entry));
    // The oldest entries go first, so memory stays bounded at 500 entries.
    while (_requests.size() > 500)
        _requests.pop_front();
}

Json Backend::recentRequests(size_t count) const {
    std::lock_guard lock(_stateMutex);
    Json list = Json::array();
    // The comparison keeps the unsigned subtraction from wrapping. With 120 entries and a count of
    // 50 it starts at 70; with 3 entries it starts at 0. The list runs from oldest to newest.
    size_t start = _requests.size() > count ? _requests.size() - count : 0;
    for (size_t i = start; i < _requests.size(); ++i)
        list.push_back(_requests[i]);
    return list;
}

// Empties the tables and fills them again from the seed. It neither begins nor commits: the
// caller's transaction makes the change appear as a whole, or not at all if a seed value has the
// wrong type and value() throws.
void Backend::resetToSeed(Db& db) {
    for (const char* table : detail::TABLES)
        db.run(std::string("DELETE FROM ") + table);
    std::string now = nowIso();
    // A missing key gives an empty string.
    auto text = [](const Json& object, const char* key) {
        return object.value(key, std::string());
    };
    db.run("INSERT INTO game (id, name, description) VALUES (?, ?, ?)",
           {text(_seed, "_id"), text(_seed, "name"), text(_seed, "description")});
    // An order other than "asc" becomes "desc". A board without a maximum gets NULL, which stays
    // distinct from a maximum of 0.
    for (const Json& board : _seed.value("leaderboards", Json::array()))
        db.run("INSERT INTO leaderboards (id, name, sort_order, created_at, max_value) "
               "VALUES (?, ?, ?, ?, ?)",
               {text(board, "_id"), text(board, "name"),
                board.value("order", std::string("desc")) == "asc" ? "asc" : "desc", now,
                board.contains("maximum") ? Value(board.value("maximum", 0.0)) : Value(nullptr)});
    for (const Json& a : _seed.value("achievements", Json::array()))
        db.run("INSERT INTO achievements (id, name, description, points, created_at) "
               "VALUES (?, ?, ?, ?, ?)",
               {text(a, "_id"), text(a, "name"), text(a, "description"),
                a.value("points", std::int64_t{0}), now});
    for (const Json& n : _seed.value("news", Json::array()))
        db.run("INSERT INTO news (id, title, text, created_at) VALUES (?, ?, ?, ?)",
               {text(n, "_id"), text(n, "title"), text(n, "text"), n.value("created_at", now)});
    // Players with a profile and no way to log in: the test account's friends.
    for (const Json& p : _seed.value("players", Json::array()))
        db.run("INSERT INTO users (id, username, first_name, last_name, points, created_at, "
               "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
               {text(p, "_id"), text(p, "username"), text(p, "first_name"), text(p, "last_name"),
                p.value("points", std::int64_t{0}), now, now});
    Json account = _seed.value("testAccount", Json::object());
    if (!_config.testEmail.empty()) {
        // Without a configured password the account is still made, but with a NULL hash.
        Value hash = nullptr;
        if (!_config.testPassword.empty()) hash = hashPassword(_config.testPassword);
        const std::string id = detail::newId();
        db.run("INSERT INTO users (id, email, username, password_hash, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {id, _config.testEmail, account.value("username", std::string("Simulator")), hash,
                now, now});
        // The ids are those of the seed's players, whose rows were inserted above.
        for (const Json& friendId : account.value("friends", Json::array()))
            db.run("INSERT INTO friends (id, user_id, friend_id, created_at) VALUES (?, ?, ?, ?)",
                   {detail::newId(), id, friendId.get<std::string>(), now});
        for (const Json& newsId : account.value("readNews", Json::array()))
            db.run("INSERT INTO news_read (user_id, news_id) VALUES (?, ?)",
                   {id, newsId.get<std::string>()});
        // The account's points are the sum over its achievements: two worth 10 and 25 give 35. The
        // user row had to exist before the rows that name it, so the sum is written by an update
        // at the end.
        std::int64_t points = 0;
        for (const Json& achievementId : account.value("achievements", Json::array())) {
            auto a = db.one("SELECT points FROM achievements WHERE id = ?",
                            {achievementId.get<std::string>()});
            // An id that is not among the seed's achievements is skipped and earns no points.
            if (!a) continue;
            points += a->integer(0);
            db.run("INSERT INTO user_achievements (user_id, achievement_id, id, progress, "
                   "unlocked_at) VALUES (?, ?, ?, 100, ?)",
                   {id, achievementId.get<std::string>(), detail::newId(), now});
        }
        db.run("UPDATE users SET points = ? WHERE id = ?", {points, id});
    }
    // This is the user that admin/device/approve falls back on when the call names no facebook_id.
    Json fb = _seed.value("facebookUser", Json::object());
    if (fb.contains("id"))
        db.run("INSERT INTO graph_users (facebook_id, name, created_at) VALUES (?, ?, ?)",
               {text(fb, "id"), text(fb, "name"), now});
}

} // namespace service
