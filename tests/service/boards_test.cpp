// Leaderboards (ranking, one best per user), achievements and analytics over HTTPS.
#include "service_fixture.h"
#include "support/temp_dir.h"

#include <fstream>

namespace servicetest {
namespace {

using BoardsTest = ServiceTest;

// The path has no leading slash, which is the form the request helpers are given throughout these
// tests. Code that calls the HTTP client directly has to put one in front.
std::string scoresPath(const std::string& board) {
    return "leaderboards/" + board + "/scores.json";
}

TEST_F(BoardsTest, TheListHasBothSeededBoards) {
    auto [token, id] = signUp("lister");
    auto list = get("leaderboards.json", {{"auth_token", token}});
    ASSERT_TRUE(list.body.is_array()) << list.text;
    // An ASSERT, since the entries are read by index below. The order is part of the check: the
    // km/h board comes first.
    ASSERT_EQ(list.body.size(), 2u);
    EXPECT_EQ(list.body[0]["_id"], KMH_BOARD);
    EXPECT_EQ(list.body[1]["_id"], MPH_BOARD);
    EXPECT_FALSE(list.body[0]["name"].get<std::string>().empty());
}

TEST_F(BoardsTest, ScoresAreBestFirstWithOneBestEntryPerUser) {
    auto [ann, annId] = signUp("ann");
    auto [bob, bobId] = signUp("bob");
    auto [cid, cidId] = signUp("cid");
    // The submissions are interleaved so that a user's best is neither always their first nor
    // always their last: ann peaks at her second of three, bob at his last after a drop to 80.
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
    ASSERT_EQ(scores.body.size(), 3u);
    // ann's 120.5, 130 and 125.25 leave 130, bob's 99.5, 80 and 140 leave 140. cid also has 130,
    // but sent it after ann's, so cid ranks third.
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
    // The answer to a lower submission still reports the standing best, so the client learns its
    // record without asking for the ranking.
    EXPECT_DOUBLE_EQ(lower.body["best"].get<double>(), 88.8);
    auto scores = get(scoresPath(KMH_BOARD), {{"auth_token", token}});
    ASSERT_EQ(scores.body.size(), 1u);
    EXPECT_DOUBLE_EQ(scores.body[0]["value"].get<double>(), 88.8);
    auto state = get("admin/state");
    // scores counts both submissions, entries the single row they leave in the ranking.
    EXPECT_EQ(state.body["leaderboards"][0]["scores"], 2);
    EXPECT_EQ(state.body["leaderboards"][0]["entries"], 1);
}

// A value must be a decimal number (400), finite and within the board's maximum (422): the
// speed boards end at 515 m/s, 1854 km/h and 1158.75 mph, the value itself accepted.
TEST_F(BoardsTest, ScoreValuesAreFiniteDecimalNumbersWithinTheBoardsMaximum) {
    auto [token, id] = signUp("numbers");
    // The board's limit is only an upper one, so -1e15 is taken while 1e15 gets 422. Further out
    // the status changes: 1e16 and -1.5e15 are refused with 400, yet 1e400 and -1e400, which no
    // double can hold, get 422.
    struct Case {
        const char* board;
        const char* value;
        int status;
    } cases[] = {
        {KMH_BOARD, "120.5", 200},   {KMH_BOARD, "-3", 200},        {KMH_BOARD, "+7", 200},
        {KMH_BOARD, ".5", 200},      {KMH_BOARD, "5.", 200},        {KMH_BOARD, "1e3", 200},
        {KMH_BOARD, "2.5E-3", 200},  {KMH_BOARD, "0", 200},         {KMH_BOARD, "-1e15", 200},
        {KMH_BOARD, "1854", 200},    {KMH_BOARD, "1854.0001", 422}, {KMH_BOARD, "9999", 422},
        {KMH_BOARD, "1e15", 422},    {KMH_BOARD, "1e400", 422},     {KMH_BOARD, "-1e400", 422},
        {MPH_BOARD, "1158.75", 200}, {MPH_BOARD, "1158.76", 422},   {MPH_BOARD, "1854", 422},
        {KMH_BOARD, "1e16", 400},    {KMH_BOARD, "-1.5e15", 400},   {KMH_BOARD, "0x10", 400},
        {KMH_BOARD, "0X1p3", 400},   {KMH_BOARD, "inf", 400},       {KMH_BOARD, "-inf", 400},
        {KMH_BOARD, "nan", 400},     {KMH_BOARD, "infinity", 400},  {KMH_BOARD, " 5", 400},
        {KMH_BOARD, "5 ", 400},      {KMH_BOARD, "12abc", 400},     {KMH_BOARD, "1,5", 400},
        {KMH_BOARD, ".", 400},       {KMH_BOARD, "e5", 400},        {KMH_BOARD, "1e", 400},
        {KMH_BOARD, "1e+", 400},     {KMH_BOARD, "--1", 400},       {KMH_BOARD, "1.2.3", 400},
    };
    // Counts the accepted rows, 11 in the table as it stands, so that rows can be added without
    // correcting a total by hand.
    int taken = 0;
    for (const Case& c : cases) {
        auto answer = post(scoresPath(c.board), {{"auth_token", token}, {"value", c.value}});
        EXPECT_EQ(answer.status, c.status) << c.value << ": " << answer.text;
        // Status and body must agree: an error body with status 200, or an error status without
        // one, fails here.
        EXPECT_EQ(answer.refused(), c.status != 200) << c.value << ": " << answer.text;
        if (c.status == 200) {
            ++taken;
            // strtod reads the same text independently, so forms such as ".5", "5." and "2.5E-3"
            // must be stored with the value they stand for and not merely be accepted.
            EXPECT_DOUBLE_EQ(answer.body["value"].get<double>(), std::strtod(c.value, nullptr))
                << c.value;
        }
    }
    EXPECT_EQ(get("admin/state").body["counts"]["scores"], taken) << "a refusal stored a score";
}

// Each board ranks by its own order, best first, a tie going to whoever reached it first; a
// submission's answer names the best it leaves.
TEST(BoardOrders, EachBoardRanksByItsOwnOrder) {
    // Declared before the service and therefore destroyed after it, so the directory is still
    // there for as long as the service runs.
    testsupport::TempDir dir;
    const std::string seed = dir / "seed.json";
    const std::string laps = "6c6170000000000000000001", speed = "737064000000000000000002";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the service below is started with it.
    std::ofstream(seed) << R"({"_id": "76656c6d6f72610000000001", "name": "Orders",
        "description": "", "leaderboards": [
        {"_id": ")" << laps
                        << R"(", "name": "Lap time", "order": "asc"},
        {"_id": ")" << speed
                        << R"(", "name": "Top speed", "order": "desc"}]})";
    service::Config config = LocalService::defaults();
    config.seedPath = seed;
    LocalService local(config);
    auto cli = local.client();
    std::map<std::string, std::string> tokens;
    // Registers three users and keeps their tokens by name, so that the tables below can speak of
    // users and not of tokens.
    for (const char* name : {"ann", "bob", "cid"}) {
        const std::string email = std::string(name) + "@example.test";
        ASSERT_EQ(call(*cli, "POST", "users.json",
                       formText({{"username", name}, {"email", email}, {"password", "pw"}}))
                      .status,
                  200);
        tokens[name] = call(*cli, "POST", "user_sessions/user_login.json",
                            formText({{"login", email}, {"password", "pw"}}))
                           .body.value("auth_token", "");
    }
    // best is what the answer must report after that submission. For ann's laps, where lower is
    // better, 92.5 is followed by 95, which leaves 92.5, and then by 88.25, which replaces it. On
    // the speed board her 150 leaves 200 standing.
    struct Submission {
        const char* user;
        const std::string& board;
        double value, best;
    } submissions[] = {
        {"ann", laps, 92.5, 92.5}, {"bob", laps, 90, 90},       {"ann", laps, 95, 92.5},
        {"cid", laps, 90, 90},     {"ann", laps, 88.25, 88.25}, {"ann", speed, 200, 200},
        {"bob", speed, 210, 210},  {"ann", speed, 150, 200},    {"cid", speed, 200, 200},
    };
    for (const Submission& s : submissions) {
        // to_string writes six decimals, 88.25 as "88.250000". The values in the table are exact
        // in that form, so nothing is lost on the way.
        auto answer =
            call(*cli, "POST", scoresPath(s.board),
                 formText({{"auth_token", tokens[s.user]}, {"value", std::to_string(s.value)}}));
        ASSERT_EQ(answer.status, 200) << answer.text;
        EXPECT_DOUBLE_EQ(answer.body["best"].get<double>(), s.best) << s.user << " " << s.value;
        EXPECT_DOUBLE_EQ(answer.body["value"].get<double>(), s.value);
        EXPECT_EQ(answer.body["username"], s.user);
    }
    // bob and cid tie at 90 on the lap board, and ann and cid at 200 on the speed board. In both
    // cases cid submitted later and so comes last.
    struct Ranking {
        const std::string& board;
        std::vector<std::pair<std::string, double>> entries;
    } rankings[] = {
        {laps, {{"ann", 88.25}, {"bob", 90}, {"cid", 90}}},
        {speed, {{"bob", 210}, {"ann", 200}, {"cid", 200}}},
    };
    for (const Ranking& r : rankings) {
        auto scores =
            call(*cli, "GET", scoresPath(r.board), formText({{"auth_token", tokens["cid"]}}));
        ASSERT_EQ(scores.status, 200) << scores.text;
        ASSERT_EQ(scores.body.size(), r.entries.size()) << scores.text;
        for (size_t i = 0; i < r.entries.size(); ++i) {
            const Json& entry = scores.body[i];
            EXPECT_EQ(entry["username"], r.entries[i].first) << r.board << " " << i;
            EXPECT_DOUBLE_EQ(entry["value"].get<double>(), r.entries[i].second);
            // Ranks start at 1 and follow the position even in a tie: bob and cid, both at 90, get
            // ranks 2 and 3 rather than sharing one.
            EXPECT_EQ(entry["rank"], i + 1);
            EXPECT_EQ(entry["leaderboard_id"], r.board);
        }
    }
}

