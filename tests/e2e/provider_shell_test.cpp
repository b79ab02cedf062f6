// The shell's `provider NAME ARGS...` reaching the provider's show, with quoted arguments,
// and the start-up with and without keys, through the velmora executable.
#include "velmora_run.h"

namespace {

using e2e::velmora;

// Sends `provider` commands to the velmora executable and checks what appears on the display, or
// how the script stops. The settings are read at start-up, so keys() must run before velmora() in
// a test that wants the provider on. The dumps taken between commands are then searched by node
// name, and textsOf() flattens the subtree found into a list that can be compared whole.
class ProviderShell : public ::testing::Test {
protected:
    std::string root = e2e::scratch("run");
    std::string data = root + "/data";
    void SetUp() override { std::filesystem::create_directories(data); }
    // Written under the name velmora looks for in its data directory, so no option is needed. The
    // keys are fillers of 40 equal letters.
    void keys() {
        std::ofstream(data + "/velmora.settings")
            << R"({"HC_Access_Key":")" << std::string(40, 'a') << R"(","HC_Secret_Key":")"
            << std::string(40, 'b') << R"("})";
    }
};

// Every text under a node of a dump, in drawing order.
void textsOf(const platform::Json& n, std::vector<std::string>& out) {
    // A node's own text goes in before those of its children, which fixes the order the expected
    // lists rely on.
    if (n.contains("text")) out.push_back(n["text"]);
    if (n.contains("children"))
        for (const auto& c : n["children"])
            textsOf(c, out);
}

// A node that was not found gives an empty list, so the comparison fails with a readable message
// instead of following a null pointer.
std::vector<std::string> textsOf(const platform::Json* n) {
    std::vector<std::string> out;
    if (n) textsOf(*n, out);
    return out;
}

TEST_F(ProviderShell, ScriptsReachShowWithQuotedArguments) {
    keys();
    // The quotes keep First Lap together as one argument. Each wait of 4000 ms lets the notice
    // before it leave the display, so the next dump does not hold both.
    const auto r = velmora(data, "provider unlock_achievement \"First Lap\" 10\n"
                                 "dump " +
                                     root +
                                     "/achievement.json\n"
                                     "wait 4000\n"
                                     "provider post_highscore 1000\n"
                                     "dump " +
                                     root +
                                     "/highscore.json\n"
                                     "wait 4000\n"
                                     "provider leaderboards\n"
                                     "dump " +
                                     root +
                                     "/welcome.json\n"
                                     "quit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    const auto achievement = e2e::readJson(root + "/achievement.json");
    EXPECT_EQ(textsOf(e2e::node(achievement["display"], "halvaneUnlockAchievement")),
              (std::vector<std::string>{"First Lap", "10"}));
    const auto highscore = e2e::readJson(root + "/highscore.json");
    EXPECT_FALSE(e2e::node(highscore["display"], "halvaneUnlockAchievement")) << "gone by then";
    EXPECT_EQ(textsOf(e2e::node(highscore["display"], "halvaneSubmitHighscore")),
              (std::vector<std::string>{"New Highscore!!!", "1,000"}));
    // Signed out, a section asks for a sign-in.
    const auto welcome = e2e::readJson(root + "/welcome.json");
    // Takes the whole display from its root, since only the presence of the greeting matters and
    // not the node that holds it.
    const auto texts = textsOf(&welcome["display"]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Welcome!"), texts.end());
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
    // A bad command ends the script with status 1, unlike the 2 of a failed start, and the message
    // carries the script's line number, here 1 because the command comes first.
    for (const auto& c : cases) {
        const auto r = velmora(data, std::string(c.line) + "\nquit\n");
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.errors.find(std::string(":1: ") + c.error), std::string::npos) << r.errors;
    }
}

TEST_F(ProviderShell, WithoutKeysTheProviderIsOffAndTheAppStarts) {
    // Without keys() the same command is only logged as having no effect: the script goes on to
    // its next lines and the run still ends with 0.
    const auto r = velmora(data, "provider leaderboards\nlocation 10\nquit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.logged(
        "ERROR: You must supply a accessKey obtained from https://developers.halvane.test"));
    EXPECT_TRUE(r.logged("provider: the provider is off (its reason is on the log)"));
    EXPECT_TRUE(r.logged("saved unit was: km/h")) << "the start-up went on";
}

} // namespace
