// Leaderboards (ranking, one best per user), achievements and analytics over HTTPS.
#include "service_fixture.h"

namespace servicetest {
namespace {

using BoardsTest = ServiceTest;

// One path serves both directions: POST submits a score, GET reads the ranking.
std::string scoresPath(const std::string& board) {
    return "leaderboards/" + board + "/scores.json";
}

TEST_F(BoardsTest, TheListHasBothSeededBoards) {
    auto [token, id] = signUp("lister");
    auto list = get("leaderboards.json", {{"auth_token", token}});
    ASSERT_TRUE(list.body.is_array()) << list.text;
    ASSERT_EQ(list.body.size(), 2u);
    // The order is part of the check: KMH_BOARD comes first, MPH_BOARD second.
    EXPECT_EQ(list.body[0]["_id"], KMH_BOARD);
    EXPECT_EQ(list.body[1]["_id"], MPH_BOARD);
    EXPECT_FALSE(list.body[0]["name"].get<std::string>().empty());
}

TEST_F(BoardsTest, ScoresAreBestFirstWithOneBestEntryPerUser) {
    auto [ann, annId] = signUp("ann");
    auto [bob, bobId] = signUp("bob");
    auto [cid, cidId] = signUp("cid");
    // The order of the submissions matters. Ann reaches 130 before Cid does, which decides the
    // tie, and her later 125.25 must neither lower her entry nor move it. Bob's 80 comes after
    // 99.5 and before 140, so neither the first nor the last value sent is enough to find the best
    // in general.
    struct Submission {
        std::string token;
        const char* value;
    } submissions[] = {{ann, "120.5"}, {bob, "99.5"},   {ann, "130"}, {cid, "130"},
                       {bob, "80"},    {ann, "125.25"}, {bob, "140"}};
    for (const Submission& s : submissions) {
        auto answer = post(scoresPath(KMH_BOARD), {{"auth_token", s.token}, {"value", s.value}});
        ASSERT_EQ(answer.status, 200) << answer.text;
        EXPECT_TRUE(isHexId(answer.body["_id"]));
    }
    auto scores = get(scoresPath(KMH_BOARD), {{"auth_token", ann}});
    ASSERT_TRUE(scores.body.is_array()) << scores.text;
    // Seven submissions from three users shrink to three rows.
    ASSERT_EQ(scores.body.size(), 3u);
    struct Row {
        const char* username;
        double value;
    } expected[] = {{"bob", 140}, {"ann", 130}, {"cid", 130}}; // a tie goes to the earlier one
    for (size_t i = 0; i < 3; ++i) {
        const Json& entry = scores.body[i];
        EXPECT_EQ(entry["username"], expected[i].username) << i;
        EXPECT_DOUBLE_EQ(entry["value"].get<double>(), expected[i].value) << i;
        EXPECT_EQ(entry["leaderboard_id"], KMH_BOARD);
        EXPECT_TRUE(isHexId(entry["_id"]));
    }
    // The other board is untouched.
    EXPECT_TRUE(get(scoresPath(MPH_BOARD), {{"auth_token", ann}}).body.empty());
}

TEST_F(BoardsTest, ALowerSubmissionKeepsTheBestAndIsStillStored) {
    auto [token, id] = signUp("steady");
    post(scoresPath(KMH_BOARD), {{"auth_token", token}, {"value", "88.8"}});
    auto lower = post(scoresPath(KMH_BOARD), {{"auth_token", token}, {"value", "10"}});
    // The answer to a submission reports the user's standing best, here 88.8, and not the 10 just
    // sent.
    EXPECT_DOUBLE_EQ(lower.body["best"].get<double>(), 88.8);
    auto scores = get(scoresPath(KMH_BOARD), {{"auth_token", token}});
    ASSERT_EQ(scores.body.size(), 1u);
    EXPECT_DOUBLE_EQ(scores.body[0]["value"].get<double>(), 88.8);
    auto state = get("admin/state");
    // scores counts what was submitted (2), entries the users who have a place in the ranking (1).
    EXPECT_EQ(state.body["leaderboards"][0]["scores"], 2);
    EXPECT_EQ(state.body["leaderboards"][0]["entries"], 1);
}

// The limit of 1e15 is inclusive on both sides, while 1e16 and -1.5e15 are refused. Several
// refused texts, such as 0x10, inf, nan and " 5", would get through a plain strtod, so the service
// has to check the form of the text as well. 1e400 has a correct form but overflows a double.
TEST_F(BoardsTest, ScoreValuesAreFiniteDecimalNumbersUpTo1e15) {
    auto [token, id] = signUp("numbers");
    struct Case {
        const char* value;
        bool taken;
    } cases[] = {
        {"120.5", true},     {"-3", true},     {"+7", true},   {".5", true},     {"5.", true},
        {"1e3", true},       {"2.5E-3", true}, {"0", true},    {"1e15", true},   {"-1e15", true},
        {"0x10", false},     {"0X1p3", false}, {"inf", false}, {"-inf", false},  {"nan", false},
        {"infinity", false}, {" 5", false},    {"5 ", false},  {"1e400", false}, {"1e16", false},
        {"-1.5e15", false},  {"12abc", false}, {"1,5", false}, {".", false},     {"e5", false},
        {"1e", false},       {"1e+", false},   {"--1", false}, {"1.2.3", false},
    };
    int taken = 0;
    for (const Case& c : cases) {
        auto answer = post(scoresPath(KMH_BOARD), {{"auth_token", token}, {"value", c.value}});
        EXPECT_EQ(answer.refused(), !c.taken) << c.value << ": " << answer.text;
        if (c.taken) {
            ++taken;
            // strtod reads the same text as the reference, so the answer must carry the number
            // that was sent, up to rounding.
            EXPECT_DOUBLE_EQ(answer.body["value"].get<double>(), std::strtod(c.value, nullptr))
                << c.value;
        }
    }
    // One user sends everything, so the ranking would show a single entry. The count of stored
    // submissions must be 10, one for each accepted text.
    EXPECT_EQ(get("admin/state").body["counts"]["scores"], taken) << "a refusal stored a score";
}

TEST_F(BoardsTest, AchievementsUnlockOnceAndCountTheirPoints) {
    auto all = get("achievements.json"); // no token at all
    ASSERT_TRUE(all.body.is_array()) << all.text;
    ASSERT_GE(all.body.size(), 2u);
    // The ids come from the list, so the test does not depend on fixed ones. The first achievement
    // is unlocked outright, the second is used for partial progress.
    std::string first = all.body[0]["_id"], second = all.body[1]["_id"];
    int points = all.body[0]["points"];
    EXPECT_FALSE(all.body[0]["description"].get<std::string>().empty());

    auto [token, id] = signUp("hunter");
    std::string path = "achievements/unlock/" + first + ".json";
    // Without a progress field the call unlocks the achievement completely.
    auto unlocked = post(path, {{"auth_token", token}});
    EXPECT_EQ(unlocked.body["unlocked"], true) << unlocked.text;
    post(path, {{"auth_token", token}}); // again: no second helping of points
    EXPECT_EQ(get("my_profile.json", {{"auth_token", token}}).body["points"], points);

    std::string progressPath = "achievements/unlock/" + second + ".json";
    // Progress of 50 is stored but does not unlock. The 150 that follows is out of range and must
    // be refused rather than cut down to a full unlock.
    auto half = post(progressPath, {{"auth_token", token}, {"progress", "50"}});
    EXPECT_EQ(half.body["unlocked"], false);
    EXPECT_DOUBLE_EQ(half.body["progress"].get<double>(), 50);
    EXPECT_TRUE(post(progressPath, {{"auth_token", token}, {"progress", "150"}}).refused());

    auto mine = get("achievements_user.json", {{"auth_token", token}});
    // Just the first achievement is listed: the one at 50 has progress but is not unlocked.
    ASSERT_EQ(mine.body.size(), 1u);
    EXPECT_EQ(mine.body[0]["achievement_id"], first);
    auto details = get("achievements/" + second + ".json", {{"auth_token", token}});
    EXPECT_EQ(details.body["name"], all.body[1]["name"]);
    // Still 50, so the refused 150 left the stored progress alone.
    EXPECT_DOUBLE_EQ(details.body["progress"].get<double>(), 50);
    EXPECT_EQ(get("achievements/0123456789abcdef01234567.json", {{"auth_token", token}}).status,
              404);
}

TEST_F(BoardsTest, AnalyticsEventsAreStored) {
    auto [token, id] = signUp("counted");
    auto event = post("analytic_events.json", {{"auth_token", token},
                                               {"event_type", "lap"},
                                               {"message", "fast & clean"},
                                               {"name", "track"}});
    // The message holds an ampersand, which separates fields in a form body. It comes back whole
    // only if it was encoded on the way out and decoded by the service.
    EXPECT_EQ(event.body["message"], "fast & clean") << event.text;
    EXPECT_TRUE(post("analytic_events.json", {{"auth_token", token}, {"name", "x"}}).refused());
    // Just the first event counts; the one without event_type and message was refused and must
    // leave no row.
    EXPECT_EQ(get("admin/state").body["counts"]["analytic_events"], 1);
}

} // namespace
} // namespace servicetest
