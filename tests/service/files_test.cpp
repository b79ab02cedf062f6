// The files the service reads: a settings file or seed nested too deep is refused.
#include "service_fixture.h"
#include "support/temp_dir.h"

#include "service/backend.h"
#include "service/config.h"

#include <fstream>

namespace servicetest {
namespace {

using testsupport::TempDir;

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
        EXPECT_EQ(parsed.config.has_value(), c.read) << c.depth << ": " << parsed.error;
        if (!c.read) {
            EXPECT_EQ(parsed.error, "settings file is not a JSON object") << c.depth;
        }

        // The same nesting in the seed, which the admin state hands out again.
        service::Config config = LocalService::defaults();
        config.seedPath = seed;
        std::ofstream(seed) << nested(c.depth);
        service::Backend backend(config);
        const auto error = backend.open();
        EXPECT_EQ(!error, c.read) << c.depth << ": " << error.value_or("");
        if (!c.read) {
            EXPECT_EQ(error, "the seed is not a JSON object") << c.depth;
        }
    }
}

} // namespace
} // namespace servicetest
