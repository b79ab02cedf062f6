// The friends list and profiles in their compact form: read from the cache file one by one,
// they are what the file's whole JSON tree holds; written back, their text is the one the plain
// encoder gives; thousands of friends come back from the file as the same record.
#include "provider/cache_file.h"
#include "provider/provider_cache.h"

#include "platform/base/storage/files.h"
#include "platform/testing/memory_stores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using platform::FileDir;
using platform::Json;

// What a decoder of the whole tree reads under `_friendDetailsCache`: null when absent, an
// empty container (the map, or a profile in it) as an empty object.
Json treeProfiles(const std::string& text) {
    // Decodes the whole text into one tree and looks the map up there, which gives an expected
    // value that owes nothing to the reader under test.
    const auto json = platform::decodeJson(text);
    if (!json || !json->contains("_friendDetailsCache")) return Json();
    Json value = (*json)["_friendDetailsCache"];
    // The type is checked as well as the emptiness, so that a null stays null and is not turned
    // into an empty object.
    const auto empty = [](const Json& v) { return v.empty() && (v.is_array() || v.is_object()); };
    if (empty(value)) return Json::object();
    // Goes one level down and no further: "f2":[] becomes an empty object, while an empty list
    // deeper inside a profile stays a list.
    if (value.is_object())
        for (auto& profile : value)
            if (empty(profile)) profile = Json::object();
    return value;
}

// What it reads under `_friendsCache`: null when absent, an empty container as an empty list,
// the records as they came.
Json treeList(const std::string& text) {
    const auto json = platform::decodeJson(text);
    if (!json || !json->contains("_friendsCache")) return Json();
    const Json value = (*json)["_friendsCache"];
    // Only the outer container is changed. Unlike a profile, a record that is an empty list stays
    // one.
    if (value.empty() && (value.is_array() || value.is_object())) return Json::array();
    return value;
}

// The text is a whole cache file, and the description is printed when a check fails.
struct ReadCase {
    const char* what;
    const char* text;
};

class FriendsRead : public testing::TestWithParam<ReadCase> {};

// Reads a file in the compact form, compares it with the tree, writes it and reads it again. Both
// the values and the exact text have to agree.
TEST_P(FriendsRead, AreWhatTheWholeTreeHoldsAndWriteBackAsTheEncoderWouldGiveThem) {
    const ReadCase& c = GetParam();
    const auto file = provider::decodeCacheFile(c.text);
    ASSERT_TRUE(file) << c.what;
    const Json expected = treeProfiles(c.text);
    EXPECT_EQ(file->record._friendDetailsCache.toJson(), expected) << c.what;
    const Json expectedList = treeList(c.text);
    EXPECT_EQ(file->record._friendsCache.toJson(), expectedList) << c.what;
    const std::string written = provider::encodeCacheFile(file->record);
    // Decoding cannot fail here, as the same text has already given a record above.
    const Json tree = *platform::decodeJson(c.text);
    // A missing key reads as null on both sides, so a sub-cache absent from the text must not
    // appear with a value in the written one.
    for (const char* key : {"_userCache", "_newsCache", "_infoCache"})
        EXPECT_EQ(platform::decodeJson(written)->value(key, Json()), tree.value(key, Json()))
            << c.what << ": the rest of the file is read as it was";
    if (!expectedList.is_null()) {
        // Looks for the key and its value as one run of text. Comparing decoded values would miss
        // a difference in spacing, escapes or key order.
        EXPECT_NE(written.find("\"_friendsCache\":" + platform::encodeJson(expectedList)),
                  std::string::npos)
            << c.what << ": " << written;
    }
    // An absent map and one given as null are both written by leaving the key out.
    if (expected.is_null()) {
        EXPECT_FALSE(platform::decodeJson(written)->contains("_friendDetailsCache")) << c.what;
    } else {
        EXPECT_NE(written.find("\"_friendDetailsCache\":" + platform::encodeJson(expected)),
                  std::string::npos)
            << c.what << ": " << written;
    }
    // Reading the written text must give an equal record, or each start would change the file a
    // little.
    EXPECT_EQ(provider::decodeCacheFile(written)->record, file->record) << c.what;
}

