// The helper module: the device tests on the stage's content area, the Base64 pair, and the
// cache file with its round trip, its unreadable files kept aside and the move of an earlier
// version's secret into the credential storage.
#include "provider/cache_file.h"
#include "provider/cloud_helper.h"
#include "provider/provider_cache.h"

#include "platform/base/event_loop.h"
#include "platform/testing/memory_stores.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

using platform::FileDir;
using platform::Json;
using provider::halvaneCloudHelper;
using provider::ProviderCache;

// One row of the orientation test. Both answers are spelled out because they are not opposites: a
// square size expects false for both.
struct OrientationCase {
    double width, height;
    bool portrait, landscape;
};

class HelperOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(HelperOrientation, FollowsTheContentSize) {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage(loop, {GetParam().width, GetParam().height, 1, {}});
    halvaneCloudHelper helper(&stage, nullptr);
    EXPECT_EQ(helper.isOrientationPortrait(), GetParam().portrait);
    EXPECT_EQ(helper.isOrientationLandscape(), GetParam().landscape);
}

// The 400 x 400 row pins the tie. Neither side is longer, so the content is neither portrait nor
// landscape.
INSTANTIATE_TEST_SUITE_P(Sizes, HelperOrientation,
                         testing::Values(OrientationCase{320, 568, true, false},
                                         OrientationCase{568, 320, false, true},
                                         OrientationCase{400, 400, false, false}));

TEST(Helper, OrientationTurnsWithTheStage) {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage(loop, {320, 568, 2, {}});
    halvaneCloudHelper helper(&stage, nullptr);
    // The third stage number scales the content size to pixels: 320 x 568 at 2 gives 640 x 1136,
    // which passes. The same content size at 1, further down, does not.
    EXPECT_TRUE(helper.isIphone5());
    // Turning the stage swaps the sides the helper sees, and the helper made before the turn has
    // to follow. A size remembered at construction would fail here.
    stage.setOrientation("landscapeLeft");
    EXPECT_TRUE(helper.isOrientationLandscape());
    EXPECT_TRUE(helper.isIphone5()) << "1136 x 640 counts too";
    platform::Stage small(loop, {320, 568, 1, {}});
    EXPECT_FALSE(halvaneCloudHelper(&small, nullptr).isIphone5());
    // Without a stage there is no size to compare, so the answer is a plain false instead of a
    // crash.
    EXPECT_FALSE(halvaneCloudHelper(nullptr, nullptr).isOrientationPortrait());
}

TEST(Helper, EdgesOfATargetAreInside) {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage(loop, {320, 568, 1, {}});
    halvaneCloudHelper helper(&stage, nullptr);
    auto group = stage.root().newGroup();
    group->setPosition(5, 0);
    // The position counts from the rectangle's top left corner inside the group, and the group
    // adds 5 to x. The box therefore covers x from 10 + 5 = 15 to 35 and y from 10 to 30 on the
    // stage.
    auto box = group->newRect(10, 10, 20, 20);
    // The first two points are opposite corners of that area and count as inside. The last three
    // miss one edge by a tenth, so a tolerance or a forgotten group offset shows up.
    const struct {
        double x, y;
        bool inside;
    } points[] = {{15, 10, true},    {35, 30, true},    {25, 20, true},
                  {14.9, 20, false}, {35.1, 20, false}, {20, 30.1, false}};
    for (const auto& p : points)
        EXPECT_EQ(helper.isPointInside(*box, p.x, p.y), p.inside) << p.x << "," << p.y;
}

TEST(Helper, Base64) {
    EXPECT_EQ(halvaneCloudHelper::_b64enc(""), "");
    EXPECT_EQ(halvaneCloudHelper::_b64enc("a"), "YQ==");
    EXPECT_EQ(halvaneCloudHelper::_b64enc("ab"), "YWI=");
    EXPECT_EQ(halvaneCloudHelper::_b64enc("lap time"), "bGFwIHRpbWU=");
    // The decoder passes over line breaks and blanks between the characters, so wrapped text gives
    // the same bytes.
    EXPECT_EQ(halvaneCloudHelper::_b64dec("bGFw\nIHRp bWU="), "lap time");
    // Padding in the middle neither ends the text nor starts a new group. The four Q characters
    // run on as 24 bits and give the three bytes 41 04 10 in hex; decoding each half by itself
    // would give "AA".
    EXPECT_EQ(halvaneCloudHelper::_b64dec("QQ==QQ=="), halvaneCloudHelper::_b64dec("QQQQ"));
    // One character carries 6 bits, less than a byte, so nothing comes out.
    EXPECT_EQ(halvaneCloudHelper::_b64dec("Y"), "");
}

