// The PostgreSQL store itself: the run is on a PostgreSQL server (never SQLite by mistake),
// services started together on a new database migrate it once and seed it once, and what
// one process writes the others see.
#include "service_fixture.h"

#include "service/schema.h"

#include <future>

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
        if (!server.empty()) postgresAdmin(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    service::Config config() const {
        service::Config c = LocalService::defaults();
        c.dbPath = postgresDatabase(server, name);
        return c;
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
    auto made = call(*a, "POST", "users.json",
                     formText({{"email", "Shared@Example.test"}, {"password", "pw"},
                               {"username", "shared"}}));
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

} // namespace
} // namespace servicetest