// The rows cover what a reader of single entries can get wrong: escapes in ids, the same key at
// another depth, a key given twice, and a value that is not the expected container. For doubled
// keys the later one counts, as in the tree.
INSTANTIATE_TEST_SUITE_P(
    CacheFile, FriendsRead,
    testing::Values(
        ReadCase{"profiles of every shape",
                 R"({"_friendDetailsCache":{"f1":{"_id":"f1","username":"Ann","cars":[1,)"
                 R"({"a":null,"b":[[]]}],"points":-2.5},"f2":[],"f3":5,"f4":"x","f5":{},)"
                 R"("f6":true}})"},
        ReadCase{"ids and names that need escapes",
                 R"({"_friendDetailsCache":{"\u00e9\"\\\n":{"username":"Z\u00fc\u0001"},)"
                 R"("a\/b":{}}})"},
        ReadCase{"the same key inside another sub-cache stays there",
                 R"({"_userCache":{"_friendDetailsCache":{"f9":{"username":"no"}}},)"
                 R"("_friendDetailsCache":{"f1":{}}})"},
        ReadCase{"an id twice: the later profile",
                 R"({"_friendDetailsCache":{"f1":)"
                 R"({"username":"old"},"f1":{"username":"new"}}})"},
        ReadCase{"the map twice: the later one", R"({"_friendDetailsCache":{"f1":{}},)"
                                                 R"("_friendDetailsCache":"later"})"},
        ReadCase{"the map after another value", R"({"_friendDetailsCache":[1],)"
                                                R"("_friendDetailsCache":{"f2":{}}})"},
        ReadCase{"no map but a list", R"({"_friendDetailsCache":[1,{"a":2}]})"},
        ReadCase{"no map but a text", R"({"_friendDetailsCache":"x"})"},
        ReadCase{"an empty map written as a list", R"({"_friendDetailsCache":[]})"},
        ReadCase{"null", R"({"_friendDetailsCache":null})"},
        ReadCase{"no profiles at all", R"({"_userCache":{"username":"Ann"}})"},
        ReadCase{"friend records of every shape",
                 R"({"_friendsCache":[{"friend_id":"f1","username":"Ann"},[],{},5,"x",null,)"
                 R"([1,[2,{"a":[]}]],{"friend_id":"f\u00e9\"\n"}],"_friendDetailsCache":{}})"},
        ReadCase{"the list and the map inside another sub-cache stay there",
                 R"({"_newsCache":[{"_friendsCache":[1]}],"_infoCache":{"_friendsCache":{},)"
                 R"("_friendDetailsCache":[]},"_friendsCache":[{"friend_id":"f1"}]})"},
        ReadCase{"the list twice: the later one", R"({"_friendsCache":[{"friend_id":"f1"}],)"
                                                  R"("_friendsCache":{"not":"a list"}})"},
        ReadCase{"the list after another value", R"({"_friendsCache":7,)"
                                                 R"("_friendsCache":[{"friend_id":"f2"}]})"},
        ReadCase{"an empty list written as a map", R"({"_friendsCache":{}})"},
        ReadCase{"no list but a map", R"({"_friendsCache":{"friend_id":"f1"}})"}),
    [](const testing::TestParamInfo<ReadCase>& info) {
        // The descriptions hold spaces and punctuation, which GoogleTest does not allow in a
        // test's name, so the index is used. A row put in the middle renames those after it.
        return "Case" + std::to_string(info.index);
    });

