// The files the service keeps and reads: the database with its WAL and SHM files is
// owner-only whatever the umask, another process writing to it holds up no read and makes a
// write wait rather than fail, and a settings file or seed nested too deep is refused.
#include "service_fixture.h"
#include "support/temp_dir.h"

#include "service/backend.h"
#include "service/config.h"
#include "service/schema.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <sodium.h>
#include <sys/stat.h>

namespace servicetest {
namespace {

using testsupport::TempDir;

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 07777; // no such file: never owner-only
    return st.st_mode & 0777;
}

class Umask {
public:
    explicit Umask(mode_t mask) : _old(::umask(mask)) {}
    ~Umask() { ::umask(_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t _old;
};

class DatabaseFiles : public testing::TestWithParam<mode_t> {};

TEST_P(DatabaseFiles, AreOwnerOnlyWhateverTheUmask) {
    TempDir dir;
    service::Config config = LocalService::defaults();
    config.dbPath = dir / "service.db";
    {
        Umask mask(GetParam());
        service::Backend backend(config);
        const common::Status opened = backend.open();
        ASSERT_TRUE(opened) << opened.error();
        // A write while the database is open: the WAL and SHM files exist now.
        ASSERT_TRUE(backend.transact([](service::Db& db) {
            db.run("INSERT INTO counters (name, value) VALUES ('probe', 1)");
        }));
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(config.dbPath + suffix), 0600u) << "service.db" << suffix;
    }
    // And it opens again, with what it kept.
    service::Backend again(config);
    const common::Status reopened = again.open();
    EXPECT_TRUE(reopened) << reopened.error();
}

INSTANTIATE_TEST_SUITE_P(Umasks, DatabaseFiles, testing::Values(0, 022, 027, 0277),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "umask%04o", unsigned(info.param));
                             return std::string(name);
                         });

std::string basicHeader() {
    const std::string plain = std::string(ACCESS_KEY) + ":" + SECRET_KEY;
    std::string encoded(sodium_base64_ENCODED_LEN(plain.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.pop_back();
    return "Basic " + encoded;
}

TEST(DatabaseFiles, AnotherWriterHoldsUpNoReadAndDelaysAWrite) {
    TempDir dir;
    service::Config config = LocalService::defaults();
    config.dbPath = dir / "service.db";
    service::Backend backend(config);
    const common::Status opened = backend.open();
    ASSERT_TRUE(opened) << opened.error();

    // Another process in the middle of a write.
    service::SqliteDb other;
    ASSERT_TRUE(other.open(config.dbPath));
    other.exec("BEGIN IMMEDIATE");
    other.run("INSERT INTO counters (name, value) VALUES ('other', 1)");

    const service::Reply read = backend.handle({"GET", "/info.json", {}, basicHeader()});
    EXPECT_EQ(read.status, 200) << read.body.dump();

    // A write waits for the other to end, within the busy timeout, instead of failing.
    auto write = std::async(std::launch::async, [&] {
        return backend.handle({"POST", "/admin/news", {{"title", "Held"}}, basicHeader()});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the other's write goes on
    other.exec("COMMIT");
    const service::Reply written = write.get();
    EXPECT_EQ(written.status, 200) << written.body.dump();
}

// A database kept from the first version is brought up to date at start, keeping its rows,
// and its boards take the seed's maxima; one from a later version than this one is refused.
TEST(DatabaseFiles, AKeptDatabaseIsMigratedAtStart) {
    TempDir dir;
    service::Config config = LocalService::defaults();
    config.dbPath = dir / "service.db";
    {
        service::SqliteDb old;
        ASSERT_TRUE(old.open(config.dbPath));
        old.exec(service::detail::SCHEMA);
        old.run("INSERT INTO game (id, name) VALUES ('76656c6d6f72610000000001', 'Velmora')");
        old.run("INSERT INTO leaderboards (id, name, sort_order, created_at) VALUES (?, 'Top', "
                "'desc', '2026-12-01T00:00:00Z')",
                {std::string(KMH_BOARD)});
        old.run("INSERT INTO users (id, username, created_at, updated_at) VALUES "
                "('0123456789abcdef01234567', 'Kept', 'x', 'x')");
    }
    {
        service::Backend backend(config);
        const common::Status opened = backend.open();
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(backend.transact([](service::Db& db) {
            EXPECT_EQ(db.schemaVersion(), service::detail::SCHEMA_VERSION);
            EXPECT_EQ(db.count("SELECT COUNT(*) FROM users WHERE username = 'Kept'"), 1);
            auto board =
                db.one("SELECT max_value FROM leaderboards WHERE id = ?", {std::string(KMH_BOARD)});
            ASSERT_TRUE(board);
            EXPECT_DOUBLE_EQ(board->real(0), 1854);
            EXPECT_EQ(db.count("SELECT COUNT(*) FROM audit"), 0);
            db.setSchemaVersion(99);
        }));
    }
    service::Backend later(config);
    const common::Status refused = later.open();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("schema version 99"), std::string::npos) << refused.error();
}

std::string nested(int depth) {
    return R"({"HC_Access_Key":"k","deep":)" + std::string(std::size_t(depth), '[') +
           std::string(std::size_t(depth), ']') + "}";
}

TEST(ServiceJson, FilesNestedDeeperThanTheLimitAreNotJson) {
    TempDir dir;
    const std::string settings = dir / "settings.json";
    const std::string seed = dir / "seed.json";
    struct Case {
        int depth;
        bool read;
    } cases[] = {{service::detail::JSON_MAX_DEPTH - 1, true},
                 {service::detail::JSON_MAX_DEPTH, false},
                 {50000, false}};
    for (const Case& c : cases) {
        std::ofstream(settings) << nested(c.depth);
        std::string args[] = {"velmora-service", "--settings", settings, "--secret-key", "s"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data()};
        auto parsed = service::parseOptions(5, argv);
        EXPECT_EQ(parsed.ok(), c.read) << c.depth << ": " << (parsed ? "" : parsed.error());
        if (!c.read && !parsed) {
            EXPECT_EQ(parsed.error(), "settings file is not a JSON object") << c.depth;
        }

        // The same nesting in the seed, which the admin state hands out again.
        service::Config config = LocalService::defaults();
        config.seedPath = seed;
        std::ofstream(seed) << nested(c.depth);
        service::Backend backend(config);
        const common::Status opened = backend.open();
        EXPECT_EQ(opened.ok(), c.read) << c.depth << ": " << (opened ? "" : opened.error());
        if (!c.read && !opened) {
            EXPECT_EQ(opened.error(), "the seed is not a JSON object") << c.depth;
        }
    }
}

} // namespace
} // namespace servicetest
