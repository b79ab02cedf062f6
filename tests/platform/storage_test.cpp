// Preferences, credentials and files on disk: values keep their type across a reload, a
// crash never leaves a file that fails to load, unreadable files are kept aside, secrets stay
// owner-only and out of the log, and no file name leaves its directory.
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/base/storage/preferences.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using namespace platform;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::TempDir;

namespace {

using velmora_test::LogCapture;

// The temporary stream is flushed and closed at the end of the statement, so the text is on disk
// before the caller opens a store on it. An existing file is cut to nothing first, which lets a
// test swap a store's file for a bad one. No directory is made: callers create the parent
// beforehand.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives the permission bits plus setuid, setgid and sticky, following links. When stat fails the
// result is 0xFFFF, which is above the largest masked value 07777, so a missing file can't match
// an expected mode such as 0600.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

constexpr uid_t NOBODY = 65534;

// Makes file unreadable for what runUnprivileged runs, while the directories stay writable
// for it, so only the code itself stands between it and a write over the file. As root (as
// CI runs) the file stays root's and owner-only and the directories go to nobody; as another
// user the file loses its read permission.
void makeUnreadable(const std::string& file, const std::vector<std::string>& dirs) {
    // Root reads a file whatever its mode, so clearing bits is not enough there: the test relies
    // on the child giving up root, after which 0600 shuts it out. A failed ASSERT here returns
    // from this helper alone, and the calling test goes on.
    if (::geteuid() == 0) {
        for (const auto& d : dirs)
            ASSERT_EQ(::chown(d.c_str(), NOBODY, NOBODY), 0) << d;
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    } else {
        // Mode 0 shuts out the owner too, yet the owner may still chmod it. The tests use that to
        // make the file readable again before comparing its text.
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    }
}

// Runs body in a child process, as nobody when the test runs as root. Gives what body gave:
// the empty text when every check in it held, else what failed.
std::string runUnprivileged(const std::function<std::string()>& body) {
    // A gtest failure recorded in the forked child would stay in the child's memory, so body
    // reports problems as text and the pipe carries that text to the parent, which checks it is
    // empty.
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    // The child leaves through _exit, so it neither carries on with the rest of the test nor runs
    // the exit handlers it copied from the parent.
    if (child == 0) {
        ::close(fds[0]);
        std::string result;
        // The order matters: supplementary groups and group id go first, because once the user id
        // is no longer root the process may not change them. If a step fails, body is not run at
        // all, since a run that kept root would prove nothing.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
             ::setresuid(NOBODY, NOBODY, NOBODY) != 0))
            result = "cannot become nobody";
        else
            result = body();
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[4096];
    // The loop ends when read gives 0, which needs every write end closed; that is why the parent
    // closes its own copy first. Reading comes before waitpid because a child with more text than
    // the pipe holds would block in write while the parent waited for it.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        result.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashes may have sent nothing, and nothing means success. Adding text for a
    // signal or a non-zero exit code keeps a crash from passing as a clean run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += "the child failed";
    return result;
}

// --- preferences -----------------------------------------------------------------------

TEST(Preferences, ValuesKeepTheirTypeAcrossAReload) {
    TempDir dir;
    // Each entry is a way to lose a type or a digit: 2.0 could be written as a bare 2, the text
    // "42" could return as a number, and the empty text could return as absent. The "unicode"
    // literal is split after \x9F because a hex escape takes in every hex digit that follows, and
    // the next letter, e, is one.
    const PreferenceEntries saved = {
        {"maxSpeedTodayPreference", 12.345678901234},
        {"maxSpeedEverPreference", 0.0},
        {"defaultSegmentUserPreference", 2.0},
        {"dateOfTodayRecordPreference", std::string("2026-12-23")},
        {"facebookIDPreference", std::string("-")},
        {"numberLikeText", std::string("42")},
        {"emptyText", std::string()},
        {"unicode", std::string("Gr\xC3\xBC\xC3\x9F"
                                "e \"quoted\"\n")},
        {"negative", -1e-9},
    };
    {
        // The scope ends the first store before the second opens, so the values compared below
        // have come through the file and not from memory.
        FilePreferenceStore store(dir / "preferences.json");
        ASSERT_TRUE(store.save(saved));
    }
    FilePreferenceStore reloaded(dir / "preferences.json");
    for (const auto& [key, value] : saved) {
        auto got = reloaded.read(key);
        ASSERT_TRUE(got) << key;
        // index() tells which alternative the variant holds. Checking it before the value makes a
        // text that came back as a number show up as a type change under its key.
        EXPECT_EQ(got->index(), value.index()) << key << " changed type";
        EXPECT_EQ(*got, value) << key;
    }
    EXPECT_FALSE(reloaded.read("absentPreference"));
    EXPECT_EQ(reloaded.all().size(), saved.size());
}

