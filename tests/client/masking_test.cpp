// No key, password or token ever reaches the debug log: a full run of every operation with the
// log on, answered with bodies and failure texts that echo the secrets back. Secrets are masked
// by place; only long tokens and keys wherever they stand, so ordinary text stays as it was.
#include "client/masking.h"
#include "operation_table.h"
#include "recording_http.h"

#include "platform/base/device_info.h"

#include <gtest/gtest.h>

namespace {

using namespace table;

// Each operation gets its own client and three calls: answered normally, answered with the echo,
// then failed. The indices 0, 1 and 2 hold because preparing the client sends no request and each
// call sends exactly one.
TEST(Masking, NoSecretInTheLogOfAFullRunOfEveryOperation) {
    LogCapture log;
    // Repeats the secrets as JSON members with telling names, and as bare text under "note" and
    // "raw", where no name gives them away. substr(6) drops as many characters as "Basic " has.
    const std::string echo = R"({"auth_token":")" + NEW_TOKEN + R"(","password":")" + PASSWORD +
                             R"(","access_token":")" + FB_TOKEN + R"(","note":")" + TOKEN + " " +
                             ACCESS_KEY + " " + SECRET_KEY + R"(","headers":{"Authorization":")" +
                             AUTH_HEADER + R"("},"raw":")" + AUTH_HEADER.substr(6) + R"("})";
    // Plain text instead of JSON: form parameters in a URL, a bare token, and a header after a
    // line break.
    const std::string failure = "Failed: https://" + HOST + "/x?auth_token=" + TOKEN_FORM +
                                "&password=" + PASSWORD_FORM + " " + TOKEN +
                                "\r\nAuthorization: " + AUTH_HEADER;
    for (const OperationCase& op : operationTable()) {
        RecordingHttp http;
        client::cloudClient cloud(http, HOST);
        cloud.debugEnabled = true;
        prepareClient(cloud, [](const client::cloudEvent&) {});
        op.call(cloud);
        http.answer(0, op.answer);
        op.call(cloud);
        http.answer(1, echo);
        op.call(cloud);
        http.fail(2, failure);
    }
    // The registerDevice entries overwrite the shared device model and would leave it at "iPhone
    // 12" for later tests.
    platform::device().model = "Linux";
    // Without this an empty log would pass the search below.
    ASSERT_GT(log.lines.size(), operationTable().size() * 10);
    // Encoded spellings stand next to the raw ones, because a search for "tw-secret" would not
    // find "tw%2Dsecret".
    const std::string secrets[] = {
        TOKEN,         TOKEN_FORM,    PASSWORD,   PASSWORD_FORM, FB_TOKEN,
        FB_TOKEN_FORM, NEW_TOKEN,     ACCESS_KEY, SECRET_KEY,    AUTH_HEADER.substr(6),
        "tw-secret",   "tw%2Dsecret", "canary"};
    for (const std::string& line : log.lines)
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in: " << line;
}

struct MaskCase {
    std::string in;
    std::string out;
};

