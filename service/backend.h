// The service without its transport: routes, storage, the seed, the Graph stand-in and the
// admin state. The HTTPS server hands each request to handle() as an Incoming and writes the
// Reply back; tests and benchmarks may call handle() directly. handle() is safe to call from
// many threads: each request runs in one transaction on a database connection of its own (a
// pool of them on PostgreSQL; SQLite's one, taken in turn).
//   Backend backend(config); if (common::Status opened = backend.open(); !opened) fail(opened);
//   Reply r = backend.handle({"GET", "/info.json", {{"auth_token", t}}, basicHeader});
#pragma once

#include "service/config.h"
#include "service/db.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

using Params = std::map<std::string, std::string>;
using Json = nlohmann::json;

struct Incoming {
    std::string method;
    std::string path;
    Params params;
    std::string authorization; // the Authorization header, as sent
};

struct Reply {
    Reply() = default;
    Reply(int code, Json json) : status(code), body(std::move(json)) {}
    int status = 200;
    Json body;
    std::string contentType = "application/json";
    std::string raw;           // sent instead of body when set (the logo)
    bool commitAnyway = false; // keep the changes of a refusal (a device poll's time)
    std::vector<std::pair<std::string, std::string>> headers{}; // sent beside the body
    // Completes the answer from statements asked (Db::ask) that travelled with the commit.
    std::function<void(Reply&)> complete{};
};

struct Fault {
    std::string kind = "none"; // delay, drop, truncate, garbage
    int remaining = 0;
    int delayMs = 0;
    std::string path{}; // only requests of this path ("/friends.json"); empty: every request
};

class Backend;

// One request on its way through a handler: parameters, path arguments and the signed-in user.
struct Call {
    Backend& backend;
    Db& db;
    const Incoming& in;
    std::vector<std::string> args; // the path's variable segments
    std::string userId;            // set for routes that need a user
    std::string username;
    bool blocked = false;            // the user is blocked (by an operator)
    std::string tokenHash;           // of the session's token, where the request carries one
    std::vector<Db::Ticket> asked{}; // the handler's first statements, asked by its opening

    [[nodiscard]] std::optional<std::string> opt(const std::string& name) const;
    [[nodiscard]] std::string need(const std::string& name) const; // refuses when absent or empty
    [[nodiscard]] double number(const std::string& name) const;
    [[nodiscard]] std::string id(size_t index, const std::string& what) const;
};

enum class Access { Open, Keys, User, Admin };

using Handler = std::function<Reply(Call&)>;
// Asks (Db::ask) the first statements of a handler on PostgreSQL, in PostgreSQL's SQL, before
// the user is known (the session's token hash is), so that they travel with the session's
// lookup; it refuses nothing, and asks nothing where the handler would refuse first.
using Opening = std::function<void(Call&)>;

struct Route {
    std::string method;
    std::vector<std::string> segments; // literal, or ":" (any) / ":.json" (any, ending .json)
    Access access;
    Handler handler;
    Db::Mode writeMode = Db::Mode::Write; // the transaction of a request that writes
    Opening opening{};
};

// Milliseconds since the epoch. The service reads the time only through its one clock, for
// time stamps and expiries alike; the admin clock moves it forward.
using Clock = std::function<std::int64_t()>;
[[nodiscard]] Clock systemClock();

class Backend {
public:
    explicit Backend(Config config, Clock clock = systemClock());
    common::Status open(); // database, schema, seed
    // Closes the database after a failed start; true when open() had made its file.
    bool closeStorage();
    [[nodiscard]] Reply handle(const Incoming& in);

    // The transport's hooks: the fault for the next request and the address the service has.
    [[nodiscard]] Fault takeFault(const std::string& path);
    void setAddress(const std::string& hostPort) { _address = hostPort; }
    [[nodiscard]] const std::string& address() const { return _address; }
    [[nodiscard]] const Config& config() const { return _config; }
    [[nodiscard]] const Json& seed() const { return _seed; }