// A refused ranking or submission names its first fault: the session, then the board.
TEST_F(BoardsTest, ARefusalNamesTheSessionBeforeTheBoard) {
    auto [token, id] = signUp("refused");
    const std::string unknown = "6e6f6e650000000000000009";
    // The first three rows have both faults at once and must name the session. The others have a
    // valid session and must name the board, with the same 404 for a well-formed id that is
    // unknown and for one that is no id at all.
    struct Case {
        const char* method;
        std::string board, token;
        int status;
        std::string error;
    } cases[] = {
        {"GET", unknown, "not-a-session", 401, "Invalid or missing auth_token"},
        {"POST", unknown, "not-a-session", 401, "Invalid or missing auth_token"},
        {"GET", "nope", "", 401, "Invalid or missing auth_token"},
        {"GET", unknown, token, 404, "Unknown leaderboard: " + unknown},
        {"POST", unknown, token, 404, "Unknown leaderboard: " + unknown},
        {"GET", "nope", token, 404, "Unknown leaderboard: nope"},
        {"POST", "nope", token, 404, "Unknown leaderboard: nope"},
    };
    for (const Case& c : cases) {
        // The value goes along with the GET as well, so that one call serves both methods. It is
        // valid, so it cannot be the reason for a refusal.
        auto answer =
            send(c.method, scoresPath(c.board), {{"auth_token", c.token}, {"value", "5"}});
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.board << ": " << answer.text;
        EXPECT_EQ(answer.error(), c.error) << c.method << " " << c.board;
    }
    EXPECT_EQ(get("admin/state").body["counts"]["scores"], 0);
}