// The second save names "b" alone, so "a" has to be carried over from what the store already held,
// while "b" goes from text to number. Both are checked through a new store, hence in the file.
TEST(Preferences, LaterSavesReplaceOnlyTheirKeys) {
    TempDir dir;
    FilePreferenceStore store(dir / "p.json");
    ASSERT_TRUE(store.save({{"a", 1.0}, {"b", std::string("x")}}));
    ASSERT_TRUE(store.save({{"b", 2.0}}));
    FilePreferenceStore reloaded(dir / "p.json");
    EXPECT_EQ(reloaded.read("a"), PreferenceValue(1.0));
    EXPECT_EQ(reloaded.read("b"), PreferenceValue(2.0));
}

TEST(Preferences, FailedSaveKeepsTheEarlierValues) {
    TempDir dir;
    LogCapture log;
    // The directory is not created, so the write fails for root as well, which a permission bit
    // would not achieve. The read below then shows that a value that did not reach the disk is not
    // served from memory either.
    FilePreferenceStore store(dir / "missing-dir/p.json");
    EXPECT_FALSE(store.save({{"a", 1.0}}));
    EXPECT_FALSE(store.read("a"));
    EXPECT_THAT(log.all(), HasSubstr("Preferences not saved"));
}

TEST(Preferences, AFailingDiskIsLoggedOnceUntilASaveWorks) {
    TempDir dir;
    LogCapture log;
    FilePreferenceStore store(dir / "later/p.json");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(store.save({{"a", double(i)}}));
    ASSERT_TRUE(makeDirectories(dir / "later"));
    EXPECT_TRUE(store.save({{"a", 5.0}}));
    std::filesystem::remove_all(dir / "later");
    EXPECT_FALSE(store.save({{"a", 6.0}}));
    int failures = 0;
    for (const auto& line : log.lines)
        failures += line.find("Preferences not saved") != std::string::npos;
    // Five failures in a row give one line, the save that works re-arms the message, and the
    // failure after the directory is removed gives the second. Logging each failure would count 6;
    // logging once for good would count 1.
    EXPECT_EQ(failures, 2) << log.all();
}

TEST(Preferences, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
    TempDir dir;
    const std::string path = dir / "preferences.json";
    const std::string held = R"({"maxSpeedEverPreference": 50, "defaultSegmentUserPreference": 2})";
    writeText(path, held);
    makeUnreadable(path, {dir.path()});
    // The body runs in the child, so it makes its own LogCapture and store there and collects
    // problems in out. EXPECT macros would not reach the parent.
    const std::string failed = runUnprivileged([&] {
        LogCapture log;
        FilePreferenceStore store(path);
        std::string out;
        if (store.openError().find("cannot read the preferences file " + path) == std::string::npos)
            out += "openError: \"" + store.openError() + "\"\n";
        if (!store.all().empty()) out += "values read\n";
        // The store has to refuse to save even though it could replace the file through the
        // writable directory: it doesn't know the values it failed to read, and a save would drop
        // them.
        if (store.save({{"maxSpeedEverPreference", 5.0}})) out += "save succeeded\n";
        if (log.all().find(path) == std::string::npos) out += "no log line names the file\n";
        return out;
    });
    EXPECT_EQ(failed, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(path), held);
    // Moving aside is for files that can be read but not parsed. One that can't be opened stays
    // under its own name, so it works again once its permissions are put right.
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt-1"));
}

// name becomes the suffix of the test's name, so it must be unique and made of letters, digits or
// underscores. PrintTo shows that name instead of the raw text, which may hold control bytes.
struct CorruptCase {
    const char* name;
    const char* text;
    friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }
};

