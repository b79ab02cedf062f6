#include "provider/provider_sign_in.h"

#include "provider/halvane_game_provider.h"

#include "platform/base/log.h"
#include "platform/display/native_ui.h"

namespace provider {

namespace detail {

// The decoded answer of an event (halvane_game_provider.cpp).
std::optional<platform::Json> dataOf(const client::cloudEvent& event);

// The first text of an answer's `errors` list; "" when there is none.
std::string firstError(const std::optional<platform::Json>& data) {
    if (!data || !data->is_object()) return "";
    const auto errors = data->find("errors");
    if (errors == data->end() || !errors->is_array() || errors->empty() ||
        !errors->front().is_string())
        return "";
    return errors->front().get<std::string>();
}

} // namespace detail

ProviderSignIn::ProviderSignIn(halvaneGameProvider& provider, platform::Runtime& rt,
                               platform::FacebookBridge* facebook)
    : _tap(rt.http, rt.loop), _p(provider), _rt(rt), _facebook(facebook) {}

bool ProviderSignIn::_login(const client::LoginRecord& record, Attempt attempt) {
    const std::uint64_t id = _nextAttempt++;
    attempt.signInsBefore = _signIns;
    _attempts.emplace(id, std::move(attempt));
    _tap.expect(id);
    const bool sent = _p.cc.login(record);
    _tap.expect(std::nullopt);
    if (!sent) _attempts.erase(id);
    return sent;
}

std::optional<ProviderSignIn::Answered> ProviderSignIn::_answeredAttempt() {
    const auto& answer = _tap.answering();
    if (!answer) return std::nullopt;
    auto it = _attempts.find(answer->id);
    if (it == _attempts.end()) return std::nullopt;
    Answered out{std::move(it->second), answer->networkFailure, answer->refused};
    _attempts.erase(it);
    return out;
}

void ProviderSignIn::_authListener(const client::cloudEvent& event) {
    const std::string& type = event.type;
    if (type == "loggedIn" || type == "facebookLoggedIn") {
        const auto answered = _answeredAttempt();
        const bool restore = answered && answered->attempt.kind == Attempt::Kind::restore;
        if (restore) _restoring = false;
        if (event.error) {
            if (restore) {
                const Attempt& a = answered->attempt;
                // A late answer to a restore sent before a sign-in that has succeeded since
                // changes nothing: that sign-in's secret is the one kept now.
                if (_signIns != a.signInsBefore) {
                    platform::log("halvaneGameProvider: an earlier restore failed after a "
                                  "sign-in; nothing changes");
                    return;
                }
                // A stored secret that the back end refuses would be replayed on every show;
                // one that an outage or a stray page answered is kept for the next try.
                if (answered->refused && _p.caches.storedSecret() == a.secret) {
                    (void)_p.caches.deleteSecret();
                    platform::log("halvaneGameProvider: the stored sign-in was refused; it is "
                                  "forgotten");
                }
            }
            // After a refused registration its own error says what went wrong ("Email has
            // already been taken"), not the login's.
            const bool registered = answered && !answered->attempt.registrationError.empty();
            showError(registered ? answered->attempt.registrationError : *event.error);
            return;
        }
        ++_signIns;
        _signInFetch();
        if (type == "loggedIn") {
            // Only the password typed for this very login becomes the stored secret.
            if (answered && answered->attempt.kind == Attempt::Kind::typed && _pass)
                endAuthenticateUser(answered->attempt.secret);
            logUserIn();
        } else {
            if (answered && answered->attempt.kind == Attempt::Kind::facebook) {
                if (!_p.caches.storeSecret(answered->attempt.secret))
                    platform::log("halvaneGameProvider: the sign-in could not be kept for the "
                                  "next start");
                _p.caches._cache._loginMode.emplace("f");
                _p.caches._cache._sessionCache = answered->attempt.facebookId;
                _p.caches._saveCache();
            }
            facebookCallback();
        }
    } else if (type == "getProfile") {
        _p.updateCache("user", detail::dataOf(event));
    } else if (type == "getUserProfile") {
        _p.updateCache("friendDetails", detail::dataOf(event));
        _p._profileAnswered();
    } else if (type == "getInfo") {
        _p.updateCache("info", detail::dataOf(event));
    } else if (type == "registerUser") {
        // Also after a refused registration: if the login fails too, the user sees why the
        // registration was refused.
        _registrationError = event.error ? *event.error : detail::firstError(detail::dataOf(event));
        if (_pass && _user) authenticateUser(*_user, *_pass);
        _registrationError.clear();
    }
}

void ProviderSignIn::_signInFetch() {
    client::cloudClient& cc = _p.cc;
    cc.getProfile();
    cc.leaderboards.getAll();
    cc.getInfo();
    cc.friends.getAll();
    cc.news.getAll();
    cc.leaderboards.getAll();
    cc.achievements.getAll();
}

void ProviderSignIn::authenticateUser(const std::string& email, const std::string& password) {
    if (_p.windows.halvaneRegisterDialog) _p.windows.halvaneRegisterDialog->hide();
    (void)_login({.type = "user", .email = email, .password = password},
                 {.kind = Attempt::Kind::typed,
                  .secret = password,
                  .registrationError = _registrationError});
}

void ProviderSignIn::endAuthenticateUser(const std::string& password) {
    if (!_p.caches.storeSecret(password))
        platform::log("halvaneGameProvider: the sign-in could not be kept for the next start");
    _p.caches._cache._sessionCache.emplace();
    _p.caches._cache._loginMode.emplace("w");
    _p.caches._saveCache();
    _p.overlay._stopActivity();
}

void ProviderSignIn::logUserIn() {
    if (_requestedSection.empty()) return;
    if (_p.windows.halvaneLoginDialog) _p.windows.halvaneLoginDialog->hide();
    if (_p.windows.halvaneWelcomeDialog) _p.windows.halvaneWelcomeDialog->hide();
    // A restored sign-in may succeed while the user is registering: no field is left behind.
    if (_p.windows.halvaneRegisterDialog) _p.windows.halvaneRegisterDialog->hide();
    _p.show(_requestedSection);
    _p.overlay._stopActivity();
}

void ProviderSignIn::facebookCallback() {
    if (_requestedSection.empty()) return;
    if (_p.windows.halvaneWelcomeDialog) _p.windows.halvaneWelcomeDialog->hide();
    if (_p.windows.halvaneLoginDialog) _p.windows.halvaneLoginDialog->hide();
    if (_p.windows.halvaneRegisterDialog) _p.windows.halvaneRegisterDialog->hide();
    _p.show(_requestedSection);
    _p.overlay._stopActivity();
}

void ProviderSignIn::showError(const std::string& message) {
    if (_rt.ui) _rt.ui->showAlert("Halvane Cloud", message, {"OK"}, {});
    _p.overlay._stopActivity();
}

void ProviderSignIn::facebookLogin() {
    if (_facebookAppId && _facebookToken && _facebookId) {
        // What the next start needs is kept once the back end accepts this login.
        (void)_login(
            {.type = "facebook", .facebookId = *_facebookId, .accessToken = *_facebookToken},
            {.kind = Attempt::Kind::facebook,
             .secret = *_facebookToken,
             .facebookId = *_facebookId});
        return;
    }
    if (!_facebookAppId) return;
    if (!_facebook) {
        platform::log("halvaneGameProvider: no Facebook bridge in this run");
        return;
    }
    const auto alive = _liveness.watch();
    _facebook->login(*_facebookAppId,
                     [this, alive](const platform::FacebookEvent& e) {
                         if (alive) _facebookListener(e);
                     },
                     {"publish_stream", "email"});
}

void ProviderSignIn::_facebookListener(const platform::FacebookEvent& event) {
    if (event.kind == "session") {
        // A failed or cancelled login changes nothing; the welcome dialog stays up.
        if (event.phase != "login") return;
        if (_facebook) _facebook->request("me");
        _facebookToken = event.token;
        return;
    }
    // Only the answer to "me" signs in: a feed post's answer carries an id too.
    if (event.kind != "request" || event.path != "me" || event.isError) return;
    const auto me = platform::decodeJson(event.response);
    if (!me || !me->is_object()) return;
    const auto id = me->find("id");
    if (id == me->end() || !id->is_string() || id->get<std::string>().empty()) return;
    _facebookId = id->get<std::string>();
    // Read back first, so that a stored sign-in still works if the back end refuses this one.
    _p.caches._reloadCache();
    platform::Json& user = _p.caches._cache._userCache;
    if (!user.is_object()) user = platform::Json::object();
    const auto username = me->find("username");
    if (username != me->end() && username->is_string()) {
        user["username"] = *username;
    } else {
        user.erase("username");
    }
    _p.caches._changed(&dashboard::CacheRecord::_userCache);
    _p.caches._saveCache();
    facebookLogin();
}

void ProviderSignIn::_restoreSession() {
    // One at a time: a second show while the first restore is on its way adds none.
    if (_restoring) return;
    // 1. (An earlier version's secret moves to the credential storage here.)
    const auto record = _p.caches._loadCloudDataFromFile();
    // 2.
    if (!record || !record->_loginMode) return;
    const auto secret = _p.caches.storedSecret();
    if (!secret) return;
    if (*record->_loginMode == "f") {
        if (!record->_sessionCache || record->_sessionCache->empty()) return;
        _p.overlay._startActivity();
        _restoring = _login(
            {.type = "facebook", .facebookId = *record->_sessionCache, .accessToken = *secret},
            {.kind = Attempt::Kind::restore, .secret = *secret});
    } else if (*record->_loginMode == "w") {
        const platform::Json& user = record->_userCache;
        const auto email = user.is_object() ? user.find("email") : user.end();
        if (email == user.end() || !email->is_string() || email->get<std::string>().empty()) return;
        _p.overlay._startActivity();
        _restoring =
            _login({.type = "user", .email = email->get<std::string>(), .password = *secret},
                   {.kind = Attempt::Kind::restore, .secret = *secret});
    } else {
        return;
    }
    if (!_restoring) _p.overlay._stopActivity();
}

} // namespace provider