// Submissions that raise no best are limited per user and board; a rise never is, since the
// app sends every rise of a record once and the last is the driver's top speed.
TEST(BoardLimits, SubmissionsThatRaiseNoBestAreRateLimited) {
    // The minute is the service's clock's, which stands still unless told: a slow run does not
    // open a new window.
    LocalService local(LocalService::defaults(), [] { return std::int64_t{1'800'000'000'000}; });
    auto cli = local.client();
    auto made = call(*cli, "POST", "users.json",
                     formText({{"email", "repeater@example.test"}, {"password", "pw"}}));
    ASSERT_EQ(made.status, 200) << made.text;
    auto login = call(*cli, "POST", "user_sessions/user_login.json",
                      formText({{"login", "repeater@example.test"}, {"password", "pw"}}));
    const std::string token = login.body.value("auth_token", "");
    auto post = [&](const std::string& path, const Fields& fields) {
        return call(*cli, "POST", path, formText(fields));
    };
    // Returns the raw HTTP result because the test needs the Retry-After header as well as the
    // status.
    auto submit = [&](const char* board, double value) {
        return cli->Post(("/" + scoresPath(board)).c_str(),
                         formText({{"auth_token", token}, {"value", std::to_string(value)}}),
                         "application/x-www-form-urlencoded");
    };
    // The first score is a rise by definition, so it sets the best to 100 without using up any of
    // the allowance.
    ASSERT_EQ(submit(KMH_BOARD, 100)->status, 200);
    // 120 submissions below the best are allowed within one window. The next one that raises
    // nothing must be refused.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(submit(KMH_BOARD, 50)->status, 200) << i;
    auto limited = submit(KMH_BOARD, 100); // equal to the best raises nothing
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    // atoi gives 0 for a missing or unreadable header, so the lower bound of 1 also proves that
    // the header was sent.
    const int retry = std::atoi(limited->get_header_value("Retry-After").c_str());
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 60);
    // Parsing with exceptions turned off gives a discarded value for malformed text, in which
    // contains finds nothing, so a body that is not JSON fails the check instead of throwing.
    EXPECT_TRUE(Json::parse(limited->body, nullptr, false).contains("errors")) << limited->body;

    // Rises go through, as many as come; the other board keeps its own count.
    for (int i = 1; i <= 200; ++i)
        ASSERT_EQ(submit(KMH_BOARD, 100 + i * 0.5)->status, 200) << i;
    EXPECT_EQ(submit(MPH_BOARD, 10)->status, 200);
    // The 200 rises must not have given the user a new allowance: on this board it is still used
    // up.
    EXPECT_EQ(submit(KMH_BOARD, 1)->status, 429);

    // A minute on, the window is new.
    ASSERT_EQ(post("admin/clock", {{"advance_ms", "60000"}}).status, 200);
    EXPECT_EQ(submit(KMH_BOARD, 1)->status, 200);
    auto state = call(*cli, "GET", "admin/state", "");
    // The first score, 120 that raised nothing, 200 rises and the one after the clock moved make
    // 322. The two submissions answered 429 are not among them.
    EXPECT_EQ(state.body["leaderboards"][0]["scores"], 1 + 120 + 200 + 1) << "refusals stored";
}