// Fixture with both stores in memory. The helper keeps working on the two stores given by pointer,
// so they are declared before it and destroyed after it. The tests change the stores directly
// between calls to play a failing disk or a file left by an earlier run.
class CacheFileTest : public testing::Test {
protected:
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    velmora_test::LogCapture log;
    ProviderCache helper{&files, &credentials};

    // A missing file and an empty one both read as "" here; tests that care about the difference
    // ask the store with exists().
    std::string onDisk() { return files.read(FileDir::Documents, "cData").value_or(""); }
    // The assertion leaves only this function when it fails, and the calling test goes on. It also
    // requires the function to return void.
    void put(const std::string& text) {
        ASSERT_TRUE(files.write(FileDir::Documents, "cData", text));
    }
    // A record that mixes the cases a round trip can confuse: a text outside ASCII, an empty list
    // under a key, and a session that is set but empty, which must not come back as absent. The
    // achievements and the info keep their defaults.
    static dashboard::CacheRecord sample() {
        dashboard::CacheRecord r;
        r._userCache = {{"username", "Ann"}, {"email", "ann@velmora.test"}, {"points", 35}};
        r._leaderboardsCache = Json::array({{{"_id", "b1"}, {"name", "Top speed"}}});
        r._leaderboardDetailsCache = {{"b1", Json::array()}};
        r._friendsCache = dashboard::FriendList::fromJson(Json::array({{{"friend_id", "f1"}}}));
        r._friendDetailsCache = dashboard::FriendProfiles::fromJson({{"f1", Json::object()}});
        r._newsCache = Json::array({{{"title", "é"}, {"is_unread", true}}});
        r._loginMode = "w";
        r._sessionCache = "";
        return r;
    }
};

TEST_F(CacheFileTest, NothingBeforeTheFirstSave) {
    EXPECT_FALSE(helper._loadCloudDataFromFile());
    EXPECT_TRUE(log.lines.empty()) << "a missing file is no error";
}

TEST_F(CacheFileTest, RoundTripGivesAnEqualRecord) {
    ASSERT_TRUE(helper._saveCloudDataToFile(sample()));
    const auto back = helper._loadCloudDataFromFile();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    ASSERT_TRUE(helper._saveCloudDataToFile(dashboard::CacheRecord{}));
    // The loaded optional is compared with a plain record, which also fails when nothing was
    // loaded, so no separate check is needed.
    EXPECT_EQ(helper._loadCloudDataFromFile(), dashboard::CacheRecord{})
        << "the empty record comes back with empty containers";
    EXPECT_EQ(onDisk().find("_loginMode"), std::string::npos) << "absent fields stay absent";
}

// An empty container may stand in the file as the wrong kind, [] for an object or {} for a list.
// The reader turns it into the kind the field expects, at the top level and one level down under
// "b1" and "f1". Code that indexes the result can then rely on the kind.
TEST_F(CacheFileTest, EmptyContainersReadAsTheirKindAndKeysAreOptional) {
    put(R"({"_userCache":[],"_newsCache":{},"_leaderboardDetailsCache":{"b1":{}},)"
        R"("_friendDetailsCache":{"f1":[]},"_loginMode":"f","_sessionCache":"100001"})");
    const auto r = helper._loadCloudDataFromFile();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->_userCache, Json::object());
    EXPECT_EQ(r->_newsCache, Json::array());
    EXPECT_EQ(r->_leaderboardDetailsCache["b1"], Json::array());
    EXPECT_EQ(r->_friendDetailsCache.profile("f1"), Json::object());
    EXPECT_TRUE(r->_achievementsCache.is_null()) << "a key the file lacks is absent";
    EXPECT_EQ(r->_loginMode, "f");
    EXPECT_EQ(r->_sessionCache, "100001");
}

