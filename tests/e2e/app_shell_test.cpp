// The speedometer in the shell: layout through `dump`, the stored unit and records across
// restarts on one data directory, the reset alert's buttons, the first start and the token
// move, files that cannot be read, no core dump, and the libraries a headless run loads, all
// through the velmora executable.
#include "platform/base/data_lock.h"
#include "support/param_name.h"
#include "velmora_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace {

using e2e::node;
using e2e::velmora;

// Runs the executable end to end on a scratch data directory and checks its exit status, log,
// error output and the JSON it leaves behind. Most of the work goes through run(), which frames a
// test's commands with a fixed clock and two closing dumps and parses those into dump and prefs;
// the lookup helpers and expectLayout read only that state, so they mean something only after a
// run(). Successive runs in one test share nothing but the files in data, which is how the restart
// tests work. Tests that need other options or expect a refused start call velmora() directly and
// judge its result instead.
class AppShell : public ::testing::Test {
protected:
    // Must stay declared before data, whose initialiser reads it: members are initialised in
    // declaration order.
    std::string root = e2e::scratch("run");
    std::string data = root + "/data";
    void SetUp() override { std::filesystem::create_directories(data); }

    // The closing dumps come after body, so they show the state body left, including alerts still
    // open. A body that is not empty has to end in a line break, or the dump command would join
    // its last line. The clock's date is the one the tests store as dateOfTodayRecordPreference,
    // so a stored daily record still counts as today's.
    e2e::Run run(const std::string& body) {
        auto r = velmora(data, "clock 2026-12-23T10:00:00\n" + body + "dump " + root +
                                   "/dump.json\npreferences " + root + "/prefs.json\nquit\n");
        // An expectation and not an assertion, since gtest's fatal assertions return without a
        // value and cannot stand in a function that returns one.
        EXPECT_EQ(r.status, 0) << r.errors;
        dump = e2e::readJson(root + "/dump.json");
        prefs = e2e::readJson(root + "/prefs.json");
        return r;
    }
    // The reference points into dump, so the next run() invalidates it. A missing name is recorded
    // as a failure, and the static value gives the caller something to refer to that outlives the
    // call.
    const platform::Json& at(const std::string& name) {
        static const platform::Json none;
        const auto* n = node(dump["display"], name);
        EXPECT_NE(n, nullptr) << name;
        return n ? *n : none;
    }
    // A node without text yields "?", which then shows up in the failed comparison.
    std::string text(const std::string& name) { return at(name).value("text", "?"); }
    // The indices are left, top, right, bottom, as the button rectangles in expectLayout show.
    double bound(const std::string& name, int i) { return at(name)["bounds"][i].get<double>(); }