class CorruptPreferences : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptPreferences, FileIsMovedAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    const std::string path = dir / "preferences.json";
    writeText(path, GetParam().text);
    LogCapture log;
    FilePreferenceStore store(path);
    EXPECT_TRUE(store.all().empty());
    const std::string aside = path + ".corrupt-1";
    EXPECT_THAT(log.all(), HasSubstr("moved aside to " + aside));
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().text);
    // A second bad file does not overwrite the first one kept aside.
    ASSERT_TRUE(store.save({{"k", 1.0}}));
    // This replaces the store's good file behind its back. Since ".corrupt-1" is taken, the new
    // store has to pick the next number, and the first copy must still match byte for byte.
    writeText(path, "also bad");
    FilePreferenceStore again(path);
    EXPECT_TRUE(std::filesystem::exists(path + ".corrupt-2"));
    std::ifstream first(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), GetParam().text);
}

// The last three cases are not all broken JSON: an array, a nested object and a boolean all parse.
// They are refused because preferences are one flat object whose values are numbers or texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptPreferences,
    ::testing::Values(CorruptCase{"garbage", "\x01\x02not json"},
                      CorruptCase{"truncated", "{\"maxSpeedEverPreference\": 12.5, \"date"},
                      CorruptCase{"array", "[1, 2, 3]"}, CorruptCase{"empty", ""},
                      CorruptCase{"nested", "{\"a\": {\"b\": 1}}"},
                      CorruptCase{"boolean", "{\"a\": true}"}),
    [](const auto& info) { return std::string(info.param.name); });

// A child saves ever larger values as fast as it can and is killed at a random moment; the
// file must load every time, with a value no older than the last one the child confirmed.
TEST(Preferences, KillDuringSaveNeverLeavesAnUnreadableFile) {
    TempDir dir;
    const std::string path = dir / "preferences.json";
    const std::string progress = dir / "confirmed";
    // The fixed seed repeats the same series of delays on each run. Where in a save the kill lands
    // still depends on scheduling, which is why many rounds are needed.
    std::mt19937 rng(12345);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int rounds = 0;
    double lastSeen = -1;
    for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            FilePreferenceStore store(path);
            // The child goes on from the value on disk: 0 when there is no file yet, and never
            // below 0. The counter therefore keeps rising from round to round, which the check on
            // lastSeen depends on.
            double v = std::max(0.0, platform::numberOr(store.read("counter").value_or(0.0), 0));
            bool told = false;
            for (;;) {
                v += 1;
                if (!store.save(
                        {{"counter", v}, {"text", std::string(200, 'x') + std::to_string(v)}}))
                    ::_exit(3);
                // One byte is enough, and more would do harm: the parent closes its read end after
                // the first, so a later write would raise SIGPIPE and end the child before the
                // kill.
                if (!told) {
                    // The parent kills only after at least one save completed.
                    (void)!::write(pipeFds[1], "1", 1);
                    told = true;
                }
            }
        }
        ::close(pipeFds[1]);
        char c;
        // This waits for the first finished save. If the child exits before that, the read gives 0
        // instead of hanging, because the parent has already closed its own write end.
        ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
        ::close(pipeFds[0]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child whose save failed exits with code 3 and is caught here, so such a failure is not
        // mistaken for a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself in round " << rounds;

        auto text = readWholeFile(path);
        ASSERT_TRUE(text) << "round " << rounds;
        auto values = parsePreferences(*text);
        ASSERT_TRUE(values) << "round " << rounds << ": unreadable file\n" << *text;
        const double counter = numberOr(values->at("counter"), -1);
        // If the last round left 57, this round's child read 57 and confirmed 58 before the kill,
        // so the file must hold at least 58. A counter that came back as text gives -1 and fails
        // the check.
        EXPECT_GE(counter, lastSeen + 1) << "round " << rounds;
        lastSeen = counter;
    }
    EXPECT_GE(rounds, 100) << "too few rounds in the time allowed";
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt-1"));
    // The temporary file of a writer killed before its rename is cleared by the next store.
    FilePreferenceStore last(path);
    // Counting by prefix covers the temporaries and any ".corrupt-" copy along with the file
    // itself, so exactly 1 means nothing is left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        entries += e.path().filename().string().starts_with("preferences.json") ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
}

