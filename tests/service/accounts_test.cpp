// Accounts over real HTTPS: the key check, logins, registration, profiles, devices, password
// recovery, the game's information with its logo, and refusals of bad input.
#include "service_fixture.h"

namespace servicetest {
namespace {

using AccountsTest = ServiceTest;

// The empty pair is tried both with and without an Authorization header, and both times the answer
// must be the NONE text. So what counts as carrying no keys is that the values are empty, not that
// the header is absent. A pair with one right half gets the WRONG text, which does not tell which
// half was at fault.
TEST_F(AccountsTest, RequestsWithoutTheRightKeysGetAJsonRefusal) {
    // A client that has not been given its keys yet sends them empty: the refusal says so
    // rather than calling keys wrong that were never sent.
    const std::string WRONG = "Access denied: the access key and secret key are not valid";
    const std::string NONE = "Access denied: the request carries no access key and secret key";
    struct Case {
        const char* user;
        const char* password;
        bool header;
        // Refers to WRONG or NONE above, so both strings have to be declared before the table and
        // outlive it.
        const std::string& error;
    } cases[] = {{"", "", false, NONE},
                 {ACCESS_KEY, "wrong", true, WRONG},
                 {"wrong", SECRET_KEY, true, WRONG},
                 {"", "", true, NONE}};
    for (const Case& c : cases) {
        // A new client for each case, made without keys, so that the keys set for one case cannot
        // carry over into the next.
        auto other = service().client(false);
        if (c.header) other->set_basic_auth(c.user, c.password);
        auto answer = call(*other, "GET", "info.json", "");
        EXPECT_EQ(answer.status, 401) << c.user;
        EXPECT_TRUE(answer.refused()) << answer.text;
        EXPECT_EQ(answer.error(), c.error) << c.user << ":" << c.password;
    }
}

TEST_F(AccountsTest, UserLoginAnswersATokenOrErrors) {
    auto ok = post("user_sessions/user_login.json",
                   {{"login", "simulator@velmora.test"}, {"password", TEST_PASSWORD}});
    ASSERT_TRUE(ok.body.contains("auth_token")) << ok.text;
    // Pins the length of a session token: a change to how tokens are made shows up here first.
    EXPECT_EQ(ok.body["auth_token"].get<std::string>().size(), 64u);

    // A wrong password, an unknown address and a missing password field. Each must be refused as
    // an error and carry no token beside it.
    for (Fields wrong : {Fields{{"login", "simulator@velmora.test"}, {"password", "nope"}},
                         Fields{{"login", "nobody@velmora.test"}, {"password", TEST_PASSWORD}},
                         Fields{{"login", "simulator@velmora.test"}}}) {
        auto refused = post("user_sessions/user_login.json", wrong);
        EXPECT_TRUE(refused.refused()) << refused.text;
        EXPECT_FALSE(refused.body.contains("auth_token"));
    }
}

// An empty testPassword has to mean that the account cannot be logged into, not that its password
// is the empty string. The login therefore sends exactly that empty password and must still be
// refused.
TEST_F(AccountsTest, TheTestAccountHasNoPasswordUnlessOneIsGiven) {
    auto config = LocalService::defaults();
    config.testPassword.clear();
    // A service of its own, because the changed password setting has to be in the config before
    // the service starts.
    LocalService bare(config);
    auto cli2 = bare.client();
    auto answer = call(*cli2, "POST", "user_sessions/user_login.json",
                       formText({{"login", "simulator@velmora.test"}, {"password", ""}}));
    EXPECT_TRUE(answer.refused());
}

// Two services run one after the other on the same database and state directory, as in a restart,
// which is why this is a plain TEST that builds its own services rather than using the fixture's.
TEST(AccountsRestart, AKeptDatabaseKeepsItsUsersAndTakesTheNewTestPassword) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // database.
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-service-keep-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto config = LocalService::defaults();
    config.dbPath = (dir / "kept.db").string();
    config.stateDir = (dir / "state").string();
    {
        // The inner block ends this service, and the client declared after it, before the second
        // one opens the same database file. Without the block both would hold the file at once and
        // nothing would be restarted.
        LocalService first(config);
        auto cli = first.client();
        auto made = call(*cli, "POST", "users.json",
                         formText({{"email", "kept@example.test"}, {"password", "p"}}));
        ASSERT_EQ(made.status, 200) << made.text;
    }
    // The password is the one setting that differs between the two starts, since config is reused
    // with the same dbPath and stateDir.
    config.testPassword = "changed";
    LocalService second(config);
    auto cli = second.client();
    // The first login shows that a user registered before the restart is still there with their
    // own password. The second shows that the test account, already in the database by then, has
    // taken the password of the new config.
    for (Fields login : {Fields{{"login", "kept@example.test"}, {"password", "p"}},
                         Fields{{"login", "simulator@velmora.test"}, {"password", "changed"}}}) {
        auto answer = call(*cli, "POST", "user_sessions/user_login.json", formText(login));
        EXPECT_TRUE(answer.body.contains("auth_token")) << answer.text;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(AccountsTest, RegistrationRefusesATakenEmail) {
    // The order matters: the email is changed further down by its index, 4, counting auth_token as
    // 0. The empty auth_token and names also show that a registration is accepted with those
    // fields blank.
    Fields fields{{"auth_token", ""}, {"username", "Ann"},           {"first_name", ""},
                  {"last_name", ""},  {"email", "ann@example.test"}, {"password", "secret word"}};
    auto made = post("users.json", fields);
    ASSERT_EQ(made.status, 200) << made.text;
    EXPECT_TRUE(isHexId(made.body["_id"]));
    EXPECT_EQ(made.body["username"], "Ann");
    EXPECT_EQ(made.body["points"], 0);
    // The answer describes the new user but must not echo the password it was sent.
    EXPECT_FALSE(made.body.contains("password"));

    fields[4].second = "ANN@example.test"; // addresses compare without case
    auto again = post("users.json", fields);
    EXPECT_EQ(again.error(), "Email has already been taken");

    // After the refused second attempt the first account must still log in with the spelling and
    // password it was made with.
    auto login = post("user_sessions/user_login.json",
                      {{"login", "ann@example.test"}, {"password", "secret word"}});
    EXPECT_TRUE(login.body.contains("auth_token")) << login.text;
}

TEST_F(AccountsTest, OperationsThatNeedAUserRefuseAMissingOrUnknownToken) {
    // No token field at all, an empty token and a token that was never issued must look the same
    // to the client: one message and status 401.
    for (Fields fields : {Fields{}, Fields{{"auth_token", ""}}, Fields{{"auth_token", "abc"}}}) {
        auto answer = get("my_profile.json", fields);
        EXPECT_EQ(answer.error(), "Invalid or missing auth_token");
        EXPECT_EQ(answer.status, 401);
    }
}

TEST_F(AccountsTest, ProfilesOwnAndOther) {
    auto [token, id] = signUp("driver");
    auto [other, otherId] = signUp("rival");
    auto own = get("my_profile.json", {{"auth_token", token}});
    EXPECT_EQ(own.body["_id"], id);
    EXPECT_EQ(own.body["username"], "driver");
    EXPECT_EQ(own.body["email"], "driver@example.test");
    EXPECT_TRUE(own.body["points"].is_number());

    // The same session now reads another user by id, through a path that has to leave out what
    // my_profile.json shows the owner.
    auto theirs = get("users/" + otherId + ".json", {{"auth_token", token}});
    EXPECT_EQ(theirs.body["_id"], otherId);
    EXPECT_EQ(theirs.body["username"], "rival");
    EXPECT_FALSE(theirs.body.contains("email")); // another user's address stays private

    // An id of the right form that belongs to nobody, a word that is not hexadecimal and an
    // upper-case word. All three are answered 404, so a malformed id is treated as an unknown user
    // and not as a bad request.
    for (std::string bad : {"000000000000000000000000", "nothex", "USERS"}) {
        auto unknown = get("users/" + bad + ".json", {{"auth_token", token}});
        EXPECT_EQ(unknown.status, 404) << bad;
        EXPECT_TRUE(unknown.refused());
    }
}

TEST_F(AccountsTest, ProfileUpdateTravelsInTheQueryOfAPut) {
    auto [token, id] = signUp("pit");
    auto updated = put("my_profile.json", {{"auth_token", token},
                                           {"username", "Pit Crew"},
                                           {"first_name", "Pat"},
                                           {"password", "new one"},
                                           {"facebook_enabled", "true"},
                                           {"twitter_enabled_token", "tw-secret"}});
    ASSERT_EQ(updated.status, 200) << updated.text;
    EXPECT_EQ(updated.body["username"], "Pit Crew");
    EXPECT_EQ(updated.body["first_name"], "Pat");
    // Sent as the text "true", but it must come back as a JSON boolean: a string "true" would fail
    // this comparison.
    EXPECT_EQ(updated.body["facebook_enabled"], true);
    // Logging in with the new password proves that the update changed the stored credentials and
    // not just the visible profile.
    auto login = post("user_sessions/user_login.json",
                      {{"login", "pit@example.test"}, {"password", "new one"}});
    EXPECT_TRUE(login.body.contains("auth_token"));

    // A refused field leaves the others as they were: one transaction per request.
    auto refused = put("my_profile.json",
                       {{"auth_token", token}, {"username", "Half"}, {"twitter_enabled", "maybe"}});
    EXPECT_TRUE(refused.refused());
    // The refused request held a valid username next to "maybe", which is no boolean. Had the
    // fields been stored one by one, the name would now read "Half".
    EXPECT_EQ(get("my_profile.json", {{"auth_token", token}}).body["username"], "Pit Crew");
}

TEST_F(AccountsTest, DeviceRegistrationAndPasswordRecovery) {
    auto [token, id] = signUp("phone");
    auto device = post("devices.json",
                       {{"auth_token", token}, {"device_id", "dev-1"}, {"platform", "Android"}});
    EXPECT_EQ(device.body["device_id"], "dev-1");
    EXPECT_EQ(device.body["platform"], "Android");
    // The same user registers the same device_id under another platform. It must come back with
    // the first _id, so a repeated registration does not give the device a second record.
    auto again =
        post("devices.json", {{"auth_token", token}, {"device_id", "dev-1"}, {"platform", "iOS"}});
    EXPECT_EQ(again.body["_id"], device.body["_id"]);
    // A device cannot be registered without its device_id, even with a valid session.
    EXPECT_TRUE(post("devices.json", {{"auth_token", token}}).refused());

    auto known = post("users/forgot.json", {{"email", "phone@example.test"}});
    auto unknown = post("users/forgot.json", {{"email", "ghost@example.test"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.body, unknown.body); // the answer tells nobody which addresses exist
    // Leaving the email out is still refused. Only an address that is given but unknown gets the
    // same answer as a known one.
    EXPECT_TRUE(post("users/forgot.json", {}).refused());
}

TEST_F(AccountsTest, InfoNamesTheGameAndALogoServedOverHttps) {
    auto [token, id] = signUp("viewer");
    auto info = get("info.json", {{"auth_token", token}});
    EXPECT_EQ(info.body["name"], "Velmora");
    // A missing logo_url becomes an empty string here, which the prefix check below reports as a
    // failure instead of an exception from the JSON library.
    std::string url = info.body.value("logo_url", "");
    std::string prefix = "https://127.0.0.1:" + std::to_string(service().server->port()) + "/";
    // Searching backwards from position 0 can match only at the start, so 0 means that url begins
    // with prefix. It has to be an ASSERT: the substr below throws if url is shorter than prefix.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto plain = service().client(false); // the image loader sends no keys
    // The prefix ends with a slash, so cutting it off leaves a path without one and the slash is
    // put back for the request.
    auto logo = plain->Get(("/" + url.substr(prefix.size())).c_str());
    // The result is empty when no response came at all, so this must hold before it is
    // dereferenced.
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 200);
    EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
    // The eight-byte signature that starts a PNG file, so a page or an error text served under the
    // image type does not pass.
    EXPECT_EQ(logo->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(AccountsTest, BadInputGetsAClearRefusalAndChangesNothing) {
    auto [token, id] = signUp("tester");
    // 70 * 1024 = 71,680 characters, used as the username of an otherwise ordinary registration to
    // make its body oversized.
    std::string big(70 * 1024, 'x');
    // The parameters are written out already encoded, so a case can send what it needs byte for
    // byte. In the non-UTF-8 name, %C3 opens a two-byte sequence and %28 is not a byte that can
    // continue it.
    struct Case {
        const char* what;
        std::string method, path, params;
    } cases[] = {
        {"missing value", "POST", std::string("leaderboards/") + KMH_BOARD + "/scores.json",
         "auth_token=" + token},
        {"malformed number", "POST", std::string("leaderboards/") + KMH_BOARD + "/scores.json",
         "auth_token=" + token + "&value=12abc"},
        {"not finite", "POST", std::string("leaderboards/") + KMH_BOARD + "/scores.json",
         "auth_token=" + token + "&value=inf"},
        {"unknown board", "POST", "leaderboards/0123456789abcdef01234567/scores.json",
         "auth_token=" + token + "&value=5"},
        {"non-UTF-8 name", "POST", "users.json", "email=x%40y.z&password=p&username=%C3%28"},
        {"oversized body", "POST", "users.json", "email=a%40b.c&password=p&username=" + big},
        {"unknown path", "GET", "nothing/here.json", ""},
        {"wrong method", "PUT", "leaderboards.json", "auth_token=" + token},
    };
    for (const Case& c : cases) {
        auto answer = call(*cli, c.method, c.path, c.params);
        // Even the oversized body must get an HTTP answer with a readable error, not a connection
        // cut off in the middle.
        EXPECT_TRUE(answer.delivered) << c.what;
        EXPECT_TRUE(answer.refused()) << c.what << ": " << answer.text;
        EXPECT_FALSE(answer.error().empty()) << c.what;
    }
    // Four of the cases tried to store a score and two to register a user, so these counts show
    // that a refusal left nothing behind.
    auto state = get("admin/state");
    EXPECT_EQ(state.body["counts"]["scores"], 0);
    // The test account, its three friends of the seed and "tester".
    EXPECT_EQ(state.body["counts"]["users"], 5);
}

TEST_F(AccountsTest, PlusIsASpaceInQueryAndBody) {
    // The body is written by hand so that the plus signs and %2E arrive exactly as shown. The
    // password goes in as a+b and the login below sends a%20b: both must decode to "a b", or the
    // login fails.
    auto made = call(*cli, "POST", "users.json",
                     "email=plus%40example%2Etest&password=a+b&username=Race+Day&auth_token=");
    EXPECT_EQ(made.body["username"], "Race Day") << made.text;
    auto login = call(*cli, "POST", "user_sessions/user_login.json",
                      "login=plus%40example%2Etest&password=a%20b");
    EXPECT_TRUE(login.body.contains("auth_token")) << login.text;
}

} // namespace
} // namespace servicetest
