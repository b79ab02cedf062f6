// updateCache: each kind against the record and its cache file, the coalesced writes, the
// counted kinds, and the one reload of the section on screen at the sixth counted answer.
#include "provider_fixture.h"

namespace {

using namespace provider_test;
using dashboard::CacheRecord;

// The ids b1 and b2 are the keys under which the tests below expect the scores to be filed.
const Json TWO_BOARDS = Json::array(
    {{{"_id", "b1"}, {"name", "Top speed (km/h)"}}, {{"_id", "b2"}, {"name", "Top speed (mph)"}}});

// Adds one helper to the shared fixture, and the parameterized suites below derive from it so that
// they start the same way.
class CacheUpdate : public ProviderTest {
protected:
    // The provider is made at the first call and handed back by later ones. A test can therefore
    // put a cache file in place before anything reads it, and after provider.reset() the next call
    // would build a new one.
    provider::halvaneGameProvider& p() { return provider ? *provider : make(); }
};

// A new list of boards rebuilds the details map from its own ids. Scores filed under "old" go
// because that board is not in the list, and b1 loses its s1 as well, so both boards start with an
// empty array.
TEST_F(CacheUpdate, LeaderboardsResetTheDetails) {
    CacheRecord r;
    r._leaderboardDetailsCache = {{"old", Json::array({{{"_id", "s"}}})},
                                  {"b1", Json::array({{{"_id", "s1"}}})}};
    // The old details have to be in the file before the update, since the update starts from what
    // the file holds.
    writeCache(r);
    p().updateCache("leaderboards", TWO_BOARDS);
    const CacheRecord file = cacheFile();
    EXPECT_EQ(file._leaderboardsCache, TWO_BOARDS);
    EXPECT_EQ(file._leaderboardDetailsCache, Json({{"b1", Json::array()}, {"b2", Json::array()}}));
    // One answer, one count: emptying the details is part of the same update and adds nothing.
    EXPECT_EQ(p().caches._cacheCounter, 1);
}

// The call carries no board id, so the board is taken from leaderboard_id in the entries. Both
// scores name b2 and the whole array lands under that key as it came.
TEST_F(CacheUpdate, ScoresAreFiledUnderTheirBoard) {
    p().updateCache("leaderboards", TWO_BOARDS);
    const Json scores = Json::array({{{"_id", "s1"}, {"leaderboard_id", "b2"}, {"value", 99.5}},
                                     {{"_id", "s2"}, {"leaderboard_id", "b2"}, {"value", 80}}});
    p().updateCache("leaderboardDetails", scores);
    EXPECT_EQ(cacheFile()._leaderboardDetailsCache["b2"], scores);
    // The 1 comes from the leaderboards answer above; a scores answer leaves the counter alone.
    EXPECT_EQ(p().caches._cacheCounter, 1) << "not counted";
}

TEST_F(CacheUpdate, ScoresThatNameNoBoardChangeNothingButTheFileIsWritten) {
    p().updateCache("leaderboards", TWO_BOARDS);
    // The text after the boards arrived, with an empty array under b1 and b2, is what each bad
    // answer must leave behind.
    const std::string before = cacheText();
    // In turn: no entries, a refusal, a bare text, a score without a board, a score without its
    // own _id, entries that are no objects, and a board id that is a number instead of a text.
    for (const Json& bad :
         {Json::array(), Json{{"errors", {"Unknown leaderboard"}}}, Json("text"),
          Json::array({{{"_id", "s1"}, {"value", 1}}}), Json::array({{{"leaderboard_id", "b1"}}}),
          Json::array({1, 2}), Json::array({{{"_id", "s1"}, {"leaderboard_id", 7}}})}) {
        // Each round starts from a file with the same text, so a difference belongs to this one
        // answer and not to an earlier one.
        ASSERT_TRUE(files.remove(platform::FileDir::Documents, "cData"));
        ASSERT_TRUE(files.write(platform::FileDir::Documents, "cData", before));
        p().updateCache("leaderboardDetails", bad);
        EXPECT_EQ(cacheText(), before) << bad.dump();
    }
    // Comparing text cannot tell an unchanged file from one never written. With the file gone, its
    // return proves that a write was made even though the answer changed nothing.
    ASSERT_TRUE(files.remove(platform::FileDir::Documents, "cData"));
    p().updateCache("leaderboardDetails", Json::array());
    // The write waits for the delay, so the clock has to be moved before the file is looked for.
    loop.advance(provider::ProviderCache::SAVE_DELAY_MS);
    EXPECT_TRUE(files.exists(platform::FileDir::Documents, "cData")) << "saved all the same";
}

// One friends answer does three things: it stores the list, puts an empty object for every
// friend_id in the details, and asks for the profiles. The old name of f2 is lost until its new
// profile arrives.
TEST_F(CacheUpdate, FriendsGetPlaceholdersAndProfileRequestsInListOrder) {
    CacheRecord r;
    r._friendDetailsCache =
        dashboard::FriendProfiles::fromJson({{"f2", {{"_id", "f2"}, {"username", "Old name"}}}});
    writeCache(r);
    // The fourth entry has no friend_id. It stays in the stored list, but gets neither a
    // placeholder nor a request.
    const Json three = Json::array(
        {{{"friend_id", "f3"}}, {{"friend_id", "f1"}}, {{"friend_id", "f2"}}, {{"other", 1}}});
    p().updateCache("friends", three);
    // The order is that of the list, f3 first, and not the sorted order that the details have when
    // compared below.
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"users/f3.json", "users/f1.json", "users/f2.json"}));
    const CacheRecord file = cacheFile();
    EXPECT_EQ(file._friendsCache.toJson(), three);
    EXPECT_EQ(file._friendDetailsCache.toJson(),
              Json({{"f1", Json::object()}, {"f2", Json::object()}, {"f3", Json::object()}}));

    // The profiles come back through the authentication listener as "friendDetails".
    http.succeed(1, R"({"_id":"f1","username":"Bea"})");
    // Request 1 was the one for users/f1.json, so only that placeholder is filled. f3, which is
    // request 0, has no answer yet and stays an empty object.
    EXPECT_EQ(cacheFile()._friendDetailsCache.toJson()["f1"]["username"], "Bea");
    EXPECT_EQ(cacheFile()._friendDetailsCache.toJson()["f3"], Json::object());
    // The friends answer is the one counted; the profile that came back is not.
    EXPECT_EQ(p().caches._cacheCounter, 1);
    fileIsTheRecord();
}