// --- credentials ------------------------------------------------------------------------

TEST(Credentials, FileStoreIsOwnerOnlyAndKeepsSecrets) {
    TempDir dir;
    const std::string credDir = dir / "credentials";
    LogCapture log;
    {
        FileCredentialStore store(credDir);
        EXPECT_FALSE(store.get("fbAccess_tokenPreference"));
        ASSERT_TRUE(store.put("fbAccess_tokenPreference", "TOKEN-abc-123"));
        ASSERT_TRUE(store.put("loginSecret", "hunter2"));
        EXPECT_EQ(modeOf(credDir), 0700u);
        EXPECT_EQ(modeOf(store.filePath()), 0600u);
    }
    FileCredentialStore reopened(credDir);
    EXPECT_EQ(reopened.get("fbAccess_tokenPreference"), "TOKEN-abc-123");
    EXPECT_TRUE(reopened.remove("loginSecret"));
    EXPECT_FALSE(reopened.get("loginSecret"));
    // Removing a key that was not stored counts as success: what the caller wants, the key being
    // absent, already holds.
    EXPECT_TRUE(reopened.remove("neverStored"));
    // The mode is checked again because remove has changed the stored content, and the file must
    // come out of that as closed as put left it.
    EXPECT_EQ(modeOf(reopened.filePath()), 0600u);
    EXPECT_THAT(log.all(), Not(HasSubstr("TOKEN-abc-123")));
    EXPECT_THAT(log.all(), Not(HasSubstr("hunter2")));
}

TEST(Credentials, OwnerOnlyEvenWithAPermissiveUmask) {
    TempDir dir;
    // With a umask of 0 the system strips no bits, so the modes checked below are the ones the
    // store asks for itself. The result goes into ok so that the old umask is back before an
    // ASSERT can leave the test.
    const mode_t old = ::umask(0);
    FileCredentialStore store(dir / "c");
    const bool ok = store.put("k", "v");
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(modeOf(dir / "c"), 0700u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST(Credentials, FailuresNeverShowTheValue) {
    TempDir dir;
    LogCapture log;
    // The store's directory cannot be made: a file is in the way.
    writeText(dir / "blocked", "");
    FileCredentialStore blocked(dir / "blocked");
    EXPECT_FALSE(blocked.put("fbAccess_tokenPreference", "SECRET-VALUE-1"));
    // An unreadable store file, which may itself hold secrets, is not echoed either.
    ASSERT_TRUE(makeDirectories(dir / "c", 0700));
    writeText(dir / "c/secrets.json", "{\"k\": \"SECRET-VALUE-2\"");
    FileCredentialStore broken(dir / "c");
    EXPECT_FALSE(broken.get("k"));
    // The key may appear in the log, and has to, so that the failure can be traced; the value may
    // not. The shared prefix SECRET-VALUE lets the next check cover both the refused value and the
    // one in the broken file.
    EXPECT_THAT(log.all(), HasSubstr("fbAccess_tokenPreference"));
    EXPECT_THAT(log.all(), Not(HasSubstr("SECRET-VALUE")));
}

TEST(Credentials, UnreadableStoreIsKeptAsideNotOverwritten) {
    TempDir dir;
    LogCapture log;
    ASSERT_TRUE(makeDirectories(dir / "c", 0700));
    const std::string broken = "{\"fbAccess_tokenPreference\": \"SECRET-VALUE-3\"";
    writeText(dir / "c/secrets.json", broken);
    ::chmod((dir / "c/secrets.json").c_str(), 0600);
    FileCredentialStore store(dir / "c");
    EXPECT_TRUE(store.put("other", "v"));
    EXPECT_EQ(readWholeFile(dir / "c/secrets.json.corrupt-1"), broken);
    // The copy kept aside still holds the secret in plain text, so it has to stay owner-only just
    // like the live file.
    EXPECT_EQ(modeOf(dir / "c/secrets.json.corrupt-1"), 0600u);
    EXPECT_EQ(store.get("other"), "v");
    EXPECT_THAT(log.all(), HasSubstr("moved aside to"));
    EXPECT_THAT(log.all(), Not(HasSubstr("SECRET-VALUE")));
}

TEST(Credentials, AStoreThatCannotBeReadIsKeptAndNeverWrittenOver) {
    TempDir dir;
    const std::string credDir = dir / "c";
    ASSERT_TRUE(makeDirectories(credDir, 0700));
    const std::string path = credDir + "/secrets.json";
    const std::string held = R"({"fbAccess_tokenPreference":"T0KEN-1","loginSecret":"S3CRET-2"})";
    writeText(path, held);
    makeUnreadable(path, {dir.path(), credDir});
    const std::string failed = runUnprivileged([&] {
        LogCapture log;
        FileCredentialStore store(credDir);
        std::string out;
        if (store.openError().find("cannot read the credential store " + path) == std::string::npos)
            out += "openError: \"" + store.openError() + "\"\n";
        if (store.get("loginSecret")) out += "get found a value\n";
        if (store.put("fbAccess_tokenPreference", "NEW")) out += "put succeeded\n";
        // remove must fail as well as put: to take out one entry the store would have to write
        // back the others, and it could not read them.
        if (store.remove("loginSecret")) out += "remove succeeded\n";
        if (log.all().find("S3CRET") != std::string::npos) out += "a secret reached the log\n";
        return out;
    });
    EXPECT_EQ(failed, "");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(path), held);
}

TEST(Credentials, OpeningRemovesTheTemporariesOfUnfinishedWrites) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir / "c", 0700));
    // This temporary holds complete JSON, yet it is deleted and not adopted, since its write was
    // never finished by a rename. The match is on the store's own file name, so notes.tmp-1-2
    // stays.
    writeText(dir / "c/secrets.json.tmp-4242-17", R"({"fbAccess_tokenPreference":"OLD"})");
    writeText(dir / "c/secrets.json.tmp-1-2", "{");
    writeText(dir / "c/notes.tmp-1-2", "not ours");
    FileCredentialStore store(dir / "c");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "c"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"notes.tmp-1-2"});
    EXPECT_EQ(store.openError(), "");
}