    // Used by the route groups.
    // A route whose writes lock the rows they change and decide on the rows' latest values
    // (an upsert's condition, UPDATE ... SET n = n + 1) may take Db::Mode::RowLocked.
    void add(std::string method, const std::string& pattern, Access access, Handler handler,
             Db::Mode writeMode = Db::Mode::Write, Opening opening = {});
    [[nodiscard]] std::int64_t nowMs() const;
    [[nodiscard]] std::string nowIso() const; // nowMs() as "YYYY-MM-DDTHH:MM:SSZ"
    [[nodiscard]] std::string hashPassword(const std::string& password) const;
    [[nodiscard]] bool checkPassword(const std::string& hash, const std::string& password) const;
    void resetToSeed(Db& db);
    [[nodiscard]] Fault fault() const;
    void setFault(const Fault& fault);
    void advanceClock(std::int64_t ms) { _clockOffsetMs += ms; }
    [[nodiscard]] Json recentRequests(size_t count) const;
    [[nodiscard]] const std::string& logoPng() const { return _logo; }
    // Runs bulk work (benchmark fixtures) in one transaction alone among the writers.
    common::Status transact(const std::function<void(Db&)>& work);

private:
    // A connection of the pool, given back when the lease ends.
    class Lease {
    public:
        explicit Lease(Backend& backend);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Db& operator*() const { return *_db; }
        Db* operator->() const { return _db.get(); }

    private:
        Backend& _backend;
        std::unique_lock<std::mutex> _turn; // a pool of one: the requests take it in turn
        std::unique_ptr<Db> _db;
    };
    [[nodiscard]] common::Status _migrate(Db& db); // inside the opening transaction
    bool _attempt(Db& db, const Route& route, const Incoming& in,
                  const std::vector<std::string>& args, Db::Mode mode, bool mayRetry, Reply& reply);
    [[nodiscard]] bool _keysMatch(const std::string& authorization) const;
    void _log(const Incoming& in, int status);
    // The route of the request; else allowed names the methods of its path (none: unknown).
    const Route* _match(const Incoming& in, std::vector<std::string>& args,
                        std::vector<std::string>& allowed) const;

    Config _config;
    Json _seed;
    std::string _logo;
    std::string _address = "127.0.0.1:0";
    // The pool: connections made as requests need them, up to _poolLimit, each one request's
    // at a time. SQLite's is one connection, whose writers run alone anyway.
    friend class Lease;
    std::mutex _turnMutex;
    std::mutex _poolMutex;
    std::condition_variable _poolFreed;
    std::vector<std::unique_ptr<Db>> _idle;
    int _opened = 0;
    int _poolLimit = 1;
    bool _created = false;
    std::vector<Route> _routes;
    mutable std::mutex _stateMutex; // the log and the faults
    Fault _fault;
    Clock _clock;
    std::atomic<std::int64_t> _clockOffsetMs{0};
    std::deque<Json> _requests;
};

// Route groups, one per source file.
void addAccountRoutes(Backend& backend);
void addBoardRoutes(Backend& backend);  // leaderboards, achievements, analytics
void addSocialRoutes(Backend& backend); // friends, news, chat rooms
void addMatchRoutes(Backend& backend);  // matches and the poll
void addGraphRoutes(Backend& backend);
void addAdminRoutes(Backend& backend);

namespace detail {

// A refusal thrown inside a handler; handle() turns it into the JSON answer and a rollback.
struct Refusal {
    int status;
    std::string text;
};

[[noreturn]] void refuse(int status, std::string text);
[[nodiscard]] Reply refusal(int status, const std::string& text);
[[nodiscard]] std::string randomHex(size_t bytes);
[[nodiscard]] std::string newId(); // 24 lower-case hex digits
[[nodiscard]] std::string tokenHash(const std::string& token);
[[nodiscard]] std::string isoTime(std::int64_t ms);
[[nodiscard]] bool isId(const std::string& text);
[[nodiscard]] bool isUtf8(const std::string& text);
// Digits with an optional sign, fraction and exponent: no hexadecimal, "inf", "nan" or blanks.
[[nodiscard]] bool isDecimalNumber(std::string_view text);
[[nodiscard]] Json jsonOrNull(const Row& row, size_t i);
[[nodiscard]] bool parseBool(const std::string& text, bool& out);
[[nodiscard]] Json userSummary(Db& db, const std::string& userId);
// Queues a notice for the poll of `userId`.
void notify(const Call& call, const std::string& userId, const std::string& kind,
            const std::string& from, const Value& matchId, const Value& chatId, const Value& alert,
            const Value& payload);
void needUser(Db& db, const std::string& id); // refuses an unknown user
std::int64_t nextSeq(Db& db); // a strictly rising number that orders rows made in one second
// The user's best entry on the board again from the scores kept (none when none are).
void rebuildBest(Db& db, const std::string& boardId, const std::string& userId);

} // namespace detail
} // namespace service