// A profile is replaced as a whole under its _id, whether it comes from a request or from a direct
// update, and the number of entries stays the same.
TEST_F(CacheUpdate, AProfileThatArrivesAgainReplacesItAndTheNextStartReadsTheNewOne) {
    p().updateCache("friends", Json::array({{{"friend_id", "f1"}}, {{"friend_id", "f2"}}}));
    http.succeed(0, R"({"_id":"f1","username":"Bea"})");
    p().updateCache("friendDetails", Json{{"_id", "f1"}, {"username", "Bea B."}});
    // A reference into the live record, so the checks see the state after the second profile
    // without reading the file.
    const auto& profiles = p().caches._cache._friendDetailsCache;
    EXPECT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles.profile("f1"), Json({{"_id", "f1"}, {"username", "Bea B."}}));
    fileIsTheRecord();

    // The next start reads the file into the same record.
    const CacheRecord written = p().caches._cache;
    // A second cache over the same files stands for the next run. It has no credential store, and
    // reading the record back works without one.
    provider::ProviderCache nextStart(&files, nullptr);
    nextStart._reloadCache();
    EXPECT_EQ(nextStart._cache, written);
    EXPECT_EQ(nextStart._cache._friendDetailsCache.profile("f2"), Json::object())
        << "still a placeholder";

    // A fresh friends list puts placeholders over the profiles again.
    p().updateCache("friends", Json::array({{{"friend_id", "f1"}}}));
    EXPECT_EQ(cacheFile()._friendDetailsCache.profile("f1"), Json::object());
}

// An empty list is still an answer: it is stored as an empty array and counted, but has no ids to
// ask for.
TEST_F(CacheUpdate, AnEmptyFriendsListIsCountedAndAsksForNothing) {
    p().updateCache("friends", Json::array());
    EXPECT_TRUE(http.calls().empty());
    EXPECT_EQ(p().caches._cacheCounter, 1);
    EXPECT_EQ(cacheFile()._friendsCache.toJson(), Json::array());
}

