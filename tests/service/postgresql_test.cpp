// The PostgreSQL store itself: the run is on a PostgreSQL server (never SQLite by mistake),
// services started together on a new database migrate it once and seed it once, and what
// one process writes the others see.
#include "service_fixture.h"

#include "service/db.h"
#include "service/schema.h"
#include "support/temp_dir.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servicetest {
namespace {

class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override {
        server = postgresServer();
        ASSERT_FALSE(server.empty()) << "these tests run on a PostgreSQL server";
        name = "store_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_TRUE(postgresAdmin(server, "CREATE DATABASE " + name + " TEMPLATE template0"));
    }
    void TearDown() override {
        if (!server.empty())
            postgresAdmin(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    service::Config config() const {
        service::Config c = LocalService::defaults();
        c.dbPath = postgresDatabase(server, name);
        return c;
    }

    // The advisory locks held on this test's database, the writers' lock among them.
    static std::int64_t advisoryLocks(service::PostgresDb& db) {
        return db.count("SELECT COUNT(*) FROM pg_locks l JOIN pg_database d ON d.oid = "
                        "l.database WHERE l.locktype = 'advisory' AND d.datname = "
                        "current_database()");
    }

    std::string server, name;
};

TEST_F(PostgresStore, ServicesStartedTogetherMigrateAndSeedOnce) {
    constexpr int STARTS = 6;
    std::vector<std::future<common::Status>> starts;
    std::vector<std::unique_ptr<service::Backend>> backends;
    for (int i = 0; i < STARTS; ++i)
        backends.push_back(std::make_unique<service::Backend>(config()));
    for (auto& backend : backends)
        starts.push_back(std::async(std::launch::async, [&] { return backend->open(); }));
    for (auto& start : starts) {
        const common::Status opened = start.get();
        EXPECT_TRUE(opened) << opened.error();
    }
    ASSERT_TRUE(backends[0]->transact([](service::Db& db) {
        EXPECT_EQ(db.schemaVersion(), service::detail::SCHEMA_VERSION);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM schema_version"), 1);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM game"), 1);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM leaderboards"), 2);
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM users WHERE email IS NOT NULL"), 1);
    }));
}

// Two services on one database answer as one: a user made on one signs in on the other, a
// session of one is taken by the other, and the ranks agree.
TEST_F(PostgresStore, TwoServicesAnswerAsOne) {
    LocalService first(config()), second(config());
    auto a = first.client(), b = second.client();
    auto made = call(
        *a, "POST", "users.json",
        formText({{"email", "Shared@Example.test"}, {"password", "pw"}, {"username", "shared"}}));
    ASSERT_EQ(made.status, 200) << made.text;
    // The e-mail is matched without case, as on SQLite.
    auto login = call(*b, "POST", "user_sessions/user_login.json",
                      formText({{"login", "shared@example.test"}, {"password", "pw"}}));
    ASSERT_TRUE(login.body.contains("auth_token")) << login.text;
    const std::string token = login.body["auth_token"];
    auto scored = call(*a, "POST", std::string("leaderboards/") + KMH_BOARD + "/scores.json",
                       formText({{"auth_token", token}, {"value", "201.5"}}));
    ASSERT_EQ(scored.status, 200) << scored.text;
    auto board = call(*b, "GET", std::string("leaderboards/") + KMH_BOARD + "/scores.json",
                      formText({{"auth_token", token}}));
    ASSERT_EQ(board.body.size(), 1u) << board.text;
    EXPECT_EQ(board.body[0]["username"], "shared");
    EXPECT_DOUBLE_EQ(board.body[0]["value"].get<double>(), 201.5);
    EXPECT_EQ(board.body[0]["rank"], 1);
}

// A velmora-service process on the test's database, its first line read.
struct Process {
    pid_t pid = -1;
    int out = -1;
    int port = 0;
    std::string caFile;

    Process(const std::string& db, const std::string& stateDir) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            const std::string exe = std::string(VELMORA_BINARY_DIR) + "/service/velmora-service";
            ::execl(exe.c_str(), exe.c_str(), "--access-key", ACCESS_KEY, "--secret-key",
                    SECRET_KEY, "--fast-hash", "--db", db.c_str(), "--state-dir", stateDir.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
        const std::string first = line(60000), second = line(10000);
        if (first.rfind("listening 127.0.0.1:", 0) == 0) port = std::stoi(first.substr(20));
        if (second.rfind("ca-file ", 0) == 0) caFile = second.substr(8);
    }
    ~Process() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    std::string line(int timeoutMs) const {
        std::string text;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char c = 0;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            if (::read(out, &c, 1) != 1 || c == '\n') break;
            text.push_back(c);
        }
        return text;
    }
    std::unique_ptr<httplib::SSLClient> client() const {
        auto cli = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        cli->set_ca_cert_path(caFile.c_str());
        cli->enable_server_certificate_verification(true);
        cli->set_connection_timeout(10);
        cli->set_read_timeout(30);
        cli->set_tcp_nodelay(true);
        cli->set_url_encode(false);
        cli->set_basic_auth(ACCESS_KEY, SECRET_KEY);
        return cli;
    }
    void kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// A writer that runs alone (the last try of a request that lost to others) loses to no other