    // Readouts are given in the order current, today, all-time, and there must be three. The right
    // edge of a readout is pinned at 258 and its unit starts at 259 whatever the text, so a long
    // number such as 1234.50 may only grow to the left.
    void expectLayout(const std::string& unit, const std::vector<std::string>& readouts) {
        const char* rows[3] = {"current", "today", "allTime"};
        // The rows are 96 apart, and each row's other heights are measured from its bottom. For
        // the first row, at 260, the unit ends at 253 and the two label lines are centred on 230
        // and 246.
        const double bottoms[3] = {260, 356, 452};
        for (int i = 0; i < 3; ++i) {
            const std::string r = std::string(rows[i]) + "Readout",
                              u = std::string(rows[i]) + "Unit";
            EXPECT_EQ(text(r), readouts[std::size_t(i)]);
            EXPECT_NEAR(bound(r, 2), 258, 0.01) << r;
            EXPECT_NEAR(bound(r, 3), bottoms[i], 0.01) << r;
            EXPECT_EQ(text(u), unit);
            EXPECT_NEAR(bound(u, 0), 259, 0.01) << u;
            EXPECT_NEAR(bound(u, 3), bottoms[i] - 7, 0.01) << u;
            // Comparing the middle of the top and bottom edges keeps the check independent of the
            // label's own height.
            const double c1 = (bound(std::string(rows[i]) + "Label1", 1) +
                               bound(std::string(rows[i]) + "Label1", 3)) /
                              2;
            const double c2 = (bound(std::string(rows[i]) + "Label2", 1) +
                               bound(std::string(rows[i]) + "Label2", 3)) /
                              2;
            EXPECT_NEAR(c1, bottoms[i] - 30, 0.01);
            EXPECT_NEAR(c2, bottoms[i] - 14, 0.01);
            EXPECT_NEAR(bound(std::string(rows[i]) + "Label1", 0), 40, 0.01);
        }
        EXPECT_EQ(text("currentLabel1"), "CURRENT");
        EXPECT_EQ(text("currentLabel2"), "SPEED");
        EXPECT_EQ(text("todayLabel1"), "TODAY'S");
        EXPECT_EQ(text("todayLabel2"), "RECORD");
        EXPECT_EQ(text("allTimeLabel1"), "ALL-TIME");
        EXPECT_EQ(text("allTimeLabel2"), "RECORD");
        EXPECT_DOUBLE_EQ(at("grid")["alpha"].get<double>(), 0.2);
        // Both markers are checked, so a switch that shows the new one without hiding the old one
        // fails.
        EXPECT_EQ(at("kmhSelected")["isVisible"].get<bool>(), unit == "km/h");
        EXPECT_EQ(at("mphSelected")["isVisible"].get<bool>(), unit == "mph");
        // The tolerance has to be far below the expected value: the 0.01 used for positions would
        // also let a fully transparent 0 pass.
        EXPECT_NEAR(at("unitButton")["alpha"].get<double>(), 0.01, 1e-9);
        // The two rectangles mirror each other about x = 160. The taps elsewhere at (270, 65) and
        // (50, 65) fall inside the reset and the records button.
        const std::vector<double> reset = {227.5, 44, 312.5, 86}, records = {7.5, 44, 92.5, 86};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(bound("resetButton", i), reset[std::size_t(i)], 0.01);
            EXPECT_NEAR(bound("recordsButton", i), records[std::size_t(i)], 0.01);
        }
    }
    // Returns JSON text, so a string comes back with its quotes and a number as it is written,
    // such as 2.0. A key that is not there reads as "absent" in quotes, which is what the callers
    // compare with.
    std::string prefText(const char* key) {
        return prefs.value(key, platform::Json("absent")).dump();
    }

    // Each run() overwrites both, so after several runs they describe the last one only.
    platform::Json dump, prefs;
};

// The empty body leaves the start alert unanswered, so it is still in the dump. Other tests begin
// with "alert 1" to press its single button.
TEST_F(AppShell, FirstStartOnAnEmptyDataDirectory) {
    auto r = run("");
    EXPECT_TRUE(r.logged("maxSpeedTodayFloat = 0"));
    EXPECT_TRUE(r.logged("facebookIDPreference not set yet"));
    EXPECT_TRUE(r.logged("saved unit was: km/h"));
    // The whole object is compared, so an unexpected key fails as well as a missing one;
    // dateOfTodayRecordPreference, for one, must not be there yet.
    EXPECT_EQ(prefs, platform::Json::parse(R"({"defaultSegmentUserPreference":1.0,
        "facebookIDPreference":"-","fbAccess_tokenPreference":"-",
        "maxSpeedEverPreference":0.0,"maxSpeedTodayPreference":0.0})"));
    expectLayout("km/h", {"0.00", "0.00", "0.00"});
    // Fatal, because the following lines index the first alert.
    ASSERT_EQ(dump["alerts"].size(), 1u);
    EXPECT_EQ(dump["alerts"][0]["title"], "Warning!");
    EXPECT_EQ(dump["alerts"][0]["buttons"],
              platform::Json::parse(R"(["I understand and accept!"])"));
}