// One row per kind whose answer is kept unchanged in a field of its own.
struct KindCase {
    const char* kind;
    // A pointer to member lets one test body read a different field for each row. It fits only
    // fields of type Json, so "friends", whose field has its own type with toJson, cannot be a row
    // here.
    Json dashboard::CacheRecord::*field;
    bool counted;
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test.
// TestWithParam would bring in that base a second time.
class CacheKind : public CacheUpdate, public testing::WithParamInterface<KindCase> {};

// Checks first that the answer is stored and counted, then that an update without data does
// neither.
TEST_P(CacheKind, StoresTheAnswerAsItCame) {
    const Json answer = Json::array({{{"_id", "x1"}, {"name", "as it came"}}});
    p().updateCache(GetParam().kind, answer);
    EXPECT_EQ(cacheFile().*GetParam().field, answer);
    EXPECT_EQ(p().caches._cacheCounter, GetParam().counted ? 1 : 0);
    // A failed request brings no data: nothing stored or counted, the file written still.
    ASSERT_TRUE(files.remove(platform::FileDir::Documents, "cData"));
    // An empty optional is how a failed request reaches the cache, as opposed to an empty array,
    // which is a real answer.
    p().updateCache(GetParam().kind, std::nullopt);
    // The removed file also resets the record, so the answer stored above is gone and the written
    // file equals a default record. Had the failure stored anything, the two would differ.
    EXPECT_EQ(cacheFile(), CacheRecord{});
    EXPECT_EQ(p().caches._cacheCounter, GetParam().counted ? 1 : 0);
}

// The last argument turns the kind into the end of the test's name. GoogleTest wants such names
// unique and free of spaces and punctuation, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CacheKind,
    testing::Values(KindCase{"user", &CacheRecord::_userCache, true},
                    KindCase{"achievements", &CacheRecord::_achievementsCache, true},
                    KindCase{"news", &CacheRecord::_newsCache, true},
                    KindCase{"info", &CacheRecord::_infoCache, true},
                    KindCase{"leaderboards", &CacheRecord::_leaderboardsCache, true}),
    [](const auto& info) { return std::string(info.param.kind); });

// Of the three updates only the second leaves a trace: the first has no _id to file it under, and
// the third is of a kind the cache does not know. None of them is counted.
TEST_F(CacheUpdate, FriendDetailsNeedAnId) {
    p().updateCache("friendDetails", Json{{"username", "nobody"}});
    p().updateCache("friendDetails", Json{{"_id", "f9"}, {"username", "Cy"}});
    p().updateCache("unknown", Json{{"_id", "f9"}});
    EXPECT_EQ(cacheFile()._friendDetailsCache.toJson(),
              Json({{"f9", {{"_id", "f9"}, {"username", "Cy"}}}}));
    EXPECT_EQ(p().caches._cacheCounter, 0);
}

// The file wins over the record in memory whenever someone else has changed it, so each update
// builds on what is on disk at that moment.
TEST_F(CacheUpdate, TheFileIsReadBackBeforeEveryChange) {
    p().updateCache("news", Json::array({{{"title", "a"}}}));
    // Another writer changed the file meanwhile: the next update keeps that change.
    CacheRecord changed = cacheFile();
    changed._infoCache = {{"name", "written elsewhere"}};
    // Written past the provider, whose record in memory still lacks the info at this point.
    writeCache(changed);
    p().updateCache("achievements", Json::array());
    EXPECT_EQ(cacheFile()._infoCache["name"], "written elsewhere");
    // The news survives because the other writer started from a copy of the file that already held
    // it.
    EXPECT_EQ(cacheFile()._newsCache, Json::array({{{"title", "a"}}}));
    // A file that does not parse gives the empty record, and is kept aside.
    writeCacheText("{broken");
    // The record starts again from empty, so the news and achievements are gone and only this info
    // is left in the new file.
    p().updateCache("info", Json{{"name", "Velmora"}});
    CacheRecord expected;
    expected._infoCache = {{"name", "Velmora"}};
    EXPECT_EQ(cacheFile(), expected);
    // The broken text is kept unchanged under a numbered name before cData is written anew.
    EXPECT_EQ(files.read(platform::FileDir::Documents, "cData.corrupt-1"), "{broken");
}