// writer: one begun before it ends first, and the two cannot both have read what the other
// then wrote (a write skew that fails one of them when they overlap).
TEST_F(PostgresStore, AWriterAloneWaitsForTheWritersUnderWay) {
    service::PostgresDb first, alone;
    ASSERT_TRUE(first.open(config().dbPath));
    ASSERT_TRUE(alone.open(config().dbPath));
    first.exec("CREATE TABLE pair (name TEXT PRIMARY KEY, n BIGINT); INSERT INTO pair VALUES "
               "('x', 1), ('y', 1)");

    using Mode = service::Db::Mode;
    first.begin(Mode::Write);
    EXPECT_EQ(first.count("SELECT n FROM pair WHERE name = 'x'"), 1);
    auto other = std::async(std::launch::async, [&]() -> std::string {
        try {
            alone.begin(Mode::Exclusive);
            const std::int64_t y = alone.count("SELECT n FROM pair WHERE name = 'y'");
            alone.run("UPDATE pair SET n = ? WHERE name = 'x'", {y + 1});
            alone.commit();
            return "committed";
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    std::string firstEnd = "committed";
    try {
        first.run("UPDATE pair SET n = 2 WHERE name = 'y'");
        first.commit();
    } catch (const std::exception& e) {
        firstEnd = e.what();
    }
    EXPECT_EQ(firstEnd, "committed");
    EXPECT_EQ(other.get(), "committed");
    // The one alone came second, and saw the first's write.
    EXPECT_EQ(first.count("SELECT n FROM pair WHERE name = 'x'"), 3);
}

// A statement run later travels with the next statement or the commit: its failure fails
// that one, nothing of the transaction is kept, the writers' lock is left and the connection
// serves the next transaction.
TEST_F(PostgresStore, AFailedStatementRunLaterFailsWhatItIsSentWith) {
    service::PostgresDb db;
    ASSERT_TRUE(db.open(config().dbPath));
    db.exec("CREATE TABLE kept (n BIGINT PRIMARY KEY)");
    using Mode = service::Db::Mode;
    const struct {
        const char* name;
        Mode mode;
        bool endByCommit; // else by the next statement
    } cases[] = {{"next statement", Mode::Write, false},
                 {"commit", Mode::Write, true},
                 {"row-locked commit", Mode::RowLocked, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db.begin(c.mode);
        db.runLater("INSERT INTO kept (n) VALUES (?)", {std::int64_t{1}});
        db.runLater("INSERT INTO kept (n) VALUES (?)", {std::int64_t{1}}); // the same key
        if (c.endByCommit) {
            EXPECT_THROW(db.commit(), service::detail::DbError);
        } else {
            EXPECT_THROW(db.count("SELECT COUNT(*) FROM kept"), service::detail::DbError);
        }
        db.rollback();
        EXPECT_TRUE(db.healthy());
        EXPECT_EQ(db.count("SELECT COUNT(*) FROM kept"), 0);
        EXPECT_EQ(advisoryLocks(db), 0);
    }
    // And one that succeeds is stored with the statement after it.
    db.begin(Mode::Write);
    db.runLater("INSERT INTO kept (n) VALUES (?)", {std::int64_t{2}});
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM kept"), 1);
    db.commit();
    EXPECT_EQ(db.count("SELECT n FROM kept"), 2);
}

// Statements asked travel with the next one or the commit; each answer holds its own rows,
// and a failure shows at the answer waited for, leaving no lock behind.
TEST_F(PostgresStore, AskedStatementsAreAnsweredWithWhatTheyAreSentWith) {
    service::PostgresDb db;
    ASSERT_TRUE(db.open(config().dbPath));
    db.exec("CREATE TABLE asked (n BIGINT PRIMARY KEY)");
    using Mode = service::Db::Mode;
    db.begin(Mode::Write);
    const auto inserted = db.ask("INSERT INTO asked (n) VALUES (?), (?) RETURNING n",
                                 {std::int64_t{1}, std::int64_t{2}});
    const auto counted = db.ask("SELECT COUNT(*) FROM asked");
    db.commit();
    const std::vector<service::Row> rows = db.answer(inserted);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].integer(0), 2);
    const std::vector<service::Row> count = db.answer(counted);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].integer(0), 2);

    for (Mode mode : {Mode::Read, Mode::RowLocked}) {
        db.begin(mode);
        db.ask("SELECT n / (n - n) FROM asked"); // division by zero
        const auto after = db.ask("SELECT COUNT(*) FROM asked");
        EXPECT_THROW(db.answer(after), service::detail::DbError);
        db.rollback();
        EXPECT_TRUE(db.healthy());
        EXPECT_EQ(advisoryLocks(db), 0);
    }
}