TEST_F(CacheFileTest, AnUnreadableFileIsMovedAsideNeverLost) {
    // Three ways to be unreadable: JSON cut short, valid JSON that is no object, and no text at
    // all. Each load moves the file away, so the next round writes a new one and must get the next
    // number instead of replacing the earlier copy.
    for (const char* bad : {"{\"_userCache\":", "[1,2]", ""}) {
        put(bad);
        EXPECT_FALSE(helper._loadCloudDataFromFile()) << bad;
    }
    EXPECT_FALSE(files.exists(FileDir::Documents, "cData"));
    EXPECT_EQ(files.read(FileDir::Documents, "cData.corrupt-1"), "{\"_userCache\":");
    EXPECT_EQ(files.read(FileDir::Documents, "cData.corrupt-2"), "[1,2]");
    EXPECT_EQ(files.read(FileDir::Documents, "cData.corrupt-3"), "");
}

TEST_F(CacheFileTest, AnUnreadableFileThatCannotMoveIsNotOverwritten) {
    put("not json");
    // This makes the move aside fail too, so the damaged file stays in its place after the load.
    files.failWrites = true;
    EXPECT_FALSE(helper._loadCloudDataFromFile());
    files.failWrites = false;
    // The store accepts writes again, yet the save is refused: the damaged text is still there and
    // would be lost. The refusal lasts until a load has managed to move the file, after which the
    // last save succeeds.
    EXPECT_FALSE(helper._saveCloudDataToFile(sample()));
    EXPECT_EQ(onDisk(), "not json");
    EXPECT_FALSE(helper._loadCloudDataFromFile()) << "moved aside now";
    EXPECT_EQ(files.read(FileDir::Documents, "cData.corrupt-1"), "not json");
    EXPECT_TRUE(helper._saveCloudDataToFile(sample()));
}

TEST_F(CacheFileTest, AnEarlierVersionsSecretMovesIntoTheCredentialStorage) {
    // The earlier form kept the secret as Base64 under _timestampCache. The encoded text is joined
    // in, and the last piece closes the string and the object.
    put(R"({"_userCache":{"email":"ann@velmora.test"},"_loginMode":"w","_sessionCache":"",)"
        R"("_timestampCache":")" +
        halvaneCloudHelper::_b64enc("pit lane 7") + "\"}");
    const auto r = helper._loadCloudDataFromFile();
    ASSERT_TRUE(r);
    EXPECT_EQ(credentials.get(ProviderCache::SECRET_NAME), "pit lane 7");
    EXPECT_EQ(helper.storedSecret(), "pit lane 7");
    // The load has to rewrite the file as well as fill the credential storage. Both the key and
    // the encoded text must be gone, so that the secret is not left under another key.
    EXPECT_EQ(onDisk().find("_timestampCache"), std::string::npos);
    EXPECT_EQ(onDisk().find(halvaneCloudHelper::_b64enc("pit lane 7")), std::string::npos);
    EXPECT_EQ(r->_loginMode, "w");
    EXPECT_EQ(r->_sessionCache, "");
    EXPECT_EQ(r->_userCache["email"], "ann@velmora.test");
}

TEST_F(CacheFileTest, WithoutAWorkingStorageTheSecretStaysInTheFile) {
    const std::string b64 = halvaneCloudHelper::_b64enc("pit lane 7");
    put(R"({"_loginMode":"w","_sessionCache":"","_timestampCache":")" + b64 + "\"}");
    // The secret may leave the file only once the credential storage has taken it. If that write
    // fails, the file keeps the one copy that lasts.
    credentials.failWrites = true;
    ASSERT_TRUE(helper._loadCloudDataFromFile());
    EXPECT_NE(onDisk().find(b64), std::string::npos);
    EXPECT_EQ(helper.storedSecret(), "pit lane 7") << "still usable for the restore";
    // The sample record knows nothing of the secret, so the save itself has to carry the old field
    // over into the new text.
    ASSERT_TRUE(helper._saveCloudDataToFile(sample()));
    EXPECT_NE(onDisk().find(b64), std::string::npos) << "a save does not drop it either";

    credentials.failWrites = false;
    // The move is tried again on each load, and the first one with a working storage completes it
    // and clears the field from the file.
    ASSERT_TRUE(helper._loadCloudDataFromFile());
    EXPECT_EQ(credentials.get(ProviderCache::SECRET_NAME), "pit lane 7");
    EXPECT_EQ(onDisk().find("_timestampCache"), std::string::npos);

    // No credential storage at all is treated like one that fails: the load succeeds and the field
    // stays.
    ProviderCache noStorage(&files, nullptr);
    put(R"({"_timestampCache":")" + b64 + "\"}");
    ASSERT_TRUE(noStorage._loadCloudDataFromFile());
    EXPECT_NE(onDisk().find(b64), std::string::npos);
}