// A failed write must not lose answers. The record stays in memory, marked as unsaved, and later
// answers are added to it until a write succeeds.
TEST_F(CacheUpdate, AFailedSaveKeepsTheRecordInMemoryAndIsTriedAgainAtTheNextChange) {
    using provider::ProviderCache;
    p().updateCache("news", Json::array({{{"title", "kept"}}}));
    // The first save has to succeed, so that the file holds the news and the failure comes on top
    // of an existing file.
    loop.advance(ProviderCache::SAVE_DELAY_MS);
    files.failWrites = true; // a full disk
    p().updateCache("info", Json{{"name", "only in memory"}});
    loop.advance(ProviderCache::SAVE_DELAY_MS);
    EXPECT_TRUE(p().caches.unsaved());
    // The file did not change, so the next answer goes on from the record in memory.
    p().updateCache("friendDetails", Json{{"_id", "f1"}, {"username", "Ayla"}});
    // Reading the file again here would have dropped this info, since the disk still has the state
    // before the failure.
    EXPECT_EQ(p().caches._cache._infoCache["name"], "only in memory");
    files.failWrites = false;
    // The disk works again, but this test relies on a new change to set off the next write. That
    // write then carries everything gathered since the failure.
    p().updateCache("achievements", Json::array());
    loop.advance(ProviderCache::SAVE_DELAY_MS);
    EXPECT_FALSE(p().caches.unsaved());
    const CacheRecord file = cacheFile();
    EXPECT_EQ(file._infoCache["name"], "only in memory");
    EXPECT_EQ(file._friendDetailsCache.toJson()["f1"]["username"], "Ayla");
    EXPECT_EQ(file._newsCache, Json::array({{{"title", "kept"}}}));
}

// The restore and the cache both read cData, but for different ends. If the restore's read counted
// as the cache's own, the first update would start from an empty record and overwrite the news of
// the earlier run.
TEST_F(CacheUpdate, ARecordReadForTheRestoreIsNotTakenForTheCache) {
    CacheRecord r;
    r._newsCache = Json::array({{{"title", "from an earlier run"}}});
    r._loginMode.emplace("w");
    writeCache(r);
    p().show("news"); // signed out: the restore reads the file (and finds no secret)
    p().updateCache("info", Json{{"name", "Velmora"}});
    // The news was never put through updateCache in this run, so it can only have come from the
    // file.
    EXPECT_EQ(cacheFile()._newsCache, r._newsCache);
    EXPECT_EQ(cacheFile()._infoCache["name"], "Velmora");
}

// Pairs the section on screen with the call that must bring its window up again.
struct ReloadCase {
    int section;
    const char* window; // nothing: no reload
};

class CacheReload : public CacheUpdate, public testing::WithParamInterface<ReloadCase> {};

// Five counted answers leave the screen alone, the sixth shows the current section once, and later
// ones never do so again.
TEST_P(CacheReload, TheSixthCountedAnswerShowsTheSectionAgainOnce) {
    auto& provider = p();
    provider._currentSection = GetParam().section;
    provider._currentLeaderboard = 2;
    // Five different kinds, all of them counted. What counts is the number of answers and not the
    // number of kinds: the sixth below is a second "leaderboards".
    const char* kinds[] = {"user", "leaderboards", "info", "friends", "news"};
    for (const char* kind : kinds)
        provider.updateCache(kind, Json::array());
    provider.updateCache("leaderboardDetails", Json::array()); // not counted
    EXPECT_TRUE(shown.calls.empty()) << "five counted answers reload nothing";
    // The loop stored an empty list of boards, so this answer is also the one that brings the
    // boards the leaderboard sections show.
    provider.updateCache("leaderboards", TWO_BOARDS);
    if (GetParam().window) {
        EXPECT_EQ(shown.calls, std::vector<std::string>{GetParam().window});
    } else {
        EXPECT_TRUE(shown.calls.empty());
    }
    // The single reload is used up even where the section has no window to show, as in the rows
    // with nullptr.
    EXPECT_EQ(provider.caches._didReload, 1);
    // Later answers only refresh the file, whatever is on screen by then.
    shown.calls.clear();
    // The section is changed to one that would be shown at the sixth answer, so silence here comes
    // from the reload being spent and not from the section.
    provider._currentSection = dashboard::S_LEADERBOARDS;
    provider.updateCache("achievements", Json::array());
    provider.updateCache("news", Json::array());
    EXPECT_TRUE(shown.calls.empty());
    // Six up to the reload and two after it: the counter runs on and is not reset.
    EXPECT_EQ(provider.caches._cacheCounter, 8);
    fileIsTheRecord();
}