// The stored speeds are in metres per second, and the expected readouts follow from a factor of
// 3.6 for km/h and 2.25 for mph. So 27.78 shows as 100.00 or 62.50, and 342.92 as 1234.50 or
// 771.56.
TEST_F(AppShell, LayoutInKmhAndMphWithLongReadouts) {
    // 1234.5 km/h all-time, 100 km/h today, then the unit switch.
    std::ofstream(data + "/preferences.json")
        << R"({"maxSpeedEverPreference":342.9166666666667,"maxSpeedTodayPreference":27.77777777777778,
              "dateOfTodayRecordPreference":"2026-12-23"})";
    run("alert 1\n");
    expectLayout("km/h", {"0.00", "100.00", "1234.50"});
    // This run starts from the files the previous one left. The start alert comes up again and is
    // answered before the tap that switches the unit.
    run("alert 1\ntap 160 65\n");
    expectLayout("mph", {"0.00", "62.50", "771.56"});
    // The unit is stored as a number: 2.0 for mph, 1.0 for km/h as on a first start.
    EXPECT_EQ(prefText("defaultSegmentUserPreference"), "2.0");
}

// Three runs on one directory: the first sets a record and switches to mph, the second only reads
// back, the third switches to km/h again.
TEST_F(AppShell, UnitAndRecordsSurviveARestart) {
    std::string speeds;
    // The first ten samples fill the averaging window, so the eleventh is the first that can set a
    // record. All are equal, so the average is 25 as well, shown as 25 * 2.25 = 56.25.
    for (int i = 0; i < 11; ++i)
        speeds += "location 25\n";
    auto first = run("alert 1\n" + speeds + "tap 160 65\n");
    EXPECT_TRUE(first.logged("Selected unit is: mph"));
    expectLayout("mph", {"56.25", "56.25", "56.25"});
    auto second = run("");
    EXPECT_TRUE(second.logged("saved unit was: mph"));
    EXPECT_TRUE(second.logged("maxSpeedTodayFloat = 25"));
    // The current speed is not carried over and starts at zero, while both records come back from
    // the preferences.
    expectLayout("mph", {"0.00", "56.25", "56.25"});
    run("alert 1\ntap 160 65\n");
    // The same stored 25 now reads 25 * 3.6 = 90.00, so switching the unit changes the display and
    // not the record.
    expectLayout("km/h", {"0.00", "90.00", "90.00"});
}

// One button of the reset alert, counted from 1, with the km/h readouts expected for the two
// records after it was pressed.
struct ResetCase {
    int button;
    const char* today;
    const char* ever;
    // gtest finds this through argument-dependent lookup and prints the case with it, where it
    // would otherwise show the raw bytes of the struct.
    friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << "button " << c.button; }
};
class ResetButtons : public AppShell, public testing::WithParamInterface<ResetCase> {};

// Starts from stored records of 10 and 20 m/s, that is 36.00 and 72.00 km/h, so an untouched
// record is told apart from a cleared one and from the other record.
TEST_P(ResetButtons, EachHasItsOutcomeAndKeepsTheDate) {
    std::ofstream(data + "/preferences.json")
        << R"({"maxSpeedEverPreference":20,"maxSpeedTodayPreference":10,
              "dateOfTodayRecordPreference":"2026-12-23"})";
    // The extra dump is taken between the tap and the button press, the only moment the reset
    // alert is open; the dump that run() appends shows the state after the press.
    run("alert 1\ntap 270 65\ndump " + root + "/alert.json\nalert " +
        std::to_string(GetParam().button) + "\n");
    const auto alert = e2e::readJson(root + "/alert.json")["alerts"];
    ASSERT_EQ(alert.size(), 1u);
    EXPECT_EQ(alert[0]["title"], "RESET RECORDS?");
    EXPECT_EQ(alert[0]["buttons"],
              platform::Json::parse(R"(["Reset daily record","Reset all-time record","Cancel"])"));
    EXPECT_TRUE(dump["alerts"].empty());
    expectLayout("km/h", {"0.00", GetParam().today, GetParam().ever});
    // The date stays even when the button clears the daily record.
    EXPECT_EQ(prefText("dateOfTodayRecordPreference"), "\"2026-12-23\"");
}

