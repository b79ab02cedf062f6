// The files the service keeps and reads: the database with its WAL and SHM files is
// owner-only whatever the umask, and a settings file or seed nested too deep is refused.
#include "service_fixture.h"
#include "support/temp_dir.h"

#include "service/backend.h"
#include "service/config.h"

#include <cstdio>
#include <fstream>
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