TEST(Credentials, WithoutASecretServiceTheFileStoreIsUsed) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because the setenv and unsetenv calls below may invalidate the pointer
    // from getenv. Afterwards saved serves just to tell whether the variable was set.
    const std::string keep = saved ? saved : "";
    // No bus at all, and a bus address nobody answers on.
    for (const char* address : {"", "unix:path=/nonexistent/velmora-bus"}) {
        TempDir dir;
        if (*address) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        EXPECT_FALSE(secretServiceAvailable()) << address;
        auto places = DataPlaces::resolve(dir.path());
        auto store = openCredentialStore(places);
        ASSERT_TRUE(store->put("k", "v"));
        // The mode check doubles as proof of which store was opened: secrets.json exists in the
        // credentials directory only if the file store took the value.
        EXPECT_EQ(modeOf(places.credentialsDir + "/secrets.json"), 0600u) << address;
    }
    if (saved) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// --- files ------------------------------------------------------------------------------

TEST(DataPlacesTest, DataDirOptionMovesEverything) {
    auto p = DataPlaces::resolve(std::string("/x/run"), "/res");
    EXPECT_EQ(p.dataDir, "/x/run");
    EXPECT_EQ(p.documentsDir, "/x/run/documents");
    EXPECT_EQ(p.temporaryDir, "/x/run/tmp");
    EXPECT_EQ(p.credentialsDir, "/x/run/credentials");
    EXPECT_EQ(p.preferencesFile(), "/x/run/preferences.json");
    EXPECT_EQ(p.resourceDir, "/res");
}

TEST(DataPlacesTest, ARelativeDataDirIsMadeAbsoluteFromTheStart) {
    const std::string cwd = std::filesystem::current_path().string();
    // All three spellings must come to the same path: the leading "./", the trailing slash and
    // "sub/.." are folded away, so "sub/../data2" gives cwd + "/data2".
    for (const char* option : {"data2", "./data2/", "sub/../data2"}) {
        auto p = DataPlaces::resolve(std::string(option), "/res");
        EXPECT_EQ(p.dataDir, cwd + "/data2") << option;
        EXPECT_EQ(p.temporaryDir, cwd + "/data2/tmp") << option;
        EXPECT_EQ(p.documentsDir, cwd + "/data2/documents") << option;
    }
}