// Reading entry by entry must not hand out the part read before the error. One fault anywhere in
// the text means no record at all.
TEST(FriendsRead, AFileBrokenInsideOrAroundTheProfilesGivesNoRecord) {
    // In turn: cut off inside a name, an outer brace missing, a comma with nothing after it, text
    // after the end, an id without a profile, and a list around the whole file.
    for (const char* bad :
         {R"({"_friendDetailsCache":{"f1":{"username":"An)", R"({"_friendDetailsCache":{"f1":{}})",
          R"({"_friendDetailsCache":{"f1":{},}})", R"({"_friendDetailsCache":{"f1":{}}} x)",
          R"({"_friendDetailsCache":{"f1"}})", R"([{"_friendDetailsCache":{"f1":{}}}])"})
        EXPECT_FALSE(provider::decodeCacheFile(bad)) << bad;
    // Nested deeper than any real answer inside one profile.
    const std::string deep =
        R"({"_friendDetailsCache":{"f1":)" + std::string(300, '[') + std::string(300, ']') + "}}";
    // The 300 brackets inside the profile go past the 256 levels allowed, although they are
    // balanced and would otherwise be valid JSON.
    EXPECT_FALSE(provider::decodeCacheFile(deep));
}

// Covers both states of the type: a value kept as it came that is no map, and a map of profiles by
// id.
TEST(FriendProfiles, AProfileReplacedKeepsOneEntryAndAnyValueThatIsNoMapBecomesOne) {
    dashboard::FriendProfiles p = dashboard::FriendProfiles::fromJson("kept as it came");
    EXPECT_FALSE(p.isMap());
    EXPECT_EQ(p.toJson(), "kept as it came");
    // The first profile set drops the text that was held and starts a map with this one entry.
    p.set("f1", Json::object());
    ASSERT_TRUE(p.isMap()) << "a profile makes it a map";
    p.set("f1", {{"_id", "f1"}, {"username", "Bea"}});
    p.set("f1", {{"_id", "f1"}, {"username", "Bea B."}});
    // Three calls of set for f1 leave one entry, the last value.
    EXPECT_EQ(p.size(), 1u);
    EXPECT_EQ(p.profile("f1"), Json({{"_id", "f1"}, {"username", "Bea B."}}));
    EXPECT_FALSE(p.profile("f2")) << "no entry, no profile";
    // An empty list is turned into an empty object, so a profile without data has one form however
    // it was sent.
    p.set("f2", Json::array());
    EXPECT_EQ(p.profile("f2"), Json::object()) << "an empty profile is the placeholder";
}

// A large record goes to the file and back. It is checked against a decode of the whole text,
// against the record itself, and as text written a second time.
TEST(FriendProfiles, TenThousandFriendsComeBackFromTheFileAsTheSameRecord) {
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    provider::ProviderCache cache(&files, &credentials);
    dashboard::CacheRecord record;
    record._friendsCache = dashboard::FriendList{};
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "friend" + std::to_string(i);
        record._friendsCache.push_back({{"friend_id", id}, {"username", "Driver " + id}});
        // Every seventh profile has not arrived.
        record._friendDetailsCache.set(id, i % 7 == 0 ? Json::object()
                                                      : Json{{"_id", id},
                                                             {"username", "Driver " + id},
                                                             {"points", i},
                                                             {"first_name", "Driver"}});
    }
    // Saves directly, without the delay that applies to updateCache.
    ASSERT_TRUE(cache._saveCloudDataToFile(record));
    const std::string text = files.read(FileDir::Documents, "cData").value_or("");
    const auto tree = platform::decodeJson(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ((*tree)["_friendDetailsCache"], record._friendDetailsCache.toJson());
    // 4243 leaves 1 when divided by 7, so this friend has a full profile. 4200 divides evenly, so
    // the next check finds a placeholder.
    EXPECT_EQ((*tree)["_friendDetailsCache"]["friend4243"]["points"], 4243);
    EXPECT_EQ((*tree)["_friendDetailsCache"]["friend4200"], Json::object());

    // A new cache that shares only the files and the credential store, so the record can come from
    // nowhere but the file.
    provider::ProviderCache nextStart(&files, &credentials);
    const auto back = nextStart._loadCloudDataFromFile();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->_friendDetailsCache.size(), 10000u);
    EXPECT_EQ(*back, record);
    EXPECT_EQ(provider::encodeCacheFile(*back), text) << "written again, byte for byte";
}