// Two row-locked writers on one row: the second waits for the first and decides on the value
// it committed (no serialization failure), and an exclusive writer waits for both.
TEST_F(PostgresStore, RowLockedWritersOnOneRowFollowEachOther) {
    service::PostgresDb first, second, alone;
    ASSERT_TRUE(first.open(config().dbPath));
    ASSERT_TRUE(second.open(config().dbPath));
    ASSERT_TRUE(alone.open(config().dbPath));
    first.exec("CREATE TABLE best (id TEXT PRIMARY KEY, value BIGINT NOT NULL)");
    const std::string raise = "INSERT INTO best (id, value) VALUES ('u', ?) ON CONFLICT (id) DO "
                              "UPDATE SET value = excluded.value WHERE excluded.value > "
                              "best.value";
    using Mode = service::Db::Mode;
    first.begin(Mode::RowLocked);
    first.run(raise, {std::int64_t{7}});
    auto later = std::async(std::launch::async, [&]() -> std::string {
        try {
            second.begin(Mode::RowLocked);
            const std::int64_t changed = second.run(raise, {std::int64_t{5}}); // waits
            second.commit();
            return "committed, changed " + std::to_string(changed);
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    auto last = std::async(std::launch::async, [&]() -> std::int64_t {
        alone.begin(Mode::Exclusive);
        const std::int64_t value = alone.count("SELECT value FROM best WHERE id = 'u'");
        alone.commit();
        return value;
    });
    first.commit();
    // 5 arrived beside 7 and lost to it on 7's committed row.
    EXPECT_EQ(later.get(), "committed, changed 0");
    EXPECT_EQ(last.get(), 7);
}

// A process's requests beyond its connections wait for one, and a connection the server cuts
// is replaced: a request on it may fail, the next ones are answered.
TEST_F(PostgresStore, ThePoolWaitsForAConnectionAndReplacesACutOne) {
    service::Config c = config();
    c.dbConnections = 2;
    LocalService local(c);
    auto made =
        call(*local.client(), "POST", "users.json",
             formText({{"email", "pool@example.test"}, {"password", "pw"}, {"username", "pool"}}));
    ASSERT_EQ(made.status, 200) << made.text;
    auto login = call(*local.client(), "POST", "user_sessions/user_login.json",
                      formText({{"login", "pool@example.test"}, {"password", "pw"}}));
    const std::string token = login.body.value("auth_token", std::string());
    ASSERT_FALSE(token.empty()) << login.text;
    const std::string path = std::string("leaderboards/") + KMH_BOARD + "/scores.json";

    std::vector<std::future<int>> answers;
    for (int i = 0; i < 12; ++i)
        answers.push_back(std::async(std::launch::async, [&, i] {
            auto cli = local.client();
            return call(*cli, "POST", path,
                        formText({{"auth_token", token}, {"value", std::to_string(100 + i)}}))
                .status;
        }));
    for (auto& answer : answers)
        EXPECT_EQ(answer.get(), 200);
    {
        service::PostgresDb watcher;
        ASSERT_TRUE(watcher.open(server));
        EXPECT_LE(watcher.count("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?", {name}),
                  2);
    }

    service::PostgresDb admin;
    ASSERT_TRUE(admin.open(server));
    EXPECT_GT(admin.count("SELECT COUNT(*) FROM (SELECT pg_terminate_backend(pid) FROM "
                          "pg_stat_activity WHERE datname = ?) cut",
                          {name}),
              0);
    auto cli = local.client();
    for (int i = 0; i < 2; ++i) // each cut connection may fail one request
        call(*cli, "GET", path, formText({{"auth_token", token}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(*cli, "GET", path, formText({{"auth_token", token}})).status, 200);
}

// Three processes under the load of a few hundred clients, one of them killed with -9 midway:
// every acknowledged score is stored once, and the survivors rank alike, each user's entry
// being their best stored score.
TEST_F(PostgresStore, ThreeProcessesUnderLoadSurviveAKilledOne) {
    std::signal(SIGPIPE, SIG_IGN); // writes to the killed process fail, and do not end this one
    testsupport::TempDir dir;
    const std::string db = config().dbPath;
    std::vector<std::unique_ptr<Process>> processes;
    {
        // Started together, on a new database.
        std::vector<std::future<std::unique_ptr<Process>>> starting;
        for (int i = 0; i < 3; ++i)
            starting.push_back(std::async(std::launch::async, [&, i] {
                return std::make_unique<Process>(db, dir / ("state" + std::to_string(i)));
            }));
        for (auto& s : starting)
            processes.push_back(s.get());
    }
    for (const auto& p : processes)
        ASSERT_GT(p->port, 0) << "a process did not start";

    constexpr int USERS = 50, CLIENTS = 200, EACH = 4;
    std::vector<std::string> tokens;
    std::vector<std::unique_ptr<httplib::SSLClient>> setup;
    for (const auto& p : processes)
        setup.push_back(p->client());
    for (int u = 0; u < USERS; ++u) {
        // Made on one process, signed in on another.
        auto& maker = setup[u % 3];
        const std::string email = "driver" + std::to_string(u) + "@example.test";
        auto made = call(*maker, "POST", "users.json",
                         formText({{"email", email},
                                   {"password", "pw"},
                                   {"username", "driver" + std::to_string(u)}}));
        ASSERT_EQ(made.status, 200) << made.text;
        auto login = call(*setup[(u + 1) % 3], "POST", "user_sessions/user_login.json",
                          formText({{"login", email}, {"password", "pw"}}));
        ASSERT_TRUE(login.body.contains("auth_token")) << login.text;
        tokens.push_back(login.body["auth_token"]);
    }

    std::mutex mutex;
    std::condition_variable acknowledgedMore;
    std::map<std::string, double> acknowledged; // score id: value
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            std::vector<std::unique_ptr<httplib::SSLClient>> own;
            for (const auto& p : processes)
                own.push_back(p->client());
            for (int k = 0; k < EACH; ++k) {
                // Spread over the processes; the killed one's requests fail, unacknowledged.
                const size_t to = static_cast<size_t>(c + k) % own.size();
                const double value = 100 + c * 0.25 + k * 0.001;
                auto answer = call(*own[to], "POST",
                                   std::string("leaderboards/") + KMH_BOARD + "/scores.json",
                                   formText({{"auth_token", tokens[c % USERS]},
                                             {"value", std::to_string(value)}}));
                if (answer.status != 200) continue;
                std::lock_guard lock(mutex);
                acknowledged.emplace(answer.body["_id"].get<std::string>(),
                                     answer.body["value"].get<double>());
                acknowledgedMore.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(mutex);
        const bool third = acknowledgedMore.wait_for(lock, std::chrono::seconds(120), [&] {
            return acknowledged.size() >= CLIENTS * EACH / 3;
        });
        EXPECT_TRUE(third) << "a third of the load was not acknowledged in 2 minutes";
    }
    processes[2]->kill();
    for (auto& t : clients)
        t.join();
    processes.pop_back();
    ASSERT_GT(acknowledged.size(), size_t{CLIENTS * EACH / 2});

    // Every acknowledged score is stored, once (ids are the scores' keys).
    PGconn* conn = PQconnectdb(db.c_str());
    PGresult* stored = PQexec(conn, "SELECT id, value FROM scores");
    ASSERT_EQ(PQresultStatus(stored), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    std::map<std::string, int> copies;
    for (int r = 0; r < PQntuples(stored); ++r)
        ++copies[PQgetvalue(stored, r, 0)];
    PQclear(stored);
    // Each user's entry is their best stored score.
    PGresult* wrong = PQexec(conn, "SELECT COUNT(*) FROM best_scores b WHERE b.value <> (SELECT "
                                   "MAX(s.value) FROM scores s WHERE s.user_id = b.user_id AND "
                                   "s.leaderboard_id = b.leaderboard_id)");
    ASSERT_EQ(PQresultStatus(wrong), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    EXPECT_STREQ(PQgetvalue(wrong, 0, 0), "0");
    PQclear(wrong);
    PQfinish(conn);
    int missing = 0;
    for (const auto& [id, value] : acknowledged)
        if (copies[id] != 1) ++missing;
    EXPECT_EQ(missing, 0) << "acknowledged scores lost or doubled";

    // The survivors rank alike: best first, ranks 1, 2, 3...
    std::vector<Json> boards;
    for (const auto& p : processes)
        boards.push_back(call(*p->client(), "GET",
                              std::string("leaderboards/") + KMH_BOARD + "/scores.json",
                              formText({{"auth_token", tokens[0]}}))
                             .body);
    ASSERT_TRUE(boards[0].is_array());
    EXPECT_EQ(boards[0].size(), size_t{USERS});
    EXPECT_EQ(boards[0], boards[1]);
    for (size_t i = 0; i < boards[0].size(); ++i) {
        EXPECT_EQ(boards[0][i]["rank"], i + 1);
        if (i > 0) {
            EXPECT_GE(boards[0][i - 1]["value"].get<double>(), boards[0][i]["value"].get<double>());
        }
    }
}

} // namespace
} // namespace servicetest