// The last three rows are the sections that reload nothing, among them 0, which stands for no
// named section here.
INSTANTIATE_TEST_SUITE_P(
    Sections, CacheReload,
    testing::Values(ReloadCase{dashboard::S_ACHIEVEMENTS, "halvaneCloudAchievements.show"},
                    ReloadCase{dashboard::S_FRIENDS, "halvaneCloudFriends.show"},
                    ReloadCase{dashboard::S_LEADERBOARDS, "halvaneCloudLeaderboards.show"},
                    ReloadCase{dashboard::S_LEADERBOARD_DETAILS,
                               "halvaneCloudLeaderboardDetails.show"},
                    ReloadCase{dashboard::S_NEWS, "halvaneNews.show"},
                    ReloadCase{dashboard::S_DASHBOARD, nullptr},
                    ReloadCase{dashboard::S_WELCOME, nullptr}, ReloadCase{0, nullptr}));

// The answer is stored before the section is shown. In the opposite order the list on screen would
// lack the boards that this very answer brought.
TEST_F(CacheUpdate, TheReloadedLeaderboardsShowTheFilesList) {
    auto& provider = p();
    provider._currentSection = dashboard::S_LEADERBOARDS;
    // The same kind five times is enough to reach the threshold, since repeated answers count too.
    for (int i = 0; i < 5; ++i)
        provider.updateCache("user", Json::object());
    provider.updateCache("leaderboards", TWO_BOARDS);
    ASSERT_EQ(shown.lists.size(), 1u);
    EXPECT_EQ(shown.lists[0], TWO_BOARDS);
}

// Changes are gathered in memory and written once after SAVE_DELAY_MS, and the file is read only
// when someone else has changed it. Otherwise a long friends list would cost a read and a write of
// the whole file for every profile.
TEST_F(CacheUpdate, ABurstOfAnswersIsOneWriteAndTheFileIsReadOnlyWhenItChanged) {
    using provider::ProviderCache;
    auto& caches = p().caches;
    p().updateCache("user", Json{{"username", "Ann"}});
    // The clock stands still during the loop, so all 51 answers fall within one delay.
    for (int i = 0; i < 50; ++i)
        p().updateCache("friendDetails", Json{{"_id", "f" + std::to_string(i)}, {"n", i}});
    EXPECT_EQ(caches.writes(), 0) << "nothing yet within the burst";
    // One millisecond short of the delay, then exactly on it: the write is due at the delay and
    // not before.
    loop.advance(ProviderCache::SAVE_DELAY_MS - 1);
    EXPECT_EQ(caches.writes(), 0);
    loop.advance(1);
    EXPECT_EQ(caches.writes(), 1) << "one write for the burst";
    EXPECT_EQ(caches.reads(), 0) << "no file yet, and none read per answer";
    fileIsTheRecord();
    // The first answer after the cache wrote the file itself. Its own write must not look like a
    // change made by someone else.
    p().updateCache("news", Json::array());
    loop.advance(ProviderCache::SAVE_DELAY_MS);
    EXPECT_EQ(caches.writes(), 2);
    EXPECT_EQ(caches.reads(), 0) << "our own writes are not read back";

    // Someone else's change is read, once.
    CacheRecord other = caches._cache;
    // Starts from a copy of the live record, so the info is the only thing that differs in the
    // file.
    other._infoCache = {{"name", "from elsewhere"}};
    writeCache(other);
    p().updateCache("achievements", Json::array());
    p().updateCache("friendDetails", Json{{"_id", "f1"}, {"n", 1}});
    // Two updates, one read: the second finds the file as the first left it.
    EXPECT_EQ(caches.reads(), 1);
    EXPECT_EQ(caches._cache._infoCache["name"], "from elsewhere");
}

