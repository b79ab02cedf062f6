// No key, password or token ever reaches the debug log: a full run of every operation with the
// log on, answered with bodies and failure texts that echo the secrets back.
#include "client/masking.h"
#include "operation_table.h"
#include "recording_http.h"

#include "platform/base/device_info.h"

#include <gtest/gtest.h>

namespace {

using namespace table;

TEST(Masking, NoSecretInTheLogOfAFullRunOfEveryOperation) {
    LogCapture log;
    const std::string echo = R"({"auth_token":")" + NEW_TOKEN + R"(","password":")" + PASSWORD +
                             R"(","access_token":")" + FB_TOKEN + R"(","note":")" + TOKEN + " " +
                             ACCESS_KEY + " " + SECRET_KEY + R"("})";
    const std::string failure = "Failed: https://" + HOST + "/x?auth_token=" + TOKEN_FORM +
                                "&password=" + PASSWORD_FORM + " " + TOKEN;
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
    platform::device().model = "Linux";
    ASSERT_GT(log.lines.size(), operationTable().size() * 10);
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

TEST(Masking, KnownSecretsLongestFirst) {
    EXPECT_EQ(client::detail::maskKnownSecrets("key keyring k", {"key", "keyring", ""}),
              "******** ******** k");
}

} // namespace