// A value is masked up to the next & or the end, even when empty. Only whole parameter names
// count: my_password and the flag twitter_enabled keep their values, and an encoded %3D starts no
// parameter.
TEST(Masking, FormParameters) {
    const MaskCase cases[] = {
        {"auth_token=abc&value=1", "auth_token=********&value=1"},
        {"login=a&password=p%26q", "login=a&password=********"},
        {"https://h/p?auth_token=t&x=1", "https://h/p?auth_token=********&x=1"},
        {"facebook_id=1&access_token=zz", "facebook_id=1&access_token=********"},
        {"facebook_access_token=a&twitter_enabled_token=b&twitter_enabled=c",
         "facebook_access_token=********&twitter_enabled_token=********&twitter_enabled=c"},
        {"my_password=x&auth_token=", "my_password=x&auth_token=********"},
        {"keyword=auth_token%3Dx", "keyword=auth_token%3Dx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::detail::maskFormSecrets(c.in), c.out) << c.in;
}

// Quotes around a value stay, and the bare number 12345 gains none, so the result is for reading,
// not parsing. The escaped quote in a\"b does not end the value, and a string cut off early is
// masked to its end.
TEST(Masking, JsonMembers) {
    const MaskCase cases[] = {
        {R"({"auth_token":"abc"})", R"({"auth_token":"********"})"},
        {R"({"auth_token" : "a\"b", "x":1})", R"({"auth_token" : "********", "x":1})"},
        {R"({"password":12345,"n":2})", R"({"password":********,"n":2})"},
        {R"({"u":{"access_token":"q"}})", R"({"u":{"access_token":"********"}})"},
        {R"({"name":"auth_token"})", R"({"name":"auth_token"})"},
        {R"({"auth_token":"unterminated)", R"({"auth_token":"********)"},
        {R"({"auth_token":)", R"({"auth_token":)"},
        {R"(["auth_token"])", R"(["auth_token"])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::detail::maskJsonSecrets(c.in), c.out) << c.in;
}

// The name matches in either case and after a hyphen, but not after a letter as in XAuthorization.
// Masking stops at a real line break or at the escaped \r\n inside a JSON string, so the JSON
// behind it survives.
TEST(Masking, AuthorizationHeaders) {
    const MaskCase cases[] = {
        {"Authorization: Basic S0VZ\r\nHost: h", "Authorization: ********\r\nHost: h"},
        {"< authorization:Bearer t0k3n", "< authorization:********"},
        {"Proxy-Authorization: Basic eA==\n", "Proxy-Authorization: ********\n"},
        {R"({"log":"Authorization: Basic eA==\r\nX: 1"})",
         R"({"log":"Authorization: ********\r\nX: 1"})"},
        {"Authorization:\r\n", "Authorization:\r\n"},
        {"XAuthorization: a", "XAuthorization: a"},
        {"no authorization needed", "no authorization needed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::detail::maskAuthorizationHeaders(c.in), c.out) << c.in;
    EXPECT_EQ(client::detail::maskJsonSecrets(R"({"AUTHORIZATION":"Basic eA=="})"),
              R"({"AUTHORIZATION":"********"})");
}

// The 16-character token is also the start of the 18-character one; were it replaced first, "01"
// would remain behind the mask. The list has the shorter one first, so the function must see to
// the order itself.
TEST(Masking, LongTokensWhereverTheyStandLongestFirst) {
    const std::string token = "0123456789abcdef";
    EXPECT_EQ(client::detail::maskKnownTokens("key " + token + " " + token + "01 k",
                                              {"key", token, token + "01", ""}),
              "key ******** ******** k");
}

// The password "Papas", short keys and a short token: the scores list keeps every name (it once
// read "Ann ********", which told the password), and the secrets are masked where they stand.
TEST(Masking, NeverAPasswordOrAShortKeyInsideOrdinaryText) {
    LogCapture log;
    RecordingHttp http;
    client::cloudClient cloud(http, HOST);
    cloud.debugEnabled = true;
    // Both keys occur inside names in the scores: "An" in "Ann" and "na" in "Banana".
    cloud.init("An", "na", [](const client::cloudEvent&) {});
    ASSERT_TRUE(
        cloud.login(client::LoginRecord{.type = "user", .email = "ann@b.c", .password = "Papas"}));
    http.answer(0, R"({"auth_token":"s3ss10n"})");
    cloud.leaderboards.getScores("kmh");
    const std::string scores = R"([{"username":"Papas","value":120.5},)"
                               R"({"username":"Ann","value":99},{"username":"Banana","value":1}])";
    http.answer(1, scores);
    EXPECT_TRUE(log.contains(PREFIX + "Leaderboard Details: " + scores)) << log.all();
    EXPECT_TRUE(log.contains(PREFIX + "Post Parameters: login=ann%40b%2Ec&password=" + MASK))
        << log.all();
    EXPECT_TRUE(log.contains(PREFIX + "Get Parameters: auth_token=" + MASK)) << log.all();
    EXPECT_TRUE(log.contains(PREFIX + "Get URL: https://" + HOST)) << log.all();
    EXPECT_TRUE(log.contains(PREFIX + R"(login response: {"auth_token":")" + MASK + R"("})"))
        << log.all();
}

} // namespace