// A write that is still waiting has to be made early in two cases: when the provider is destroyed,
// and when the restore is about to read the file and would otherwise get the older state.
TEST_F(CacheUpdate, ADueWriteIsMadeBeforeTheProviderGoesAndBeforeTheRestoreReadsTheFile) {
    p().updateCache("info", Json{{"name", "Velmora"}});
    // The clock has not moved since the update, so the delay cannot be what writes the file.
    provider.reset();
    // Read straight from the store, as there is no provider at this point.
    auto text = files.read(platform::FileDir::Documents, "cData");
    ASSERT_TRUE(text) << "written as the provider went";
    EXPECT_EQ(provider::decodeCacheFile(*text)->record._infoCache["name"], "Velmora");

    auto& q = make();
    q.updateCache("news", Json::array({{{"title", "fresh"}}}));
    // Taken after the update and before show, so the difference of one below is the write made on
    // behalf of the restore.
    const int before = q.caches.writes();
    q.show("news"); // signed out: the restore reads the file
    EXPECT_EQ(q.caches.writes(), before + 1);
    EXPECT_FALSE(q.caches.unsaved());
}

// At most PROFILE_REQUESTS_AT_ONCE profile requests are open at a time, and each answer, good or
// bad, lets the next one go out.
TEST_F(CacheUpdate, ProfilesAreAskedForAFewAtATimeInListOrderAsTheAnswersComeBack) {
    const int n = provider::halvaneGameProvider::PROFILE_REQUESTS_AT_ONCE;
    Json list = Json::array();
    std::vector<std::string> all;
    // Three friends more than may be asked for at once, so some have to wait.
    for (int i = 0; i < n + 3; ++i) {
        list.push_back({{"friend_id", "f" + std::to_string(i)}});
        all.push_back("users/f" + std::to_string(i) + ".json");
    }
    p().updateCache("friends", list);
    ASSERT_EQ(paths().size(), std::size_t(n)) << "the rest wait in the provider, not the client";
    http.succeed(0, R"({"_id":"f0","username":"Ann"})");
    http.fail(1, "no network");
    // Two answers, two more requests. A failure that did not free its place would hold up the rest
    // of the list.
    ASSERT_EQ(paths().size(), std::size_t(n + 2)) << "a failed profile counts as answered";
    // Answers the n requests still open. The first of them sends out the last of the n + 3, after
    // which nothing is waiting.
    for (std::size_t i = 2; i < std::size_t(n + 2); ++i)
        http.succeed(i, R"({"_id":"x"})");
    EXPECT_EQ(paths(), all);
    EXPECT_EQ(p().caches._cache._friendDetailsCache.toJson()["f0"]["username"], "Ann");
}

// Lists longer than the kept number lose their tail, with one line on the log.
struct BoundCase {
    const char* kind;
    // Taken from the constants of ProviderCache, so the test follows when a cap is changed.
    std::size_t max;
    const char* key; // the fields an entry needs to be kept
};
class CacheBounds : public CacheUpdate, public testing::WithParamInterface<BoundCase> {};

// Sends five entries too many. With a cap of 10000 the entries run from e0 to e10004 and the last
// one kept is e9999.
TEST_P(CacheBounds, AListBeyondItsCapKeepsItsFirstEntriesAndSaysSo) {
    const BoundCase& c = GetParam();
    Json list = Json::array();
    // Every score names the same board, b1, so they all fall into one list and meet the cap there.
    // The other kinds get a value of their own per entry.
    for (std::size_t i = 0; i < c.max + 5; ++i)
        list.push_back(
            {{"_id", "e" + std::to_string(i)},
             {c.key, c.kind == std::string("leaderboardDetails") ? Json("b1")
                                                                 : Json("e" + std::to_string(i))}});
    p().updateCache(c.kind, list);
    const CacheRecord& r = p().caches._cache;
    // Picks the list that belongs to the kind. The const reference also keeps a temporary result
    // alive to the end of the test.
    const Json& kept = c.kind == std::string("leaderboards")   ? r._leaderboardsCache
                       : c.kind == std::string("achievements") ? r._achievementsCache
                       : c.kind == std::string("news")         ? r._newsCache
                       : c.kind == std::string("friends")      ? r._friendsCache.toJson()
                                                               : r._leaderboardDetailsCache["b1"];
    ASSERT_EQ(kept.size(), c.max);
    EXPECT_EQ(kept.back()["_id"], "e" + std::to_string(c.max - 1)) << "the first ones";
    const std::string said = "entries; the first " + std::to_string(c.max) + " are kept";
    // Counted instead of just searched for, because a line per dropped entry would flood the log.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [&](const std::string& l) { return l.find(said) != l.npos; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CacheBounds,
    testing::Values(BoundCase{"leaderboards", provider::ProviderCache::MAX_LEADERBOARDS, "name"},
                    BoundCase{"achievements", provider::ProviderCache::MAX_ACHIEVEMENTS, "name"},
                    BoundCase{"news", provider::ProviderCache::MAX_NEWS, "title"},
                    BoundCase{"friends", provider::ProviderCache::MAX_FRIENDS, "friend_id"},
                    BoundCase{"leaderboardDetails", provider::ProviderCache::MAX_SCORES,
                              "leaderboard_id"}),
    [](const auto& info) { return std::string(info.param.kind); });