TEST_F(CacheFileTest, DeletingTheSecretForgetsItEverywhere) {
    ASSERT_TRUE(helper.storeSecret("s3cret"));
    EXPECT_TRUE(helper.deleteSecret());
    EXPECT_FALSE(helper.storedSecret());
}

// With 1000 files present the first load adds number 1001 and removes 1001 - 3 = 998 of them,
// leaving 999 to 1001. The second adds 1002 and drops 999, leaving 1000 to 1002. Numbers go on
// from the highest one, not from the first free one, or the second file would have become number 1
// and looked like the oldest.
TEST_F(CacheFileTest, OnlyTheNewestDamagedFilesAreKeptAside) {
    const auto aside = [](int n) { return "cData.corrupt-" + std::to_string(n); };
    // An earlier version kept every one: a thousand of them already there.
    for (int n = 1; n <= 1000; ++n)
        ASSERT_TRUE(files.write(FileDir::Documents, aside(n), "old"));
    for (int start = 1; start <= 2; ++start) {
        put("{damaged " + std::to_string(start));
        EXPECT_FALSE(helper._loadCloudDataFromFile());
        EXPECT_FALSE(files.exists(FileDir::Documents, "cData")) << "moved aside, not left";
    }
    EXPECT_EQ(files.read(FileDir::Documents, aside(1002)), "{damaged 2");
    EXPECT_EQ(files.read(FileDir::Documents, aside(1001)), "{damaged 1");
    EXPECT_TRUE(files.exists(FileDir::Documents, aside(1000)));
    for (int n = 1; n <= 999; ++n)
        ASSERT_FALSE(files.exists(FileDir::Documents, aside(n))) << n;
    EXPECT_TRUE(log.contains("Removed 998 older damaged cache files; the newest 3 are kept"));
    EXPECT_TRUE(helper._saveCloudDataToFile(sample())) << "saves work again";
}