// Button 2 clears today's record along with the all-time one, button 1 leaves the all-time record
// alone, and button 3 changes neither.
INSTANTIATE_TEST_SUITE_P(Buttons, ResetButtons,
                         testing::Values(ResetCase{1, "0.00", "72.00"},
                                         ResetCase{2, "0.00", "0.00"},
                                         ResetCase{3, "36.00", "72.00"}),
                         velmora_test::PrintedName());

// The token starts in the plain preferences. After one start it must be in the credentials file
// and nowhere else the test can look: not in the dumped preferences, the preferences file or the
// log.
TEST_F(AppShell, AStoredTokenMovesIntoTheCredentialStorage) {
    std::ofstream(data + "/preferences.json") << R"({"fbAccess_tokenPreference":"EAAsecret42"})";
    auto r = run("");
    // The dash is the value a first start stores for a token that is not set.
    EXPECT_EQ(prefText("fbAccess_tokenPreference"), "\"-\"");
    EXPECT_NE(e2e::readText(data + "/credentials/secrets.json").find("EAAsecret42"),
              std::string::npos);
    EXPECT_EQ(e2e::readText(data + "/preferences.json").find("EAAsecret42"), std::string::npos);
    for (const auto& l : r.lines)
        EXPECT_EQ(l.find("EAAsecret42"), std::string::npos) << l;
}

// The second error arrives while the first alert is still open and must add an alert, not replace
// the first. An error carries no speed, so no record date may be stored either.
TEST_F(AppShell, LocationErrorsEachOpenTheirAlert) {
    auto r = run("alert 1\nlocation-error 1 no fix\nlocation-error 1 lost\n");
    ASSERT_EQ(dump["alerts"].size(), 2u);
    EXPECT_EQ(dump["alerts"][0]["title"], "GPS Location Error");
    EXPECT_EQ(dump["alerts"][1]["message"], "lost");
    EXPECT_TRUE(r.logged("Location error: no fix"));
    EXPECT_EQ(prefText("dateOfTodayRecordPreference"), "\"absent\"");
}

// A rise of today's record costs the log a fixed few lines of the app's own: the clients'
// request lines for its two submissions come only with --debug-requests. Each run rises once
// a sample after the first ten (the window full), so the runs differ by 30 and 60 rises.
TEST_F(AppShell, ARecordRiseCostsTheLogAFixedFewLines) {
    // Runs one script of steadily rising speeds and returns the number of log lines in all and of
    // those from the client. Each sample is 1 m/s faster than the last, so once the window is full
    // every further average beats the record.
    auto lines = [&](int samples, bool debugRequests) {
        std::string script = "clock 2026-12-23T10:00:00\nalert 1\n";
        for (int i = 0; i < samples; ++i)
            script += "location " + std::to_string(10 + i) + "\n";
        // The service is a loopback port where nothing is expected to answer, so the submissions
        // can be attempted without leaving the machine.
        std::vector<std::string> extra = {"--service", "127.0.0.1:1", "--record",
                                          root + "/outing.gpx"};
        if (debugRequests) extra.push_back("--debug-requests");
        // Every run needs an empty start. With the records of an earlier run still stored, the
        // first samples would no longer be rises and the line counts could not be compared.
        std::filesystem::remove_all(data);
        std::filesystem::remove(root + "/outing.gpx");
        std::filesystem::create_directories(data);
        const auto r = velmora(data, script + "quit\n", extra);
        EXPECT_EQ(r.status, 0) << r.errors;
        std::size_t client = 0;
        for (const auto& l : r.lines)
            client += l.starts_with("Halvane Cloud: ");
        return std::pair{r.lines.size(), client};
    };
    const auto [few, fewClient] = lines(20, false);
    const auto [more, moreClient] = lines(50, false);
    const auto [most, mostClient] = lines(80, false);
    EXPECT_EQ(fewClient + moreClient + mostClient, 0u);
    // Subtracting two runs cancels the lines for start and stop and for filling the window. Both
    // differences cover 30 rises, so a cost that grew with the number of rises would make the
    // second one larger.
    EXPECT_EQ(more - few, most - more) << "the same few lines for every rise";
    EXPECT_LE(more - few, 30u * 2) << "at most two lines a rise";
    // With the switch, the two submissions' request lines come with each rise.
    const auto [debugFew, debugFewClient] = lines(20, true);
    const auto [debugMore, debugMoreClient] = lines(50, true);
    // Thirty more rises with two submissions each and seven lines a request make at least 420 more
    // client lines.
    EXPECT_GE(debugMoreClient - debugFewClient, 30u * 2 * 7) << "seven lines a request";
    EXPECT_GT(debugMore - debugFew, more - few);
}