// Answers that are malformed rather than empty: each is stored as an empty one would be, and
// one log line says what was wrong with it.
struct MalformedCase {
    const char* what;
    // A std::string and not a plain pointer, since one of the bodies holds zero bytes.
    std::string body;
    const char* said;
};

class MalformedAnswers : public CacheUpdate, public testing::WithParamInterface<MalformedCase> {};

// Sends a real request and gives it a bad body, so the answer takes the way through the listener
// instead of a direct updateCache.
TEST_P(MalformedAnswers, LeaveTheCacheAsAnEmptyAnswerWouldAndSayWhy) {
    const auto& c = GetParam();
    p().updateCache("leaderboards", TWO_BOARDS);
    const std::string before = cacheText();
    p().leaderboards().getScores("b1");
    // Cleared after the request went out, so the line found below was written for this answer.
    log.lines.clear();
    // The last call is the one getScores has just made, however many came before it.
    http.succeed(http.calls().size() - 1, c.body);
    loop.advance(provider::ProviderCache::SAVE_DELAY_MS);
    EXPECT_EQ(cacheFile()._leaderboardDetailsCache["b1"], Json::array()) << "no scores, as before";
    EXPECT_TRUE(log.contains(std::string("halvaneGameProvider: the answer to leaderboards "
                                         "getScores ") +
                             c.said))
        << log.all();
}

// The length given for the gzip body keeps its zero bytes, where the string would otherwise end at
// the first. The deep body opens a million levels, far past the limit of 256, which must end in a
// log line and not in an exhausted stack.
INSTANTIATE_TEST_SUITE_P(
    All, MalformedAnswers,
    testing::Values(MalformedCase{"deep", std::string(1000000, '[') + std::string(1000000, ']'),
                                  "is nested deeper than 256 levels, not JSON; ignored"},
                    MalformedCase{
                        "gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "xyz",
                        "is a gzip-compressed body, not JSON; ignored"},
                    MalformedCase{"objectForAList", "{}", "holds an object where a list belongs"},
                    MalformedCase{"refusal", R"({"errors":["Invalid or missing auth_token"]})",
                                  "is a refusal: Invalid or missing auth_token"}),
    [](const auto& info) { return std::string(info.param.what); });

// A friends answer that comes through the listener is read record by record: the cache file,
// the profiles asked for and the log line are those of the same answer decoded whole.
struct FriendsBodyCase {
    const char* what;
    std::string body;
    std::string said; // the log line; "" for none
};

// Builds the body as text with two records more than the cap. The expected log line spells out
// 10002 and 10000, so it has to change together with MAX_FRIENDS.
std::string friendsBeyondTheCap() {
    std::string body = "[";
    for (std::size_t i = 0; i < provider::ProviderCache::MAX_FRIENDS + 2; ++i)
        body += (i ? ",{\"friend_id\":\"f" : "{\"friend_id\":\"f") + std::to_string(i) + "\"}";
    return body + "]";
}

const std::string ANSWER = "halvaneGameProvider: the answer to friends getAll ";

class FriendsAnswers : public CacheUpdate, public testing::WithParamInterface<FriendsBodyCase> {};