// Runs against real files, since the permission bits cannot be seen in the memory store.
// Directories are not created by the test here, so the save has to work right after resolve().
TEST(CacheFileOnDisk, WrittenWholeOwnerOnlyAndReadBack) {
    testsupport::TempDir dir;
    platform::DataPlaces places = platform::DataPlaces::resolve(dir.path(), dir.path());
    platform::DiskFiles files(places);
    ProviderCache helper(&files, nullptr);
    halvaneCloudHelper device(nullptr, &files);
    dashboard::CacheRecord r;
    r._infoCache = {{"name", "Velmora"}};
    ASSERT_TRUE(helper._saveCloudDataToFile(r));
    struct stat st {};
    ASSERT_EQ(::stat((places.documentsDir + "/cData").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The cache holds personal data
    // such as the email, so group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(helper._loadCloudDataFromFile(), r);
    EXPECT_TRUE(device._fileExists("cData", FileDir::Documents));
    // Without a directory argument the lookup goes to a place other than the documents, where no
    // such file exists.
    EXPECT_FALSE(device._fileExists("cData"));
}

TEST(CacheFileOnDisk, TemporariesOfInterruptedWritesAreRemovedAtStart) {
    testsupport::TempDir dir;
    platform::DataPlaces places = platform::DataPlaces::resolve(dir.path(), dir.path());
    ASSERT_TRUE(places.create());
    platform::DiskFiles files(places);
    for (const char* name : {"cData.tmp-4242-17", "cData.tmp-1-2", "cData", "gameLogo.png"})
        ASSERT_TRUE(files.write(FileDir::Documents, name, "{}"));
    // The constructor does the cleaning, so the files have to be there before it runs. Names
    // starting with cData.tmp- go, whatever numbers follow; the cache file itself and unrelated
    // files stay.
    ProviderCache cache(&files, nullptr);
    EXPECT_FALSE(files.exists(FileDir::Documents, "cData.tmp-4242-17"));
    EXPECT_FALSE(files.exists(FileDir::Documents, "cData.tmp-1-2"));
    EXPECT_TRUE(files.exists(FileDir::Documents, "cData"));
    EXPECT_TRUE(files.exists(FileDir::Documents, "gameLogo.png"));
}

// What stands in place of the cache file but is no plain file of a sane size is renamed aside
// whole at once (a FIFO used to hang the start, a link to /dev/zero to fill the memory), and
// the next save writes a fresh file.
TEST(CacheFileOnDisk, AFileThatIsNoPlainFileOrTooLargeIsMovedAsideAtOnce) {
    // One kind of obstacle: its name for the trace and the function that puts it at the given
    // path.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"device link",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"oversized",
         [](const std::string& p) {
             // One byte over the limit is enough. Resizing needs an existing file, which the loop
             // writes beforehand for this case.
             std::filesystem::resize_file(p, ProviderCache::MAX_CACHE_FILE_BYTES + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        platform::DataPlaces places = platform::DataPlaces::resolve(dir.path(), dir.path());
        ASSERT_TRUE(places.create());
        platform::DiskFiles files(places);
        ProviderCache helper(&files, nullptr);
        const std::string path = places.documentsDir + "/cData";
        // The other two cases need the path to be free, as mkfifo and symlink fail when something
        // is already there.
        if (std::string(c.what) == "oversized") std::ofstream(path) << "{}";
        c.make(path);
        // A new capture for each case, so that the message looked for below cannot come from the
        // case before.
        velmora_test::LogCapture log;
        ::alarm(20); // a blocking read would hang here for good
        // If the load blocks, the signal ends the whole test program after 20 seconds. The alarm
        // is lifted directly afterwards so that it cannot strike a later step.
        EXPECT_FALSE(helper._loadCloudDataFromFile());
        ::alarm(0);
        EXPECT_NE(log.all().find("The cache file could not be read"), std::string::npos)
            << log.all();
        // symlink_status looks at the entry itself. For the device link this checks the link and
        // not /dev/zero behind it, and the next line shows that the link was renamed as it stood.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".corrupt-1")));
        ASSERT_TRUE(helper._saveCloudDataToFile(dashboard::CacheRecord{}));
        EXPECT_TRUE(helper._loadCloudDataFromFile());
    }
}

// Drives one encoder through 2000 random changes and compares its text at each step with one
// encoded from scratch. The encoder reuses what it made earlier, so a change it misses shows up as
// old text. JSON fields changed directly are reported with changed(); the friends, their profiles,
// the login mode and the session are not, and the encoder has to pick those up from the record.
TEST(CacheFileEncoderTest, TheIncrementalTextIsAlwaysTheWholeOne) {
    using dashboard::CacheRecord;
    provider::CacheFileEncoder encoder;
    CacheRecord r;
    // A fixed seed gives the same sequence in each run, so the step number in a failure message is
    // enough to reach it again.
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Pointers to the record's JSON members, used both to write the field and to tell the encoder
    // which one changed. The score lists are kept apart because they can also be reported by key.
    const provider::CacheFileEncoder::Field lists[] = {
        &CacheRecord::_userCache, &CacheRecord::_achievementsCache, &CacheRecord::_infoCache,
        &CacheRecord::_newsCache, &CacheRecord::_leaderboardsCache};
    const provider::CacheFileEncoder::Field scores = &CacheRecord::_leaderboardDetailsCache;
    for (int step = 0; step < 2000; ++step) {
        switch (pick(6)) {
        case 0: { // a sub-cache replaced, now and then by nothing
            // 0 to 4 index the array above and 5 stands for the friends, which have a type of
            // their own and cannot be reached through a JSON member pointer.
            const int which = pick(6);
            const bool none = pick(8) == 0;
            const Json value = Json::array({step, "é\"" + std::to_string(step)});
            if (which == 5) {
                r._friendsCache =
                    none ? dashboard::FriendList::absent() : dashboard::FriendList::fromJson(value);
                break;
            }
            // The index binds tighter than .*, so this picks the pointer first and then the
            // member. An empty Json() is null, which counts as absent and must remove the key from
            // the text.
            r.*lists[which] = none ? Json() : value;
            encoder.changed(lists[which]);
            break;
        }
        case 1: { // one score list
            // A key can only be set in an object. When the field has to be replaced first, it is
            // reported as a whole before the single key is.
            if (!(r.*scores).is_object()) {
                r.*scores = Json::object();
                encoder.changed(scores);
            }
            // With 40 possible keys in 2000 steps the same ones return, so lists are overwritten
            // as well as added.
            const std::string key = "id" + std::to_string(pick(40));
            (r.*scores)[key] = Json::array({{{"_id", key}, {"value", step}}});
            // Naming the key says that this one list changed and the others still match what the
            // encoder has.
            encoder.changed(scores, key);
            break;
        }
        case 2: { // one profile, its id now and then one that needs escapes
            // The quote and the line break must be escaped in a key too. Only four such ids exist,
            // so they are also overwritten and not just added.
            const std::string key =
                pick(10) == 0 ? "é\"\n" + std::to_string(pick(4)) : "id" + std::to_string(pick(40));
            r._friendDetailsCache.set(key,
                                      {{"_id", key}, {"username", "u" + std::to_string(step)}});
            break;
        }
        case 3: // a whole map replaced by one empty entry, or the profiles now and then by none
            // Replacing the map drops ids the encoder has seen before, and their text must not
            // survive. The scores are reported without a key here, since more than one entry may
            // have gone.
            if (pick(2)) {
                r.*scores = Json{{"id" + std::to_string(pick(40)), Json::array()}};
                encoder.changed(scores);
            } else {
                r._friendDetailsCache =
                    pick(6) == 0 ? dashboard::FriendProfiles::absent()
                                 : dashboard::FriendProfiles::fromJson(
                                       {{"id" + std::to_string(pick(40)), Json::object()}});
            }
            break;
        case 4:
            // An empty optional must take the key out of the text again after earlier steps have
            // written it.
            r._loginMode = pick(2) ? std::optional<std::string>("w") : std::nullopt;
            r._sessionCache = std::to_string(step);
            break;
        default:
            break; // nothing changed
        }
        const std::string text = encoder.encode(r);
        ASSERT_EQ(text, provider::encodeCacheFile(r)) << "step " << step;
        // Equal texts alone could both lack the same field. Reading the text back and comparing it
        // with the record rules that out.
        ASSERT_EQ(provider::decodeCacheFile(text)->record, r) << "step " << step;
        // The friends' texts are the ones the JSON encoder gives for them as one tree.
        if (!r._friendDetailsCache.isAbsent()) {
            ASSERT_NE(text.find("\"_friendDetailsCache\":" +
                                platform::encodeJson(r._friendDetailsCache.toJson())),
                      std::string::npos)
                << "step " << step;
        }
        if (!r._friendsCache.isAbsent()) {
            ASSERT_NE(
                text.find("\"_friendsCache\":" + platform::encodeJson(r._friendsCache.toJson())),
                std::string::npos)
                << "step " << step;
        }
    }
}

TEST(CacheFileForm, IsOneJsonObjectOfTheRecord) {
    dashboard::CacheRecord r;
    // Null marks a sub-cache as absent and its key is left out, unlike an empty container, which
    // is written.
    r._achievementsCache = nullptr;
    r._loginMode = "f";
    const auto json = platform::decodeJson(provider::encodeCacheFile(r));
    ASSERT_TRUE(json && json->is_object());
    EXPECT_FALSE(json->contains("_achievementsCache"));
    EXPECT_EQ((*json)["_loginMode"], "f");
    EXPECT_FALSE(json->contains("_sessionCache"));
    EXPECT_FALSE(json->contains("_timestampCache"));
    // Of the eight sub-caches seven are written, as the achievements are null, and the login mode
    // makes eight. An added field that is written by default changes this number.
    EXPECT_EQ(json->size(), 8u);
}

} // namespace
