// The provider's sign-in: with e-mail and password (typed into the login or register dialog),
// with Facebook through the platform's bridge, or silently from what an earlier run left (the
// session restore). Every successful sign-in fetches what the windows show and opens the
// section that was asked for. What a later run needs to sign in again is kept only once the
// back end has accepted the login it belongs to. One part of the provider, which owns it; the
// provider's client is made on `_tap`, which tells the logins' answers apart.
//
//   signIn._restoreSession();               // show, for a section while signed out
//   signIn.authenticateUser(email, password);
#pragma once

#include "provider/login_attempts.h"

#include "client/cloud_client.h"
#include "platform/base/liveness.h"
#include "platform/display/runtime.h"
#include "platform/social/facebook.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace provider {

class halvaneGameProvider;

class ProviderSignIn {
public:
    // facebook: the provider's caller of the Facebook bridge; null: no Facebook sign-in.
    ProviderSignIn(halvaneGameProvider& provider, platform::Runtime& rt,
                   platform::FacebookBridge* facebook);
    ProviderSignIn(const ProviderSignIn&) = delete;
    ProviderSignIn& operator=(const ProviderSignIn&) = delete;

    void facebookLogin();
    void facebookCallback();
    void authenticateUser(const std::string& email, const std::string& password);
    void endAuthenticateUser(const std::string& password);
    void logUserIn();
    void showError(const std::string& message);
    // The authentication listener that init gives the client.
    void _authListener(const client::cloudEvent& event);
    // The listener of the provider's Facebook logins.
    void _facebookListener(const platform::FacebookEvent& event);
    // Run by show for a section while signed out.
    void _restoreSession();

    // The transport under the provider's client.
    LoginAttempts _tap;
    std::optional<std::string> _facebookAppId{};
    std::optional<std::string> _facebookToken{};
    std::optional<std::string> _facebookId{};
    // The section last asked for while signed out; shown once a sign-in succeeds.
    std::string _requestedSection{};
    // The password and the e-mail typed into the account dialogs in this run.
    std::optional<std::string> _pass{};
    std::optional<std::string> _user{};

private:
    // One login the provider asked for, told apart by its answer (see LoginAttempts).
    struct Attempt {
        enum class Kind { typed, facebook, restore } kind;
        std::string secret{};     // the typed password; the Facebook token to keep
        std::string facebookId{}; // for a Facebook login
        // The login that follows a refused registration reports the registration's error.
        std::string registrationError{};
        // Successful sign-ins of this run when it was sent.
        int signInsBefore = 0;
    };
    // The seven requests after every successful sign-in.
    void _signInFetch();
    // Sends one login and remembers what it was for; false when the client refused the record.
    bool _login(const client::LoginRecord& record, Attempt attempt);
    struct Answered {
        Attempt attempt;
        bool networkFailure = false;
        bool refused = false;
    };
    // The attempt whose login answer is being delivered now, taken out of the list.
    std::optional<Answered> _answeredAttempt();

    halvaneGameProvider& _p;
    platform::Runtime& _rt;
    platform::FacebookBridge* _facebook;
    std::map<std::uint64_t, Attempt> _attempts{};
    std::uint64_t _nextAttempt = 1;
    bool _restoring = false; // a session restore's login is on its way
    int _signIns = 0;        // successful sign-ins of this run
    // What the registration being answered reported, for the login that follows it.
    std::string _registrationError{};
    platform::Liveness _liveness;
};

} // namespace provider
