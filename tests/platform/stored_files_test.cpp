// Stored files that are not what they should be: a FIFO with no writer, a link to a device,
// a directory, a file far larger than any real one. Each is refused at once with a reason,
// by the reader and by the stores that use it, and none of them is written over.
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/base/storage/preferences.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using ::testing::HasSubstr;
using testsupport::TempDir;

namespace {

// A read that blocks would hang the test for good: the alarm ends it loudly instead.
class Watchdog {
public:
    // SIGALRM ends the whole process after 20 seconds unless the destructor cancels it. A process
    // has a single alarm, so a second Watchdog alive at the same time would replace the first
    // one's deadline.
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

// One way to spoil a stored file: make puts it at path, and kind and reason are what
// readStoredFile must answer. The stores wrap the reason in a longer message, so theirs are only
// searched for it.
struct HostileFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    common::ErrorKind kind;
    const char* reason;
};

// The text "larger than 1000 bytes" in the table below spells this number out, so the two change
// together.
const std::size_t LIMIT = 1000;

// An ASSERT inside these lambdas leaves only the lambda: the failure is recorded, but the test
// that called make goes on.
const HostileFile HOSTILE[] = {
    {"a FIFO with no writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     common::ErrorKind::Invalid, "not a regular file"},
    {"a link to /dev/zero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
     common::ErrorKind::Invalid, "not a regular file"},
    {"a directory", [](const std::string& p) { ASSERT_TRUE(std::filesystem::create_directory(p)); },
     common::ErrorKind::Invalid, "not a regular file"},
    {"a file over the limit",
     [](const std::string& p) { std::ofstream(p) << std::string(LIMIT + 1, ' '); },
     common::ErrorKind::TooLarge, "larger than 1000 bytes"},
};

class HostileStoredFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileStoredFile, IsRefusedAtOnceWithItsReason) {
    TempDir dir;
    const std::string path = dir / "stored";
    GetParam().make(path);
    // Started before the read, since opening a FIFO with no writer can already block in open, and
    // /dev/zero never reaches an end.
    Watchdog watchdog;
    const auto text = readStoredFile(path, LIMIT);
    ASSERT_FALSE(text) << GetParam().what;
    EXPECT_EQ(text.kind(), GetParam().kind) << GetParam().what;
    EXPECT_EQ(text.error(), GetParam().reason) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileStoredFile, ::testing::ValuesIn(HOSTILE));

// Each store reports the file by name, reads as empty and never replaces what is there.
TEST(StoredFiles, StoresReportAFileThatIsNoRegularFileByNameAndKeepIt) {
    for (const auto& c : HOSTILE) {
        if (c.kind == common::ErrorKind::TooLarge) continue; // the stores' limits: below
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir / "preferences.json");
        ASSERT_TRUE(std::filesystem::create_directory(dir / "credentials"));
        c.make(dir / "credentials/secrets.json");
        Watchdog watchdog;
        velmora_test::LogCapture log;
        FilePreferenceStore prefs(dir / "preferences.json");
        EXPECT_THAT(prefs.openError(), HasSubstr("cannot read the preferences file " +
                                                 dir / "preferences.json" + ": " + c.reason));
        EXPECT_FALSE(prefs.save({{"maxSpeedEverPreference", 5.0}}));
        FileCredentialStore secrets(dir / "credentials");
        EXPECT_THAT(secrets.openError(), HasSubstr(dir / "credentials/secrets.json"));
        EXPECT_THAT(secrets.openError(), HasSubstr(c.reason));
        EXPECT_FALSE(secrets.put("token", "t"));
        // symlink_status looks at the entry itself and does not follow a link. A save that renamed
        // a new file into place would show up here as a regular file.
        const auto kept = std::filesystem::symlink_status(dir / "preferences.json").type();
        EXPECT_NE(kept, std::filesystem::file_type::regular) << "written over";
    }
}

