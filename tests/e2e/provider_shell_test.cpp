// The shell's `provider NAME ARGS...` reaching the provider's show, with quoted arguments,
// and the start-up with and without keys, through the velmora executable.
#include "velmora_run.h"

namespace {

using e2e::velmora;

class ProviderShell : public ::testing::Test {
protected:
    std::string root = e2e::scratch("run");
    std::string data = root + "/data";
    void SetUp() override { std::filesystem::create_directories(data); }
    void keys() {
        std::ofstream(data + "/velmora.settings")
            << R"({"HC_Access_Key":")" << std::string(40, 'a') << R"(","HC_Secret_Key":")"
            << std::string(40, 'b') << R"("})";
    }
};

TEST_F(ProviderShell, ScriptsReachShowWithQuotedArguments) {
    keys();
    const auto r = velmora(data, "provider unlock_achievement \"First Lap\" 10\n"
                                 "provider post_highscore 1000\n"
                                 "provider leaderboards\n"
                                 "dump " +
                                     root +
                                     "/welcome.json\n"
                                     "quit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.logged("halvaneGameProvider: this build has no halvaneUnlockAchievement"));
    EXPECT_TRUE(r.logged("halvaneGameProvider: this build has no halvaneSubmitHighscore"));
    // Signed out, a section asks for a sign-in.
    const auto welcome = e2e::readJson(root + "/welcome.json");
    EXPECT_NE(welcome.dump().find("\"Welcome!\""), std::string::npos);
    for (const auto& line : r.lines)
        EXPECT_EQ(line.find("ERROR: You must supply"), std::string::npos) << line;
}

TEST_F(ProviderShell, ABadNameOrMissingArgumentsStopTheScript) {
    keys();
    const struct {
        const char* line;
        const char* error;
    } cases[] = {{"provider nothing", "provider: no section nothing"},
                 {"provider unlock_achievement \"First Lap\"",
                  "provider: unlock_achievement takes a name and points"},
                 {"provider post_highscore", "provider: post_highscore takes a score"},
                 {"provider unlock_achievement \"First Lap 10", "provider: a quote is not closed"}};
    for (const auto& c : cases) {
        const auto r = velmora(data, std::string(c.line) + "\nquit\n");
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.errors.find(std::string(":1: ") + c.error), std::string::npos) << r.errors;
    }
}

TEST_F(ProviderShell, WithoutKeysTheProviderIsOffAndTheAppStarts) {
    const auto r = velmora(data, "provider leaderboards\nlocation 10\nquit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.logged(
        "ERROR: You must supply a accessKey obtained from https://developers.halvane.test"));
    EXPECT_TRUE(r.logged("provider: the provider is off (its reason is on the log)"));
    EXPECT_TRUE(r.logged("saved unit was: km/h")) << "the start-up went on";
}

} // namespace