// A record with thousands of friends: its file text is megabytes.
dashboard::CacheRecord manyFriends(int count) {
    dashboard::CacheRecord record;
    record._leaderboardsCache = Json::array({{{"_id", "kmh"}, {"name", "Top speed"}}});
    record._friendsCache = dashboard::FriendList{};
    for (int i = 0; i < count; ++i) {
        const std::string id = "friend" + std::to_string(i);
        record._friendsCache.push_back({{"friend_id", id}, {"username", "Driver " + id}});
        // Every friend gets a profile here, with no placeholders, so the text grows evenly with
        // the count.
        record._friendDetailsCache.set(id, Json{{"_id", id}, {"points", i}});
    }
    record._loginMode = "w";
    return record;
}

// The encoder passes the text on in pieces, so a file of megabytes need not be held in one string.
// Joined, they must equal what encodeCacheFile gives.
TEST(CacheFileEncoder, HandsTheTextOverInBoundedPiecesThatJoinToTheWholeText) {
    const dashboard::CacheRecord record = manyFriends(10000);
    const std::string whole = provider::encodeCacheFile(record);
    // One encoder serves both rounds, as the second is meant to use the parts kept from the first.
    provider::CacheFileEncoder encoder;
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    // Twice over: the second time from the parts kept of the first.
    for (int round = 0; round < 2; ++round) {
        joined.clear();
        pieces = largest = 0;
        // The sink copies each piece as it comes and returns true to ask for the next.
        ASSERT_TRUE(encoder.encodeTo(record, std::nullopt, [&](std::string_view piece) {
            joined += piece;
            ++pieces;
            largest = std::max(largest, piece.size());
            return true;
        }));
        EXPECT_EQ(joined, whole) << "round " << round;
    }
    // The average piece has to be smaller than two SPILL_BYTES: a text 100 times that unit must
    // come in more than 50 pieces. The check after it holds the largest single piece to the same
    // bound.
    EXPECT_GT(pieces, whole.size() / (2 * dashboard::FriendList::SPILL_BYTES));
    EXPECT_LT(largest, 2 * dashboard::FriendList::SPILL_BYTES);
}

// A sink that returns false, as on a failed write, ends the encoding at once and makes encodeTo
// return false.
TEST(CacheFileEncoder, StopsAskingOnceTheSinkRefuses) {
    provider::CacheFileEncoder encoder;
    int calls = 0;
    // The first call gives 1 < 2 and goes on, the second 2 < 2 and refuses. The record is large
    // enough for more pieces to follow, so a count of 2 shows that none was offered after the
    // refusal.
    EXPECT_FALSE(encoder.encodeTo(manyFriends(5000), std::nullopt,
                                  [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(FriendProfiles, TenThousandFriendsWrittenToDiskInPiecesReadBackAsTheSameRecord) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmora-cache-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string dir = pattern;
    {
        // Both places are resolved to the new directory, which keeps the test's files together and
        // lets one call remove them.
        platform::DiskFiles files(platform::DataPlaces::resolve(dir, dir));
        platform::MemoryCredentialStore credentials;
        provider::ProviderCache cache(&files, &credentials);
        const dashboard::CacheRecord record = manyFriends(10000);
        ASSERT_TRUE(cache._saveCloudDataToFile(record));
        // The file on disk, written in pieces, must equal the text encoded in one go.
        EXPECT_EQ(files.read(FileDir::Documents, "cData"), provider::encodeCacheFile(record));
        provider::ProviderCache nextStart(&files, &credentials);
        const auto back = nextStart._loadCloudDataFromFile();
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, record);
    }
    // Comes after the inner block, so the caches and the file store are gone before their
    // directory is.
    std::filesystem::remove_all(dir);
}

} // namespace
