#include "app/facebook_sign_in.h"

#include "app/main.h"

#include "platform/base/json.h"
#include "platform/base/log.h"

namespace app {

// Main is held by reference and has to outlive this object. The function may be empty;
// cloudListener checks it before the call.
FacebookSignIn::FacebookSignIn(Main& main, std::function<void()> getSpeedRecordsForCurrentUnit)
    : _main(main), _getSpeedRecordsForCurrentUnit(std::move(getSpeedRecordsForCurrentUnit)) {}

void FacebookSignIn::startFacebookLogin() {
    platform::FacebookBridge* facebook = _main.runtime().facebook;
    if (!facebook) return;
    // The answer can arrive after this object is gone, so the callback tests the token before it
    // touches any member.
    auto alive = _liveness.watch();
    facebook->login(_main.settings().fbAppId,
                    [this, alive](const platform::FacebookEvent& e) {
                        if (alive) facebookListener(e);
                    },
                    {"publish_stream", "email"});
}

void FacebookSignIn::facebookListener(const platform::FacebookEvent& event) {
    if (event.kind == "session") {
        if (event.phase != "login") return; // failed or cancelled: the user stays signed out
        if (platform::FacebookBridge* facebook = _main.runtime().facebook) facebook->request("me");
        _main.setAccessToken(event.token);
        return;
    }
    // The feed post answers here too; only the answer to "me" signs in.
    if (event.kind != "request" || event.path != "me" || event.isError) return;
    platform::log("got response for FB request");
    platform::log("response = " + platform::logExcerpt(event.response));
    auto data = platform::decodeJson(event.response);
    // Without a readable id there is no one to sign in: nothing changes. An id is a string of
    // digits; anything else (a 2 MiB text) would be kept in the preferences for ever.
    if (!data || !data->is_object() || !data->contains("id") || !(*data)["id"].is_string()) return;
    const std::string facebookID = (*data)["id"].get<std::string>();
    if (!platform::isFacebookId(facebookID)) {
        platform::log("Facebook: the answer's id is no Facebook id; not signed in");
        return;
    }
    platform::log("data.id = " + facebookID);
    _main.setFacebookID(facebookID);
    platform::log("facebookID = " + _main.facebookID());
    _main.setFbLoggedIn(true);
    loginCloudWithFB();
}

// Gives the client its keys and its listener. Both logins call this first, so that their answer
// reaches cloudListener.
void FacebookSignIn::_initCloud() {
    auto alive = _liveness.watch();
    _main.cloud().init(_main.settings().HC_Access_Key, _main.settings().HC_Secret_Key,
                       [this, alive](const client::cloudEvent& e) {
                           if (alive) cloudListener(e);
                       });
}

void FacebookSignIn::loginCloudWithFB() {
    platform::log("loginCloudWithFB() called");
    _initCloud();
    (void)_main.cloud().login(client::LoginRecord{
        .type = "facebook", .facebookId = _main.facebookID(), .accessToken = _main.access_token()});
}

void FacebookSignIn::cloudListener(const client::cloudEvent& event) {
    if (event.type == "loggedIn" || event.type == "facebookLoggedIn") {
        platform::log(std::string("User is logged in: ") +
                      (_main.cloud().isLoggedIn ? "true" : "false"));
        // The same event types report success and failure; only the error field tells them apart.
        if (event.error) {
            // The back end's own reason (a wrong test password, an unknown key) or the network's.
            platform::log("Back-end login failed: " + *event.error);
            return;
        }
        _main.cloud().getProfile();
        // Today's speed is submitted before the scores are requested.
        _main.submitTodaysRecord();
        if (_getSpeedRecordsForCurrentUnit) _getSpeedRecordsForCurrentUnit();
    } else if (event.type == "getProfile") {
        platform::log("The user profile: " + platform::logExcerpt(event.response.value_or("")));
    }
}

void FacebookSignIn::simulatorLogin() {
    const Settings& s = _main.settings();
    // Set before the account check, so RECORDS opens its screen in the simulator even without a
    // test account.
    _main.setFbLoggedIn(true);
    if (s.simulatorTestEmail.empty() || s.simulatorTestPassword.empty()) {
        platform::log("simulatorTestEmail or simulatorTestPassword not set: no test login");
        return;
    }
    _initCloud();
    (void)_main.cloud().login(client::LoginRecord{
        .type = "user", .email = s.simulatorTestEmail, .password = s.simulatorTestPassword});
}

} // namespace app