// Files that are there but cannot be read stop the run with a message naming them, and are
// kept as they were. As root (as CI runs) velmora runs as nobody, who owns the directories but
// not the file, so nothing but velmora itself keeps it from writing over the file; as another
// user the file loses its read permission.
struct UnreadableCase {
    const char* name;
    const char* file; // under the scratch directory
    // Valid content, so the missing permission is the only thing wrong with the file; it is also
    // compared afterwards to show that nothing was written.
    const char* text;
    bool byOption; // named by --settings
    friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};
class UnreadableFiles : public AppShell, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFiles, StopTheRunWithTheirNameAndAreKept) {
    // Has to match the ids passed to setpriv below.
    constexpr uid_t NOBODY = 65534;
    const std::string path = root + "/" + GetParam().file;
    const std::string dir = std::filesystem::path(path).parent_path().string();
    std::filesystem::create_directories(dir);
    std::ofstream(path) << GetParam().text;
    std::vector<std::string> front;
    // Root reads a file whatever its permission bits say, so taking them away proves something
    // only for an ordinary user.
    if (::geteuid() == 0) {
        // The dropped user needs to own the directories in order to work in them, while the file
        // stays with root. Where the file lies directly in data, both names are the same and the
        // second chown changes nothing.
        for (const std::string& d : {data, dir})
            ASSERT_EQ(::chown(d.c_str(), NOBODY, NOBODY), 0) << d;
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        front = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    } else {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    }
    std::vector<std::string> extra;
    if (GetParam().byOption) extra = {"--settings", path};
    const auto r = velmora(data, "quit\n", extra, front);
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("cannot read the"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(path + ": Permission denied"), std::string::npos) << r.errors;
    // Gives the test itself read access again when it runs as an ordinary user.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(e2e::readText(path), GetParam().text);
    // A file that could not be read says nothing about its content, so it must not be set aside as
    // corrupt.
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt-1"));
}

// The first three files lie where the run looks by itself, inside its data directory. The last
// lies outside and is found only because --settings names it.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFiles,
    testing::Values(
        UnreadableCase{"preferences", "data/preferences.json",
                       R"({"maxSpeedEverPreference":50,"defaultSegmentUserPreference":2})", false},
        UnreadableCase{"credentials", "data/credentials/secrets.json",
                       R"({"fbAccess_tokenPreference":"EAAsecret42"})", false},
        UnreadableCase{"dataDirSettings", "data/velmora.settings", R"({"HC_Access_Key":"k"})",
                       false},
        UnreadableCase{"settingsOption", "other.settings", R"({"HC_Access_Key":"k"})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppShell, ASecondRunOnTheDataDirectoryExitsWithTheFolderAndTheOtherProcess) {
    // The test process holds the lock itself, which is why the expected message carries its own
    // process id. The variable has to live until the run has ended.
    auto held = platform::DataDirLock::take(data);
    ASSERT_TRUE(held) << held.error();
    const auto r = velmora(data, "quit\n");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("the data directory " + data + " is in use by another run (process " +
                            std::to_string(::getpid()) + ")"),
              std::string::npos)
        << r.errors;
    EXPECT_FALSE(std::filesystem::exists(data + "/preferences.json")) << "it read or wrote on";
}