// Runs one body down two ways, through the provider's listener and through a separate cache fed
// with the decoded answer, and compares file, requests and counter.
TEST_P(FriendsAnswers, LeaveTheFileAsTheWholeDecodeDid) {
    const auto& c = GetParam();
    CacheRecord r;
    r._friendDetailsCache =
        dashboard::FriendProfiles::fromJson({{"f2", {{"_id", "f2"}, {"username", "Old"}}}});
    writeCache(r);
    p().friends.getAll();
    // The number of calls up to and including getAll. It finds the call to answer, and later cuts
    // these calls off the list so that only profile requests remain.
    const std::size_t asked = http.calls().size();
    log.lines.clear();
    http.succeed(asked - 1, c.body);
    const std::string streamed = cacheText();
    std::vector<std::string> profiles = paths();
    profiles.erase(profiles.begin(), profiles.begin() + std::ptrdiff_t(asked));

    // The same answer, decoded whole, given to a cache of its own over the same file.
    platform::MemoryFiles otherFiles;
    ASSERT_TRUE(
        otherFiles.write(platform::FileDir::Documents, "cData", provider::encodeCacheFile(r)));
    provider::ProviderCache whole(&otherFiles, nullptr);
    std::vector<std::string> wanted;
    // The separate cache has no provider to send requests, so the ids it wants are noted as the
    // paths a provider would ask for.
    whole.onProfilesWanted = [&](std::vector<std::string> ids) {
        for (auto& id : ids)
            wanted.push_back("users/" + id + ".json");
    };
    auto decoded = platform::decodeJson(c.body);
    // A body of null decodes without error but holds no data, so it is handed on as a failed
    // request would be.
    if (decoded && decoded->is_null()) decoded.reset();
    whole.updateCache("friends", decoded);
    // Writes at once, since no clock is moved for this cache.
    ASSERT_TRUE(whole.flush());
    EXPECT_EQ(streamed, otherFiles.read(platform::FileDir::Documents, "cData").value_or(""));
    // The cache names all its ids together, while the provider sends only the first few until
    // answers come back. The minimum keeps resize from growing a shorter list.
    wanted.resize(std::min<std::size_t>(wanted.size(),
                                        provider::halvaneGameProvider::PROFILE_REQUESTS_AT_ONCE));
    EXPECT_EQ(profiles, wanted) << "the first profiles asked for";
    EXPECT_EQ(p().caches._cacheCounter, whole._cacheCounter);
    // A case without an expected line demands an empty log, so an answer that is fine must pass in
    // silence.
    if (!c.said.empty())
        EXPECT_TRUE(log.contains(c.said)) << log.all();
    else
        EXPECT_EQ(log.all(), "");
    fileIsTheRecord();
}

// The bodies mix records with and without ids, odd number and escape forms, a doubled key, and
// text that breaks off after a valid record. In the last case the records already read must not
// reach the cache.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FriendsAnswers,
    testing::Values(
        FriendsBodyCase{"list",
                        R"([{"friend_id":"f3","n":1.50},{"friend_id":"f2"},{"x":1},"f9",)"
                        R"({"friend_id":"f4","name":"\u00e9\\\""}])",
                        ""},
        FriendsBodyCase{"emptyList", "[]", ""},
        FriendsBodyCase{"duplicateIds", R"([{"friend_id":"a","friend_id":"b"},{"friend_id":"b"}])",
                        ""},
        FriendsBodyCase{"objectForAList", R"({"friend_id":"f1"})",
                        ANSWER + "holds an object where a list belongs"},
        FriendsBodyCase{"refusal", R"({"errors":["Invalid or missing auth_token"]})",
                        ANSWER + "is a refusal: Invalid or missing auth_token"},
        FriendsBodyCase{"null", "null", ""},
        FriendsBodyCase{"beyondTheCap", friendsBeyondTheCap(),
                        "The friends answer held 10002 entries; the first 10000 are kept"},
        FriendsBodyCase{"deep", "[" + std::string(300, '[') + std::string(300, ']') + "]",
                        ANSWER + "is nested deeper than 256 levels, not JSON; ignored"},
        FriendsBodyCase{"cutShort", R"([{"friend_id":"f1"},)",
                        ANSWER + "is not JSON, not JSON; ignored"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