TEST(DataPlacesTest, XdgDirectoriesByDefault) {
    const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string oldCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    ::setenv("XDG_DATA_HOME", "/d", 1);
    ::setenv("XDG_CACHE_HOME", "/c", 1);
    auto p = DataPlaces::resolve(std::nullopt, "/res");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    auto q = DataPlaces::resolve(std::nullopt, "/res");
    // The environment belongs to the whole test process, so it is put back before the checks. An
    // empty saved value stands for "was not set", and the variable is then removed.
    auto restore = [](const char* name, const std::string& v) {
        v.empty() ? ::unsetenv(name) : ::setenv(name, v.c_str(), 1);
    };
    restore("XDG_DATA_HOME", oldData);
    restore("XDG_CACHE_HOME", oldCache);
    EXPECT_EQ(p.dataDir, "/d/velmora");
    EXPECT_EQ(p.documentsDir, "/d/velmora/documents");
    EXPECT_EQ(p.temporaryDir, "/c/velmora");
    // A relative XDG value is not a valid one: the home default applies.
    EXPECT_THAT(q.dataDir, HasSubstr("/.local/share/velmora"));
}

TEST(DataPlacesTest, ResourcesAreFoundAboveTheExecutable) {
    // The test binary lives in the build tree inside the sources, which hold assets/ or not
    // yet; either way the lookup ends in a directory that exists.
    auto p = DataPlaces::resolve(std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(p.resourceDir)) << p.resourceDir;
}

// plain and resource are the answers expected from isPlainFileName and isResourceName. They differ
// for names with a subdirectory: "a/b" is no plain name but a valid resource, while an empty, "."
// or ".." part is refused by both.
struct NameCase {
    const char* name;
    bool plain;
    bool resource;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, OnlyNamesInsideTheirDirectoryAreAccepted) {
    const std::string name = GetParam().name;
    EXPECT_EQ(isPlainFileName(name), GetParam().plain) << name;
    EXPECT_EQ(isResourceName(name), GetParam().resource) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNames,
    ::testing::Values(NameCase{"cData", true, true}, NameCase{"gameLogo.png", true, true},
                      NameCase{"..hidden", true, true}, NameCase{"", false, false},
                      NameCase{".", false, false}, NameCase{"..", false, false},
                      NameCase{"../cData", false, false}, NameCase{"a/b", false, true},
                      NameCase{"cloud_assets/sheet.png", false, true},
                      NameCase{"/etc/passwd", false, false}, NameCase{"a//b", false, false},
                      NameCase{"a/../b", false, false}, NameCase{"a/", false, false}),
    // Dots and slashes are what these names differ by, so they are spelled out.
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in a test name and needs it non-empty
        // and unique. "../cData" becomes "DotDotSlashcData", and "" becomes "Empty".
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += *c == '.' ? "Dot" : *c == '/' ? "Slash" : std::string(1, *c);
        return name.empty() ? std::string("Empty") : name;
    });

TEST(DiskFilesTest, ReadWriteExistsByName) {
    TempDir dir;
    DiskFiles files(DataPlaces::resolve(dir.path(), dir / "res"));
    EXPECT_FALSE(files.exists(FileDir::Documents, "cData"));
    // The test makes no documents directory, so the write has to work in a fresh data directory
    // without any setup by the caller.
    ASSERT_TRUE(files.write(FileDir::Documents, "cData", "{\"_loginMode\":\"w\"}"));
    EXPECT_TRUE(files.exists(FileDir::Documents, "cData"));
    EXPECT_EQ(files.read(FileDir::Documents, "cData"), "{\"_loginMode\":\"w\"}");
    EXPECT_EQ(files.pathFor(FileDir::Documents, "cData"), dir / "documents/cData");
    EXPECT_EQ(files.pathFor(FileDir::Temporary, "gameLogo.png"), dir / "tmp/gameLogo.png");
    EXPECT_FALSE(files.exists(FileDir::Temporary, "cData"));
    EXPECT_TRUE(files.remove(FileDir::Documents, "cData"));
    EXPECT_FALSE(files.exists(FileDir::Documents, "cData"));
}