TEST_F(AppShell, AMissingSettingsFileStopsTheRun) {
    const auto r = velmora(data, "quit\n", {"--settings", root + "/none.settings"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("cannot read the settings file " + root +
                            "/none.settings: No such file or directory"),
              std::string::npos)
        << r.errors;
}

// What the user named on the command line or in a settings file must be usable, or the run
// stops at once naming it, instead of failing at the first request or going on without keys.
struct StartErrorCase {
    const char* name;
    const char* settingsText;         // the --settings file; null: none
    std::vector<std::string> options; // "ROOT" stands for the scratch directory
    const char* message;              // "ROOT" likewise
    friend void PrintTo(const StartErrorCase& c, std::ostream* os) { *os << c.name; }
};
class StartErrors : public AppShell, public testing::WithParamInterface<StartErrorCase> {};

// Every case gets the same set of prepared files, and its options pick the one that matters. The
// cases cannot spell out the scratch path, which is known only at run time, so they write ROOT for
// it.
TEST_P(StartErrors, StopTheRunNamingTheFileOrFolder) {
    // Each search starts again at the beginning, so the loop ends only as long as the scratch path
    // does not itself contain ROOT.
    const auto rooted = [this](std::string text) {
        for (auto at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT"))
            text.replace(at, 4, root);
        return text;
    };
    std::vector<std::string> options;
    for (const std::string& o : GetParam().options)
        options.push_back(rooted(o));
    // The settings text is rooted as well, since it may name a file, as the caFile case does.
    if (GetParam().settingsText) {
        std::ofstream(root + "/named.settings") << rooted(GetParam().settingsText);
        options.insert(options.end(), {"--settings", root + "/named.settings"});
    }
    std::ofstream(root + "/text.pem") << "not a certificate\n";
    std::filesystem::create_directories(root + "/folder");
    // Special and oversized files in place of the named ones: each refused before it is read.
    ASSERT_EQ(::mkfifo((root + "/named.fifo").c_str(), 0600), 0);
    // A copy, so that a run which did write to its replay file would not damage the fixture in the
    // source tree.
    std::filesystem::copy_file(VELMORA_SOURCE_DIR "/tests/platform/fixtures/lap.nmea",
                               root + "/lap.nmea");
    std::filesystem::create_symlink(root + "/lap.nmea", root + "/link.gpx");
    // The file must exist before it can be resized. Growing it writes no data, so on file systems
    // with sparse files it takes up hardly any space.
    std::ofstream(root + "/huge.nmea");
    // One byte over the limit of 2147483648. The cast is needed because 2 << 30 does not fit an
    // int.
    std::filesystem::resize_file(root + "/huge.nmea", (std::uintmax_t(2) << 30) + 1);
    std::ofstream(root + "/huge.script");
    // One byte over 16777216, the limit quoted for both scripts and certificate files.
    std::filesystem::resize_file(root + "/huge.script", (16 << 20) + 1);
    const auto r = velmora(data, "quit\n", options);
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find(rooted(GetParam().message)), std::string::npos) << r.errors;
}

// The messages are searched for as substrings, so some stop short of their end. A pipe without a
// writer would block the reader and /dev/zero never ends, hence the refusal by file type. Line
// breaks and escape characters in a name must come out as visible backslash sequences, so that a
// name can neither split the message nor control the terminal.
INSTANTIATE_TEST_SUITE_P(
    Named, StartErrors,
    testing::Values(
        StartErrorCase{"settingsNotAnObject",
                       R"(["HC_Access_Key"])",
                       {},
                       "the settings are not one JSON object (ROOT/named.settings)"},
        StartErrorCase{"settingsNotJson",
                       "HC_Access_Key=k",
                       {},
                       "the settings are not one JSON object (ROOT/named.settings)"},
        StartErrorCase{"caFileMissing",
                       nullptr,
                       {"--ca-file", "ROOT/none.pem"},
                       "cannot read the certificate authority ROOT/none.pem: No such file or "
                       "directory"},
        StartErrorCase{"caFileNoCertificate",
                       nullptr,
                       {"--ca-file", "ROOT/text.pem"},
                       "cannot read the certificate authority ROOT/text.pem: it holds no "
                       "certificate"},
        StartErrorCase{"caFileAFolder",
                       nullptr,
                       {"--ca-file", "ROOT/folder"},
                       "cannot read the certificate authority ROOT/folder: not a regular file"},
        StartErrorCase{"caFileTooLarge",
                       nullptr,
                       {"--ca-file", "ROOT/huge.script"},
                       "cannot read the certificate authority ROOT/huge.script: larger than "
                       "16777216 bytes"},
        StartErrorCase{"caFileFromSettings",
                       R"({"caFile":"ROOT/none.pem"})",
                       {},
                       "cannot read the certificate authority ROOT/none.pem"},
        StartErrorCase{"resourcesMissing",
                       nullptr,
                       {"--resources", "ROOT/none"},
                       "--resources ROOT/none: No such file or directory"},
        StartErrorCase{"resourcesAFile",
                       nullptr,
                       {"--resources", "ROOT/text.pem"},
                       "--resources ROOT/text.pem: not a folder"},
        // In place of the one the fixture gives.
        StartErrorCase{"scriptMissing",
                       nullptr,
                       {"--script", "ROOT/none.script"},
                       "velmora: cannot read the script ROOT/none.script: No such file or "
                       "directory"},
        StartErrorCase{"scriptFifo",
                       nullptr,
                       {"--script", "ROOT/named.fifo"},
                       "velmora: cannot read the script ROOT/named.fifo: not a regular file"},
        StartErrorCase{"scriptDevZero",
                       nullptr,
                       {"--script", "/dev/zero"},
                       "velmora: cannot read the script /dev/zero: not a regular file"},
        StartErrorCase{"scriptTooLarge",
                       nullptr,
                       {"--script", "ROOT/huge.script"},
                       "velmora: cannot read the script ROOT/huge.script: larger than 16777216 "
                       "bytes"},
        StartErrorCase{"replayFifo",
                       nullptr,
                       {"--replay", "ROOT/named.fifo"},
                       "cannot read the track ROOT/named.fifo: not a regular file"},
        StartErrorCase{"replayDevZero",
                       nullptr,
                       {"--replay", "/dev/zero"},
                       "cannot read the track /dev/zero: not a regular file"},
        StartErrorCase{"replayTooLarge",
                       nullptr,
                       {"--replay", "ROOT/huge.nmea"},
                       "cannot read the track ROOT/huge.nmea: larger than 2147483648 bytes"},
        StartErrorCase{"replayNameWithALineBreak",
                       nullptr,
                       {"--replay", "ROOT/two\nlines.nmea"},
                       "cannot read the track ROOT/two\\nlines.nmea: No such file"},
        StartErrorCase{"settingsNameWithALineBreak",
                       nullptr,
                       {"--settings", "ROOT/two\nlines.settings"},
                       "cannot read the settings file ROOT/two\\nlines.settings: No such file"},
        StartErrorCase{"caFileNameWithAnEscape",
                       nullptr,
                       {"--ca-file", "ROOT/\x1b[2Jca.pem"},
                       "cannot read the certificate authority ROOT/\\x1b[2Jca.pem: No such file"},
        StartErrorCase{"recordThroughALink",
                       nullptr,
                       {"--record", "ROOT/link.gpx"},
                       "the track ROOT/link.gpx is a symbolic link; refusing to write through it"},
        StartErrorCase{"recordOverAFileThatIsNoTrack",
                       nullptr,
                       {"--record", "ROOT/text.pem"},
                       "the track ROOT/text.pem is there and is no GPX track; refusing to "
                       "replace it"},
        StartErrorCase{"recordOverTheReplay",
                       nullptr,
                       {"--replay", "ROOT/lap.nmea", "--record", "ROOT/lap.nmea"},
                       "--record ROOT/lap.nmea is the --replay file itself"}),
    [](const auto& info) { return std::string(info.param.name); });

// The run holds keys, passwords and tokens in memory: killed by a signal that dumps core, it
// leaves none, whatever core size it was allowed when it started.
TEST_F(AppShell, DumpsNoCore) {
    // A million steps of the virtual clock, each a line of its own: the run is busy for
    // seconds after it takes its lock (one long wait would pass in a few milliseconds, the
    // clock jumping over the idle frames), far longer than the test needs it.
    const std::string longRun = root + "/long.script";
    {
        // The stream lives in a block of its own so that it is flushed and closed before the child
        // opens the script.
        std::ofstream script(longRun);
        for (int i = 0; i < 1000000; ++i)
            script << "wait 1\n";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_CORE, &limit);
        // Raises the soft limit as far as allowed, so that the zero read later comes from the
        // executable lowering it and not from a soft limit it inherited.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limit);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // A core file with a relative name lands in the working directory, so running in root puts
        // it where the scan at the end looks. The child leaves through _exit, which skips the exit
        // handlers it inherited from the test process.
        if (::chdir(root.c_str()) != 0) ::_exit(126);
        const std::string exe = VELMORA_BINARY_DIR "/sim/velmora";
        ::execl(exe.c_str(), exe.c_str(), "--headless", "--data-dir", data.c_str(), "--script",
                longRun.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The shell takes the lock of its data directory once it is up, long after its limits.
    bool up = false;
    // Polls every 50 ms, for about 20 seconds at most.
    for (int i = 0; i < 400 && !up; ++i) {
        up = std::filesystem::exists(data + "/velmora.lock");
        if (!up) ::usleep(50 * 1000);
    }
    EXPECT_TRUE(up) << "velmora never took its data directory";
    // Has to be read before the kill, while the process still runs with the limits it set.
    std::istringstream limits(e2e::readText("/proc/" + std::to_string(child) + "/limits"));
    std::string coreLimit;
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max core file size")) coreLimit = line;
    // Skips the label, which contains spaces itself, so that the next two words are the soft and
    // the hard limit. Both must be zero: with only the soft one lowered, the process could raise
    // it again.
    std::istringstream fields(coreLimit.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << coreLimit;
    EXPECT_EQ(hard, "0") << coreLimit;
    ::kill(child, SIGABRT);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Must hold before the core flag means anything; a child that had exited by itself, for
    // instance because exec failed, is caught here.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
    for (const auto& entry : std::filesystem::directory_iterator(root))
        EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
}

// A headless run on a data directory of its own never uses gpsd, the Secret Service or a
// window, so it loads none of their libraries (the loader's list of the files it opens).
TEST_F(AppShell, HeadlessRunLoadsNoLibraryItNeverUses) {
    // With this variable set, the glibc loader reports the files it handles on the error output,
    // which is why the libraries are looked for in r.errors.
    auto r = velmora(data, "wait 17\nquit\n", {}, {"env", "LD_DEBUG=files"});
    EXPECT_EQ(r.status, 0);
    // A library the run does load has to show up, or the absence of the others would prove
    // nothing.
    EXPECT_NE(r.errors.find("file=libcairo.so.2"), std::string::npos) << "no loader lines";
    // The names stop before the version number so that any version matches.
    for (const char* unused : {"file=libgps.so", "file=libsecret-1.so", "file=libSDL2"})
        EXPECT_EQ(r.errors.find(unused), std::string::npos) << unused;
}

// The start alert has been answered, so the one alert left must come from the tap on the records
// button.
TEST_F(AppShell, RecordsWithoutSignInAsksToLogIn) {
    run("alert 1\ntap 50 65\n");
    ASSERT_EQ(dump["alerts"].size(), 1u);
    EXPECT_EQ(dump["alerts"][0]["title"], "Facebook Login");
    EXPECT_EQ(dump["alerts"][0]["buttons"], platform::Json::parse(R"(["Login","Cancel"])"));
}

} // namespace