// An operator removes a score and blocks a user; each is in the audit with its time.
TEST_F(BoardsTest, RemovedScoresAndBlockedUsersLeaveTheBoards) {
    auto [cheat, cheatId] = signUp("cheat");
    // A named token: clang before 16 lets no lambda capture a structured binding.
    const auto fairUser = signUp("fair");
    const std::string fair = fairUser.first;
    // Gives back the id of the stored score, for the removal below. A failure is reported with
    // EXPECT because ASSERT needs a function that returns nothing.
    auto score = [&](const std::string& token, const char* board, const char* value) {
        auto answer = post(scoresPath(board), {{"auth_token", token}, {"value", value}});
        EXPECT_EQ(answer.status, 200) << answer.text;
        return answer.body.value("_id", "");
    };
    score(cheat, KMH_BOARD, "150");
    const std::string top = score(cheat, KMH_BOARD, "1800");
    score(cheat, MPH_BOARD, "90");
    score(fair, KMH_BOARD, "200");
    // Reads the ranking with the session of fair, who is never blocked, so the same helper works
    // before, during and after the block.
    auto board = [&](const char* id) {
        std::vector<std::pair<std::string, double>> entries;
        for (const Json& e : get(scoresPath(id), {{"auth_token", fair}}).body)
            entries.emplace_back(e["username"], e["value"].get<double>());
        return entries;
    };
    using Entries = std::vector<std::pair<std::string, double>>;
    // Fixes the starting order, so that the changes below can be put down to the admin calls.
    ASSERT_EQ(board(KMH_BOARD), (Entries{{"cheat", 1800}, {"fair", 200}}));

    // The removed score's owner falls back to their next best.
    auto removed = post("admin/scores/remove", {{"score_id", top}, {"reason", "replayed"}});
    ASSERT_EQ(removed.status, 200) << removed.text;
    EXPECT_EQ(removed.body["removed"], true);
    EXPECT_EQ(board(KMH_BOARD), (Entries{{"fair", 200}, {"cheat", 150}}));
    // A score can be removed once; the second attempt no longer finds it. The reason is left out
    // here, and the answer is still about the score.
    EXPECT_EQ(post("admin/scores/remove", {{"score_id", top}}).status, 404);

    // Blocked: off every board, and refused; unblocked: back with the scores kept.
    ASSERT_EQ(post("admin/users/block", {{"user_id", cheatId}}).status, 200);
    // Blocking twice is a conflict and not a silent success, and it must not add a second audit
    // entry, as the count below confirms.
    EXPECT_EQ(post("admin/users/block", {{"user_id", cheatId}}).status, 409);
    EXPECT_EQ(board(KMH_BOARD), (Entries{{"fair", 200}}));
    EXPECT_TRUE(board(MPH_BOARD).empty());
    // 10 is a valid value for this board, so the 403 can come only from the block.
    auto refused = post(scoresPath(KMH_BOARD), {{"auth_token", cheat}, {"value", "10"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.refused());
    ASSERT_EQ(post("admin/users/unblock", {{"user_id", cheatId}}).status, 200);
    // cheat returns with 150, not 1800: lifting the block does not bring back a score that was
    // removed.
    EXPECT_EQ(board(KMH_BOARD), (Entries{{"fair", 200}, {"cheat", 150}}));
    EXPECT_EQ(board(MPH_BOARD), (Entries{{"cheat", 90}}));

    auto audit = get("admin/audit");
    ASSERT_TRUE(audit.body.is_array()) << audit.text;
    // Five admin calls were made above, and the repeated removal and the repeated block were
    // refused, which leaves three entries.
    ASSERT_EQ(audit.body.size(), 3u) << "refused calls leave no entry: " << audit.text;
    // The audit is read in the order the actions were taken, oldest first. A score is the target
    // of the first entry and the user the target of the other two.
    const char* actions[] = {"remove_score", "block_user", "unblock_user"};
    const std::string targets[] = {top, cheatId, cheatId};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(audit.body[i]["action"], actions[i]);
        EXPECT_EQ(audit.body[i]["target_id"], targets[i]);
        EXPECT_EQ(audit.body[i]["created_at"].get<std::string>().size(), 20u) << audit.text;
    }
    // The entry keeps the reason given and the value removed, so the audit still tells what was
    // taken away once the score itself is gone.
    EXPECT_EQ(audit.body[0]["detail"]["reason"], "replayed");
    EXPECT_DOUBLE_EQ(audit.body[0]["detail"]["value"].get<double>(), 1800);
}

TEST_F(BoardsTest, AchievementsUnlockOnceAndCountTheirPoints) {
    auto all = get("achievements.json"); // no token at all
    ASSERT_TRUE(all.body.is_array()) << all.text;
    // Two achievements are needed: one to unlock outright and one to leave half done.
    ASSERT_GE(all.body.size(), 2u);
    std::string first = all.body[0]["_id"], second = all.body[1]["_id"];
    int points = all.body[0]["points"];
    EXPECT_FALSE(all.body[0]["description"].get<std::string>().empty());

    auto [token, id] = signUp("hunter");
    std::string path = "achievements/unlock/" + first + ".json";
    // Sent without a progress value, the call unlocks the achievement at once.
    auto unlocked = post(path, {{"auth_token", token}});
    EXPECT_EQ(unlocked.body["unlocked"], true) << unlocked.text;
    post(path, {{"auth_token", token}}); // again: no second helping of points
    EXPECT_EQ(get("my_profile.json", {{"auth_token", token}}).body["points"], points);

    std::string progressPath = "achievements/unlock/" + second + ".json";
    // Half the progress is stored and reported but does not unlock anything.
    auto half = post(progressPath, {{"auth_token", token}, {"progress", "50"}});
    EXPECT_EQ(half.body["unlocked"], false);
    EXPECT_DOUBLE_EQ(half.body["progress"].get<double>(), 50);
    // Progress beyond 100 is refused. The details read further down still show 50, so the refused
    // value did not replace the earlier one.
    EXPECT_TRUE(post(progressPath, {{"auth_token", token}, {"progress", "150"}}).refused());

    // Lists what is unlocked, so the achievement at 50 must not be in it.
    auto mine = get("achievements_user.json", {{"auth_token", token}});
    ASSERT_EQ(mine.body.size(), 1u);
    EXPECT_EQ(mine.body[0]["achievement_id"], first);
    auto details = get("achievements/" + second + ".json", {{"auth_token", token}});
    EXPECT_EQ(details.body["name"], all.body[1]["name"]);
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
    // The ampersand has to survive the form encoding: taken as a separator, it would cut the
    // message off after "fast ".
    EXPECT_EQ(event.body["message"], "fast & clean") << event.text;
    EXPECT_TRUE(post("analytic_events.json", {{"auth_token", token}, {"name", "x"}}).refused());
    // The refused event must not have been stored, which leaves the first one alone.
    EXPECT_EQ(get("admin/state").body["counts"]["analytic_events"], 1);
}

} // namespace
} // namespace servicetest