TEST(DiskFilesTest, RefusedNamesTouchNothing) {
    TempDir dir;
    // The data directory sits one level down so that a name which escaped would hit a real file:
    // data/documents/../../outside is dir/outside. Its text "keep" is compared at the end.
    DiskFiles files(DataPlaces::resolve(dir / "data", dir / "res"));
    writeText(dir / "outside", "keep");
    LogCapture log;
    EXPECT_FALSE(files.write(FileDir::Documents, "../../outside", "x"));
    EXPECT_FALSE(files.write(FileDir::Temporary, "../outside", "x"));
    EXPECT_FALSE(files.read(FileDir::Resource, "../outside"));
    EXPECT_FALSE(files.pathFor(FileDir::Documents, "a/b"));
    EXPECT_FALSE(files.remove(FileDir::Documents, ".."));
    EXPECT_FALSE(files.write(FileDir::Resource, "x", "y")) << "resources are read-only";
    std::ifstream in(dir / "outside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_THAT(log.all(), HasSubstr("File name refused"));
}

TEST(DiskFilesTest, ResourcesByRelativePath) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir / "res/cloud_assets"));
    writeText(dir / "res/cloud_assets/cloud_imagesheet_1x.lua", "sheet");
    DiskFiles files(DataPlaces::resolve(dir.path(), dir / "res"));
    EXPECT_TRUE(files.exists(FileDir::Resource, "cloud_assets/cloud_imagesheet_1x.lua"));
    EXPECT_EQ(files.read(FileDir::Resource, "cloud_assets/cloud_imagesheet_1x.lua"), "sheet");
    EXPECT_FALSE(files.exists(FileDir::Resource, "cloud_assets/none"));
}

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    // The result is an optional error text, so an empty one means success and ASSERT_FALSE is the
    // check for a write that worked.
    ASSERT_FALSE(writeFileAtomically(dir / "f", "one"));
    ASSERT_FALSE(writeFileAtomically(dir / "f", "two", 0640));
    EXPECT_EQ(readWholeFile(dir / "f"), "two");
    EXPECT_EQ(modeOf(dir / "f"), 0640u);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.exists();
    EXPECT_EQ(entries, 1);
    auto err = writeFileAtomically(dir / "no/such/f", "x");
    ASSERT_TRUE(err);
    EXPECT_THAT(*err, HasSubstr("no/such/f"));
}

TEST(AtomicFile, WrittenInPiecesOrNotAtAll) {
    TempDir dir;
    const auto entries = [&dir] {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            n += e.exists();
        return n;
    };
    // The && chain stops at the first piece the sink refuses and passes that on as the producer's
    // result. An empty piece is accepted and adds nothing: the file ends up with 3 + 0 + 100000 +
    // 3 bytes.
    ASSERT_FALSE(writeFileAtomicallyFrom(dir / "f", [](const ByteSink& sink) {
        return sink("one") && sink("") && sink(std::string(100000, 'x')) && sink("end");
    }));
    EXPECT_EQ(readWholeFile(dir / "f"), "one" + std::string(100000, 'x') + "end");
    // A producer that gives up halfway leaves the old file whole and no temporary beside it.
    auto err = writeFileAtomicallyFrom(dir / "f", [](const ByteSink& sink) {
        (void)sink("half");
        return false;
    });
    ASSERT_TRUE(err);
    EXPECT_THAT(*err, HasSubstr(dir / "f"));
    EXPECT_EQ(readWholeFile(dir / "f"), "one" + std::string(100000, 'x') + "end");
    // This count has to come before the DiskFiles part, which puts a documents directory into the
    // same place and would raise it.
    EXPECT_EQ(entries(), 1);

    DiskFiles files(DataPlaces::resolve(dir.path()));
    ASSERT_TRUE(files.writeFrom(FileDir::Documents, "cData", [](const ByteSink& sink) {
        return sink("{\"a\":") && sink("1}");
    }));
    EXPECT_EQ(files.read(FileDir::Documents, "cData"), "{\"a\":1}");
    // The producer reports success here, so the refusal can come only from the directory being the
    // read-only resource one.
    EXPECT_FALSE(files.writeFrom(FileDir::Resource, "cData", [](const ByteSink&) { return true; }));
}

} // namespace
