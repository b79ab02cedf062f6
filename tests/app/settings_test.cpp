/*
 * Checks how the settings are put together: built-in defaults, then one JSON file, then single
 * options, which win. The fixture gives each test a directory of its own; a test writes files
 * there, fills SettingsSources and looks at what loadSettings returns. A file that cannot be used
 * is reported through error and unusable in that result, and the messages must not repeat values
 * from the file.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class SettingsFiles : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velmora-settings-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // A parameterised test's name holds a slash, as in StopTheRunWithoutEchoingValues/Missing,
        // so the path can need two new levels, which create_directories makes in one call.
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadSettings reads it.
    void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
};

TEST(Settings, DefaultsMatchTheLocalServiceAndHoldNoSecrets) {
    app::Settings s;
    EXPECT_EQ(s.kmhLeaderboardId, "6b6d68000000000000000001");
    EXPECT_EQ(s.mphLeaderboardId, "6d7068000000000000000002");
    EXPECT_EQ(s.fbAppId.size(), 15u);
    EXPECT_EQ(s.adsAppId.size(), 9u);
    EXPECT_TRUE(s.HC_Access_Key.empty());
    EXPECT_TRUE(s.HC_Secret_Key.empty());
    EXPECT_TRUE(s.simulatorTestPassword.empty());
    // names() and field() have to agree: a listed name that field() does not know gives null here.
    for (auto name : app::Settings::names())
        EXPECT_NE(s.field(name), nullptr) << name;
}

TEST_F(SettingsFiles, DataDirFileThenOptionsWin) {
    write(dir / "velmora.settings",
          R"({"HC_Access_Key":"a1","HC_Secret_Key":"b2","HC_URL":"127.0.0.1:1","unknown":"x"})");
    app::SettingsSources src;
    src.dataDir = dir.string();
    src.serviceHost = "127.0.0.1:2";
    auto r = app::loadSettings(src);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.settings.HC_Access_Key, "a1");
    EXPECT_EQ(r.settings.HC_Secret_Key, "b2");
    // The file says port 1 and the option port 2, so the option is applied after the file. The
    // unknown key is listed in ignored and is no error.
    EXPECT_EQ(r.settings.HC_URL, "127.0.0.1:2");
    EXPECT_EQ(r.ignored, std::vector<std::string>{"unknown"});
}

TEST_F(SettingsFiles, SettingsOptionReplacesTheDataDirFile) {
    write(dir / "velmora.settings", R"({"HC_Access_Key":"data"})");
    write(dir / "other.json", R"({"HC_Access_Key":"option","simulatorTestPassword":"pw"})");
    app::SettingsSources src;
    src.dataDir = dir.string();
    src.settingsFile = (dir / "other.json").string();
    auto r = app::loadSettings(src);
    EXPECT_EQ(r.settings.HC_Access_Key, "option");
    EXPECT_EQ(r.settings.simulatorTestPassword, "pw");
}

TEST_F(SettingsFiles, AbsentDataDirFileGivesDefaults) {
    app::SettingsSources src;
    src.dataDir = dir.string();
    auto r = app::loadSettings(src);
    // Absence is fine only for the file looked up in the data directory; a file named through
    // settingsFile that is missing stops the run, as the Missing case below shows.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.settings.HC_URL, app::Settings{}.HC_URL);
}

// A settings file that is no plain file of a sane size stops the run, named, at once (a FIFO
// with no writer used to hang the start; a link to /dev/zero to fill the memory).
TEST_F(SettingsFiles, HostileFilesAreUnreadableAtOnceInEitherPlace) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"device link", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"oversized",
         [](const fs::path& p) {
             // One byte over the limit, the smallest size that must be refused.
             std::ofstream(p) << std::string(app::MAX_SETTINGS_FILE_BYTES + 1, ' ');
         }},
    };
    for (const auto& c : cases) {
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (named ? " --settings" : " in the data directory"));
            const fs::path file = named ? dir / "named.json" : dir / "velmora.settings";
            fs::remove(file);
            c.make(file);
            app::SettingsSources src;
            src.dataDir = dir.string();
            if (named) src.settingsFile = file.string();
            ::alarm(20); // a blocking read would hang here for good
            // SIGALRM ends the process by default, so a hang turns into a failed run after 20
            // seconds. The alarm(0) after the call cancels the timer, which would otherwise hit a
            // later test.
            const auto r = app::loadSettings(src);
            ::alarm(0);
            EXPECT_TRUE(r.unusable);
            EXPECT_NE(r.error.find("cannot read the settings file " + file.string()),
                      std::string::npos)
                << r.error;
            // Removes a link itself and not the device it points to.
            fs::remove(file);
        }
    }
}

struct BadCase {
    const char* name;
    const char* text; // null: the file is missing
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadSettings : public SettingsFiles, public testing::WithParamInterface<BadCase> {};

TEST_P(BadSettings, StopTheRunWithoutEchoingValues) {
    const fs::path file = dir / "s.json";
    if (GetParam().text) write(file, GetParam().text);
    app::SettingsSources src;
    src.dataDir = dir.string();
    src.settingsFile = file.string();
    src.caFile = "/ca.pem";
    auto r = app::loadSettings(src);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.error.find("sekrit"), std::string::npos);
    // A run does not go on without the keys the user meant to give it.
    EXPECT_TRUE(r.unusable) << r.error;
    // In the NonText case the access key is valid and comes first, yet it is not kept: one bad
    // value discards the whole file. Options such as caFile still apply.
    EXPECT_TRUE(r.settings.HC_Access_Key.empty());
    EXPECT_EQ(r.settings.caFile, "/ca.pem");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    testing::Values(BadCase{"Missing", nullptr}, BadCase{"NotJson", "HC_Access_Key=sekrit"},
                    BadCase{"NotAnObject", R"(["sekrit"])"},
                    BadCase{"NonText", R"({"HC_Access_Key":"sekrit","HC_Secret_Key":5})"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