// A store grown past its limit (an answer saved whole by an older version) must not stop every
// start: the file is kept aside whole, and the values of a real size come back from it.
TEST(StoredFiles, AStoreAboveItsLimitIsMovedAsideKeepingWhatFits) {
    TempDir dir;
    const std::string huge(FilePreferenceStore::MAX_FILE_BYTES + 1, '7');
    std::ofstream(dir / "preferences.json")
        << "{\"maxSpeedEverPreference\": 61.5, \"unitPreference\": \"mph\", "
           "\"facebookIDPreference\": \""
        << huge << "\"}";
    ASSERT_TRUE(std::filesystem::create_directory(dir / "credentials"));
    std::ofstream(dir / "credentials/secrets.json")
        << "{\"token\": \"t0k\", \"junk\": \"" << huge << "\"}";
    ::chmod((dir / "credentials/secrets.json").c_str(), 0600);
    velmora_test::LogCapture log;
    {
        FilePreferenceStore prefs(dir / "preferences.json");
        EXPECT_EQ(prefs.openError(), "");
        EXPECT_EQ(prefs.read("maxSpeedEverPreference"), PreferenceValue(61.5));
        EXPECT_EQ(prefs.read("unitPreference"), PreferenceValue("mph"));
        EXPECT_FALSE(prefs.read("facebookIDPreference"));
        EXPECT_TRUE(log.contains("Preferences file " + dir / "preferences.json" +
                                 " was larger than 1048576 bytes: moved aside to " +
                                 dir / "preferences.json.corrupt-1" +
                                 "; kept 2 of its 3 values, without the longest texts"))
            << log.all();
    }
    EXPECT_GT(std::filesystem::file_size(dir / "preferences.json.corrupt-1"), huge.size());
    EXPECT_EQ(FilePreferenceStore(dir / "preferences.json").read("maxSpeedEverPreference"),
              PreferenceValue(61.5))
        << "the next start reads what the first kept";
    FileCredentialStore secrets(dir / "credentials");
    EXPECT_EQ(secrets.openError(), "");
    EXPECT_EQ(secrets.get("token"), "t0k");
    EXPECT_FALSE(secrets.get("junk"));
    EXPECT_GT(std::filesystem::file_size(dir / "credentials/secrets.json.corrupt-1"), huge.size());
    EXPECT_EQ(std::filesystem::status(dir / "credentials/secrets.json.corrupt-1").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Neither store writes what its own read would refuse: the save fails, and the file keeps
// what it held before.
TEST(StoredFiles, StoresRefuseASaveTheirReadWouldRefuse) {
    TempDir dir;
    const std::string huge(2 << 20, '7');
    velmora_test::LogCapture log;
    FilePreferenceStore prefs(dir / "preferences.json");
    ASSERT_TRUE(prefs.save({{"maxSpeedEverPreference", 61.5}}));
    EXPECT_FALSE(prefs.save({{"facebookIDPreference", huge}}));
    EXPECT_THAT(log.all(), HasSubstr("Preferences not saved: they would take"));
    EXPECT_FALSE(prefs.read("facebookIDPreference"));
    const FilePreferenceStore again(dir / "preferences.json");
    EXPECT_EQ(again.openError(), "");
    EXPECT_EQ(again.read("maxSpeedEverPreference"), PreferenceValue(61.5));
    FileCredentialStore secrets(dir / "credentials");
    ASSERT_TRUE(secrets.put("token", "t0k"));
    EXPECT_FALSE(secrets.put("token", huge));
    EXPECT_EQ(FileCredentialStore(dir / "credentials").get("token"), "t0k");
    EXPECT_LE(std::filesystem::file_size(dir / "credentials/secrets.json"),
              FileCredentialStore::MAX_FILE_BYTES);
}

TEST(StoredFiles, ARegularFileReadsWholeAndAMissingOneIsNotFound) {
    TempDir dir;
    // Exactly LIMIT bytes still pass while the table's LIMIT + 1 is refused, so the limit is
    // inclusive. The unnamed stream closes at the end of this statement, so the bytes are written
    // out before the read.
    std::ofstream(dir / "ok") << std::string(LIMIT, 'x');
    const auto text = readStoredFile(dir / "ok", LIMIT);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->size(), LIMIT);
    const auto missing = readStoredFile(dir / "none", LIMIT);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), common::ErrorKind::NotFound);
    // A link to a regular file is the file.
    ASSERT_EQ(::symlink((dir / "ok").c_str(), (dir / "link").c_str()), 0);
    // With the /dev/zero case this pins the rule: what a link leads to decides, not that it is a
    // link.
    EXPECT_TRUE(readStoredFile(dir / "link", LIMIT));
}

TEST(StoredFiles, DiskFilesRefuseAFifoInsteadOfWaitingForAWriter) {
    TempDir dir;
    DiskFiles files(DataPlaces::resolve(dir.path(), dir.path()));
    // This must come first: mkfifo does not make parent directories, and the FIFO goes into
    // documents.
    ASSERT_TRUE(files.places().create());
    ASSERT_EQ(::mkfifo((dir / "documents/cData").c_str(), 0600), 0);
    Watchdog watchdog;
    EXPECT_FALSE(files.read(FileDir::Documents, "cData"));
    const auto text = files.readAtMost(FileDir::Documents, "cData", LIMIT);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.kind(), common::ErrorKind::Invalid);
}

// Downloads write NAME.part-XXXXXX beside their target; a kill leaves it behind.
TEST(StoredFiles, StaleDownloadsAreRemovedAndNothingElse) {
    TempDir dir;
    for (const char* name : {"gameLogo.png.part-a1B2c3", "gameLogo.png.part-zzzzzz", "gameLogo.png",
                             "notes.part-long-name", "cData.tmp-1-2", ".part-abcdef"})
        std::ofstream(dir / name) << "x";
    // What goes is a name followed by .part- and six characters. In the names that stay, long-name
    // has nine, .part-abcdef has nothing in front, and .tmp- is another suffix.
    removeStaleDownloads(dir.path());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to match the expected list,
    // where '.' comes before the letters.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".part-abcdef", "cData.tmp-1-2", "gameLogo.png",
                                              "notes.part-long-name"}));
}

} // namespace
