// The service's one clock: every time stamp it writes and every expiry it checks read the clock
// it was started with, and the admin clock moves both alike.
#include "service_fixture.h"

#include <sodium.h>

namespace servicetest {
namespace {

// Calls the backend in process, without a socket, and hands it a clock that returns a number held
// by the fixture. Time stands still until the test moves it, so stamps can be compared exactly.
// The test moves it in both ways, first by adding to that number and then through the admin
// request, and checks that the two shifts add up in the stamps, the token expiry and the request
// log.
constexpr std::int64_t HOUR_MS = 3600LL * 1000;
constexpr std::int64_t DAY_MS = 24 * HOUR_MS;
constexpr std::int64_t START_MS = 1893456000000; // 2030-01-01T00:00:00Z

class ServiceClock : public ::testing::Test {
protected:
    void SetUp() override {
        const common::Status opened = backend.open();
        ASSERT_TRUE(opened) << opened.error();
    }

    service::Reply call(const std::string& method, const std::string& path,
                        service::Params params = {}) {
        return backend.handle({method, path, std::move(params), basicAuthorization()});
    }
    static std::string basicAuthorization() {
        const std::string keys = std::string(ACCESS_KEY) + ":" + SECRET_KEY;
        // The macro counts the terminating NUL that sodium_bin2base64 writes, so pop_back drops
        // one character at the end; left in, it would become part of the header.
        std::string text(sodium_base64_ENCODED_LEN(keys.size(), sodium_base64_VARIANT_ORIGINAL),
                         '\0');
        sodium_bin2base64(text.data(), text.size(),
                          reinterpret_cast<const unsigned char*>(keys.data()), keys.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        text.pop_back();
        return "Basic " + text;
    }

    std::int64_t nowMs = START_MS;
    // The lambda reads nowMs through this, so nowMs is declared first and has its value before the
    // backend is built.
    service::Backend backend{LocalService::defaults(), [this] { return nowMs; }};
};

TEST_F(ServiceClock, TimeStampsAndExpiriesFollowTheInjectedClockAndTheAdminClock) {
    auto made = call("POST", "/users.json",
                     {{"email", "lap@example.test"}, {"username", "Lap"}, {"password", "pw-lap"}});
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.body["created_at"], "2030-01-01T00:00:00Z");
    const std::string token = call("POST", "/user_sessions/user_login.json",
                                   {{"login", "lap@example.test"}, {"password", "pw-lap"}})
                                  .body.value("auth_token", "");
    const std::string graphToken =
        call("POST", "/admin/graph/token", {{"facebook_id", "77"}}).body.value("access_token", "");
    ASSERT_FALSE(token.empty());
    ASSERT_FALSE(graphToken.empty());

    nowMs += HOUR_MS;
    EXPECT_EQ(call("PUT", "/my_profile.json", {{"auth_token", token}}).body["updated_at"],
              "2030-01-01T01:00:00Z");

    // Past the Graph token's 60 days on the admin clock: the token has expired, and the stamps
    // written now carry the moved time too.
    auto moved = call("POST", "/admin/clock", {{"advance_ms", std::to_string(61 * DAY_MS)}});
    // The admin shift is added to the injected hour and does not replace it. From 1 January 2030,
    // 59 days reach 1 March, so 61 days and one hour give 3 March at 01:00.
    EXPECT_EQ(moved.body["now_ms"], START_MS + HOUR_MS + 61 * DAY_MS);
    auto login =
        call("POST", "/facebook_login.json", {{"facebook_id", "77"}, {"access_token", graphToken}});
    EXPECT_GE(login.status, 400) << login.body;
    EXPECT_EQ(call("PUT", "/my_profile.json", {{"auth_token", token}}).body["updated_at"],
              "2030-03-03T01:00:00Z");
    auto log = call("GET", "/admin/requests", {{"count", "1"}});
    ASSERT_EQ(log.body.size(), 1u) << log.body;
    EXPECT_EQ(log.body[0]["time"], "2030-03-03T01:00:00Z");
}

} // namespace
} // namespace servicetest
