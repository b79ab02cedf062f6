// Admin calls: the request log masks secrets, reset returns to the seed, faults reach the
// client as the transport failures they imitate, and concurrent requests lose no writes.
#include "service_fixture.h"

#include <atomic>
#include <set>

namespace servicetest {
namespace {

using AdminTest = ServiceTest;

// The test first sends secrets through several different calls, then reads the log back and
// searches it. A new call that carries a secret should be added before the log is read.
TEST_F(AdminTest, TheRequestLogMasksEverySecret) {
    auto [token, id] = signUp("secretive");
    // This token is issued by an admin call and then used in facebook_login.json, so the log sees
    // it as a request parameter there.
    std::string graph = post("admin/graph/token", {{"facebook_id", "31"}}).body["access_token"];
    put("my_profile.json", {{"auth_token", token},
                            {"password", "hunter2-pass"},
                            {"facebook_access_token", "fb-secret-value"},
                            {"twitter_enabled_token", "tw-secret-value"}});
    post("facebook_login.json", {{"facebook_id", "31"}, {"access_token", graph}});
    auto code = post("graph/device/login", {{"client_id", "1"}}).body["code"];
    post("graph/device/login_status", {{"code", code}});

    // 500 is far more than the number of requests made above, so that no entry to be searched is
    // cut off by the count.
    auto log = get("admin/requests", {{"count", "500"}});
    ASSERT_TRUE(log.body.is_array()) << log.text;
    // The search runs over the raw text of the whole log rather than over named fields, so a
    // secret is found wherever it appears: in a path, in a parameter or in a field added later.
    for (std::string secret :
         {token, graph, std::string("hunter2-pass"), std::string("fb-secret-value"),
          std::string("tw-secret-value"), std::string("pw-secretive"), code.get<std::string>(),
          std::string(SECRET_KEY), std::string(ACCESS_KEY)})
        EXPECT_EQ(log.text.find(secret), std::string::npos) << secret;
    // Without this flag the loop would pass just as well on a log that never recorded the profile
    // update, and the masking would go unchecked.
    bool sawMask = false;
    for (const Json& entry : log.body) {
        // The result is 0 only for a path that starts with /admin/. The token request made above
        // is one that would show up here if admin calls were logged.
        EXPECT_NE(entry["path"].get<std::string>().rfind("/admin/", 0), 0u); // admin not logged
        if (entry["path"] == "/my_profile.json") {
            EXPECT_EQ(entry["params"]["password"], "****");
            EXPECT_EQ(entry["params"]["auth_token"], "****");
            EXPECT_EQ(entry["method"], "PUT");
            sawMask = true;
        }
    }
    EXPECT_TRUE(sawMask);
    EXPECT_EQ(get("admin/requests", {{"count", "1"}}).body.size(), 1u);
}

TEST_F(AdminTest, ResetReturnsToTheSeed) {
    auto [token, id] = signUp("temporary");
    // Stores a score so that the zero count after the reset means something was removed.
    post("leaderboards/" + std::string(KMH_BOARD) + "/scores.json",
         {{"auth_token", token}, {"value", "1"}});
    ASSERT_EQ(post("admin/reset").body["reset"], true);
    auto state = get("admin/state");
    EXPECT_EQ(state.body["counts"]["users"], 4) << "the test account and its three friends";
    EXPECT_EQ(state.body["counts"]["scores"], 0);
    EXPECT_EQ(state.body["leaderboards"].size(), 2u);
    EXPECT_TRUE(get("my_profile.json", {{"auth_token", token}}).refused()); // sessions are gone
    // The test account has to be back with its configured password, not merely counted among the
    // four users.
    auto login = post("user_sessions/user_login.json",
                      {{"login", "simulator@velmora.test"}, {"password", TEST_PASSWORD}});
    EXPECT_TRUE(login.body.contains("auth_token"));
}

// One call that changes data and one that only reads: both must refuse a client without keys.
TEST_F(AdminTest, AdminCallsNeedTheKeys) {
    auto plain = service().client(false);
    EXPECT_EQ(call(*plain, "POST", "admin/reset", "").status, 401);
    EXPECT_EQ(call(*plain, "GET", "admin/requests", "").status, 401);
}

// For each kind the fault is set for two requests, both are spent, and a third must be answered
// normally. A drop or a truncated answer counts as not delivered, while garbage is delivered but
// is not the expected JSON array, and a delay changes neither.
TEST_F(AdminTest, FaultsHitTheNextRequestsOnly) {
    struct Case {
        const char* kind;
        bool delivered;
        bool json;
    } cases[] = {{"delay", true, true},
                 {"drop", false, false},
                 {"truncate", false, false},
                 {"garbage", true, false}};
    for (const Case& c : cases) {
        auto set = post("admin/faults", {{"kind", c.kind}, {"count", "2"}, {"delay_ms", "20"}});
        // An ASSERT, because with the wrong number of faults armed the requests below would fail
        // for reasons that have nothing to do with the kind under test.
        ASSERT_EQ(set.body["remaining"], 2) << set.text;
        for (int i = 0; i < 2; ++i) {
            auto fresh = service().client(); // a faulted connection is not reused
            auto hit = call(*fresh, "GET", "achievements.json", "");
            EXPECT_EQ(hit.delivered, c.delivered) << c.kind;
            EXPECT_EQ(hit.body.is_array(), c.json) << c.kind << ": " << hit.text;
        }
        auto after = get("achievements.json");
        EXPECT_TRUE(after.body.is_array()) << c.kind << " outlived its count";
    }
    // More drops than the test will use up, so that some are certain to be pending when they are
    // cancelled.
    post("admin/faults", {{"kind", "drop"}, {"count", "5"}});
    EXPECT_EQ(get("admin/state").body["faults"]["remaining"], 5); // admin calls are not hit
    // Cancels the five pending drops. The next request would otherwise be the first of them to be
    // hit.
    post("admin/faults", {{"kind", "none"}});
    EXPECT_TRUE(get("achievements.json").body.is_array());
    EXPECT_TRUE(post("admin/faults", {{"kind", "explode"}}).refused());
}

TEST_F(AdminTest, AFaultCanTargetOnePath) {
    auto set = post("admin/faults", {{"kind", "garbage"}, {"count", "1"}, {"path", "news.json"}});
    // The path was given without its leading slash and is reported with one, so both spellings
    // name the same target.
    EXPECT_EQ(set.body["path"], "/news.json") << set.text;
    auto [token, id] = signUp("reader");
    EXPECT_TRUE(get("achievements.json").body.is_array()) << "another path is not hit";
    EXPECT_TRUE(get("friends.json", {{"auth_token", token}}).body.is_array());
    // The sign-up and the two reads above went to other paths, so they must not have used up the
    // single fault.
    EXPECT_EQ(get("admin/state").body["faults"]["remaining"], 1);
    // The faulted request goes out on a client of its own, leaving the fixture's connection usable
    // for the check after it.
    auto fresh = service().client();
    EXPECT_FALSE(call(*fresh, "GET", "news.json", "auth_token=" + token).body.is_array());
    EXPECT_TRUE(get("news.json", {{"auth_token", token}}).body.is_array()) << "spent";
    // Faults may not be aimed at admin paths, which keeps the calls that set and clear them
    // reachable.
    EXPECT_TRUE(post("admin/faults", {{"kind", "drop"}, {"path", "/admin/reset"}}).refused());
}

TEST_F(AdminTest, FriendshipsAndNewsItemsAreAdded) {
    auto [token, id] = signUp("host");
    auto [other, otherId] = signUp("guest");
    auto made = post("admin/friends", {{"user_id", id}, {"friend_id", otherId}});
    EXPECT_EQ(made.body["friend_id"], otherId) << made.text;
    EXPECT_EQ(made.body["username"], "guest");
    auto list = get("friends.json", {{"auth_token", token}});
    ASSERT_EQ(list.body.size(), 1u) << list.text;
    EXPECT_EQ(list.body[0]["friend_id"], otherId);
    // The refusals are told apart by status: 409 for a friendship that already exists, 400 for a
    // user befriending themselves, 404 for an email that belongs to nobody.
    EXPECT_EQ(post("admin/friends", {{"user_id", id}, {"friend_id", otherId}}).status, 409);
    EXPECT_EQ(post("admin/friends", {{"user_id", id}, {"friend_id", id}}).status, 400);
    EXPECT_EQ(post("admin/friends", {{"email", "nobody@x.test"}, {"friend_id", id}}).status, 404);
    // The user who gets the friend can be named by email as well as by user_id.
    EXPECT_TRUE(post("admin/friends", {{"email", "simulator@velmora.test"}, {"friend_id", id}})
                    .body.contains("_id"));

    // The host already has the guest as a friend, so adding 20 must report 20 added and 1 + 20 =
    // 21 in total.
    auto seeded = post("admin/friends/seed", {{"user_id", id}, {"count", "20"}});
    EXPECT_EQ(seeded.body["added"], 20) << seeded.text;
    EXPECT_EQ(seeded.body["friends"], 21);
    list = get("friends.json", {{"auth_token", token}});
    ASSERT_EQ(list.body.size(), 21u);
    std::set<std::string> names;
    // Each friend_id is looked up as a profile, so an entry that points to no user, or two entries
    // that point to the same one, leaves the set with fewer than 21 names.
    for (const auto& f : list.body)
        names.insert(
            get("users/" + f["friend_id"].get<std::string>() + ".json", {{"auth_token", token}})
                .body["username"]);
    EXPECT_EQ(names.size(), 21u) << "each seeded friend a player of their own";
    EXPECT_TRUE(names.count("Driver 21"));
    // Too few, too many, not a whole number and not a number: each must be refused with 400 rather
    // than rounded or cut to the nearest allowed count.
    for (const char* bad : {"0", "20001", "2.5", "many"})
        EXPECT_EQ(post("admin/friends/seed", {{"user_id", id}, {"count", bad}}).status, 400) << bad;

    auto item = post("admin/news", {{"title", "Pit lane closed"}, {"text", "Until noon."}});
    ASSERT_TRUE(item.body.contains("_id")) << item.text;
    auto news = get("news.json", {{"auth_token", token}});
    ASSERT_FALSE(news.body.empty());
    // The three items of the seed and the one just added.
    EXPECT_EQ(news.body.size(), 4u);
    bool found = false;
    // Title and unread flag are checked on the same item, so an unread seed item cannot stand in
    // for the new one.
    for (const Json& n : news.body)
        found = found || (n["title"] == "Pit lane closed" && n["is_unread"] == true);
    EXPECT_TRUE(found) << news.text;
    EXPECT_TRUE(post("admin/news", {{"text", "no title"}}).refused());
}

TEST_F(AdminTest, TheSeedGivesTheTestAccountFriendsNewsAndAchievements) {
    auto login = post("user_sessions/user_login.json",
                      {{"login", "simulator@velmora.test"}, {"password", TEST_PASSWORD}});
    const std::string token = login.body.value("auth_token", "");
    ASSERT_FALSE(token.empty()) << login.text;
    auto friends = get("friends.json", {{"auth_token", token}});
    ASSERT_EQ(friends.body.size(), 3u) << friends.text;
    // The name in the friends list must match the profile its friend_id leads to, so the seeded
    // friends have to be real users and not just names in a list.
    for (const Json& f : friends.body) {
        auto profile =
            get("users/" + f["friend_id"].get<std::string>() + ".json", {{"auth_token", token}});
        EXPECT_EQ(profile.body["username"], f["username"]) << profile.text;
        EXPECT_FALSE(profile.body["username"].get<std::string>().empty());
    }
    int unread = 0, read = 0;
    // The conditional picks which of the two counters is raised, so each item counts once, as read
    // or as unread.
    for (const Json& n : get("news.json", {{"auth_token", token}}).body)
        (n["is_unread"] == true ? unread : read) += 1;
    EXPECT_EQ(read, 1);
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(get("achievements.json").body.size(), 3u);
    auto unlocked = get("achievements_user.json", {{"auth_token", token}});
    ASSERT_EQ(unlocked.body.size(), 1u) << unlocked.text;
    // The seed unlocks one achievement for the test account, and its 10 points must already be in
    // the profile.
    EXPECT_EQ(get("my_profile.json", {{"auth_token", token}}).body["points"], 10);
}

// A client that sees a lost or garbled answer may send the score again. If the service had stored
// it before failing, the retry would store it twice, so a faulted request must not be carried out
// at all.
TEST_F(AdminTest, ADroppedOrGarbledRequestChangesNothing) {
    auto [token, id] = signUp("unlucky");
    for (const char* kind : {"drop", "garbage"}) {
        post("admin/faults", {{"kind", kind}, {"count", "1"}});
        auto fresh = service().client();
        // The answer is ignored on purpose: what counts is whether the score was stored, which is
        // checked once both faults are spent.
        call(*fresh, "POST", "leaderboards/" + std::string(KMH_BOARD) + "/scores.json",
             formText({{"auth_token", token}, {"value", "5"}}));
    }
    EXPECT_EQ(get("admin/state").body["counts"]["scores"], 0);
}

TEST_F(AdminTest, ConcurrentSubmissionsLoseNoWrites) {
    // 8 threads with 20 submissions each make 160 writes, a total the checks below rely on. Keep
    // each at 100 or less, or the values of neighbouring threads overlap, and a multiple of 4, or
    // the top value no longer goes to racer0.
    const int threads = 8, each = 20;
    std::vector<std::string> tokens;
    // All sign-ups finish before the first thread starts, so the workers only read this vector and
    // need no lock for it.
    for (int t = 0; t < threads; ++t)
        tokens.push_back(signUp("racer" + std::to_string(t)).first);
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the workers run. The rest is
        // captured by reference and stays valid since the threads are joined within this test.
        workers.emplace_back([&, t] {
            // Each worker has a client of its own, so the requests meet in the service and do not
            // queue up on one connection.
            auto own = service().client();
            for (int i = 1; i <= each; ++i) {
                // Every racer also writes to the shared first token's board entry.
                const std::string& token = i % 4 == 0 ? tokens[0] : tokens[t];
                // The value is t * 100 + i, so no two submissions are equal. Thread 7 sends 719
                // for itself at i = 19 and 720 at i = 20, which goes to the shared token because
                // 20 is divisible by 4.
                auto answer =
                    call(*own, "POST", "leaderboards/" + std::string(KMH_BOARD) + "/scores.json",
                         formText({{"auth_token", token}, {"value", std::to_string(t * 100 + i)}}));
                if (answer.status != 200) ++failures;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    auto state = get("admin/state");
    // Counts stored submissions, not ranked users: 8 * 20 = 160, so a single lost write shows even
    // when it would not have changed the ranking.
    EXPECT_EQ(state.body["leaderboards"][0]["scores"], threads * each);
    auto scores =
        get("leaderboards/" + std::string(KMH_BOARD) + "/scores.json", {{"auth_token", tokens[0]}});
    // The 160 submissions must collapse to one entry for each of the 8 users.
    ASSERT_EQ(scores.body.size(), static_cast<size_t>(threads));
    EXPECT_EQ(scores.body[0]["username"], "racer0"); // racer0 got 720 from the last thread
    EXPECT_DOUBLE_EQ(scores.body[0]["value"].get<double>(), (threads - 1) * 100 + each);
}

} // namespace
} // namespace servicetest
