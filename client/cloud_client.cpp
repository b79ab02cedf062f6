/*
 * Turns account calls into HTTPS requests and their answers into events for a listener. An
 * operation builds form parameters, usually starting from the stored auth token, and one shared
 * routine adds the host, the authorization header and the debug log before handing the request to
 * the HTTP client. The completion later builds a cloudEvent and delivers it to the slot of its
 * group. Login has its own completion because its answer also changes the token and the login
 * state. Keys should be set through init before the first request, since each request is signed
 * with them as they stand when it is sent.
 */
#include "client/cloud_client.h"

#include "client/encoders.h"
#include "client/login_answer.h"
#include "client/masking.h"
#include "client/params.h"

#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/base/log.h"

#include <algorithm>

namespace client {
namespace detail {
namespace {

// The texts of one HTTP method: the first goes into the request itself, the others only into the
// debug log.
struct Frame {
    const char* method;
    const char* banner;
    const char* urlLabel;
    const char* pathLabel;
    const char* paramsLabel;
    const char* requestLabel;
};

// Indexed by cloudClient::Method.
constexpr Frame FRAMES[] = {
    {"POST", "-- POST Call ---",
     "Post URL: ", "Post Path: ", "Post Parameters: ", "Post Request: "},
    {"GET", "-- GET Call ---", "Get URL: ", "Get Path: ", "Get Parameters: ", "Get Request: "},
    {"PUT", "-- PUT Call ---", "Put URL: ", "Put Path: ", "Put Parameters: ", "Put Request: "},
    {"DELETE", "-- DELETE Call ---",
     "Delete URL: ", "Delete Path: ", "Delete Parameters: ", "Delete Request: "},
};

constexpr const char* RULE = "----------------";

} // namespace
} // namespace detail

// The names are string literals, so the returned pointer stays valid for the whole run.
const char* eventName(EventGroup group) {
    switch (group) {
    case EventGroup::authentication:
        return "authentication";
    case EventGroup::leaderboards:
        return "leaderboards";
    case EventGroup::achievements:
        return "achievements";
    case EventGroup::analytics:
        return "analytics";
    case EventGroup::chat:
        return "chat";
    case EventGroup::friends:
        return "friends";
    case EventGroup::news:
        return "news";
    case EventGroup::multiplayer:
        return "multiplayer";
    }
    // Reached only by a value outside the enumerators, for instance from a cast.
    return "";
}

// The host comes without a scheme or trailing slash, because _request adds both. The HTTP client
// is held by reference and must outlive this object; the loop may be null.
cloudClient::cloudClient(platform::HttpClient& http, std::string host, platform::EventLoop* loop)
    : HC_URL(std::move(host)), _http(http), _loop(loop) {}

cloudClient::~cloudClient() = default;

// Keys of an earlier call stay in the list of known tokens, so text that still carries them is
// matched for masking after the keys change.
void cloudClient::init(std::string accessKey, std::string secretKey, CloudListener listener) {
    HC_ACCESS_KEY = std::move(accessKey);
    HC_SECRET_KEY = std::move(secretKey);
    _rememberToken(HC_ACCESS_KEY);
    _rememberToken(HC_SECRET_KEY);
    _setListener(EventGroup::authentication, std::move(listener),
                 "You must provide a listener to the cloud.init call.");
}

// ---- accounts -------------------------------------------------------------------------------

bool cloudClient::login(const std::optional<LoginRecord>& record) {
    // Kept as a pointer in the completion, so it must be a literal that outlives this call.
    const char* type = "loggedIn";
    if (!record || !record->type) {
        _log("You have to provide a type parameter. Type can be user, facebook or session.");
        return false;
    }
    const std::string& kind = *record->type;
    if (kind != "user" && kind != "facebook" && kind != "session") {
        _log("The valid values of the type parameter are user, facebook or session.");
        return false;
    }
    // A session takes over a token the caller already holds: no request is sent and no event
    // follows. Without a token in the record the present one stays.
    if (kind == "session") {
        if (record->authToken) {
            authToken = *record->authToken;
            _rememberToken(authToken);
        }
        return true;
    }

    // From here the kind is either user or facebook, which is why the second branch needs no test.
    detail::Params params;
    std::string path;
    if (kind == "user") {
        if (!record->email || !record->password) {
            _log("You need to provide the email and password fields in the params table.");
            return false;
        }
        params.add("login", *record->email).add("password", *record->password);
        path = "user_sessions/user_login.json";
    } else {
        if (!record->facebookId || !record->accessToken) {
            _log("You need to provide the user facebook id (facebookId) and facebook access token "
                 "(accessToken) fields in the params table.");
            return false;
        }
        params.add("facebook_id", *record->facebookId).add("access_token", *record->accessToken);
        // Must come before postRequest, which logs the parameters at once when debugging is on.
        _rememberToken(record->accessToken);
        type = "facebookLoggedIn";
        path = "facebook_login.json";
    }
    // The debug switch is read at sending, so flipping it while the answer is under way does not
    // change what this login logs.
    const bool debug = debugEnabled;
    postRequest(path, params.take(), [this, type, debug](const platform::HttpResponse& r) {
        _loginCompletion(r, type, debug);
    });
    return true;
}

// A login succeeds only when the answer has no transport error and also carries a token. An answer
// that arrives without one sets the event's error and leaves authToken and isLoggedIn as they
// were.
void cloudClient::_loginCompletion(const platform::HttpResponse& r, const char* type, bool debug) {
    // Decoded before the error test because the failure branches take their error text from it
    // too.
    const LoginAnswer answer = decodeLoginAnswer(r.text);
    cloudEvent event{.name = "authentication", .type = type};
    if (r.isError) {
        if (debug) {
            _log("Network Error");
            _logMasked("Error: ", r.text);
        }
        event.error = answer.errorText;
    } else {
        // Known before the answer is logged, so the new token is masked wherever it stands.
        _rememberToken(answer.authToken);
        if (debug) _logMasked("login response: ", r.text);
        if (answer.authToken) {
            // The token is stored before the event is delivered, so a listener can start
            // authenticated calls from inside its own body.
            authToken = *answer.authToken;
            isLoggedIn = true;
            if (debug) {
                _log("User Logged In!");
                _log("Auth Token: " + std::string(detail::MASK));
            }
            event.response = r.text;
        } else {
            if (debug) _logMasked("Login Error: ", r.text);
            event.error = answer.errorText;
        }
    }
    _deliver(EventGroup::authentication, std::move(event));
}

void cloudClient::getProfile() {
    getRequest("my_profile.json", _authParams().take(),
               _standardCompletion(EventGroup::authentication, "getProfile", "User Profile: "));
}

void cloudClient::getProfile(const std::string& userId) {
    // The id becomes part of the path, where a raw slash would add a level, so it passes through
    // pathSegment first.
    getRequest("users/" + detail::pathSegment(userId) + ".json", _authParams().take(),
               _standardCompletion(EventGroup::authentication, "getUserProfile", "User Profile: "));
}

void cloudClient::updateProfile(const ProfileRecord& p) {
    detail::Params params = _authParams();
    params.add("username", p.displayName)
        .add("first_name", p.firstName)
        .add("last_name", p.lastName)
        .add("password", p.password)
        .add("profile_picture", p.profilePicture)
        .add("facebook_id", p.facebookId)
        .add("facebook_enabled", p.facebookEnabled)
        .add("facebook_access_token", p.facebookAccessToken)
        .add("twitter_enabled", p.twitterEnabled)
        .add("twitter_enabled_token", p.twitterEnabledToken);
    // Both tokens are remembered before the request is logged; for a PUT they appear in the
    // parameter line and again in the URL line. The password is not remembered, as passwords are
    // masked by their place.
    _rememberToken(p.facebookAccessToken);
    _rememberToken(p.twitterEnabledToken);
    putRequest(
        "my_profile.json", params.take(),
        _standardCompletion(EventGroup::authentication, "updateProfile", "My Profile Updated: "));
}

void cloudClient::registerDevice(const std::string& deviceId) {
    const std::string& model = platform::device().model;
    // Only these three exact names count as iOS; any other model string is registered as Android.
    const bool apple = model == "iPhone" || model == "iPad" || model == "iPod";
    if (debugEnabled) _log("Current Device is: " + model);
    detail::Params params = _authParams();
    params.add("device_id", deviceId).add("platform", apple ? "iOS" : "Android");
    postRequest(
        "devices.json", params.take(),
        _standardCompletion(EventGroup::authentication, "registerDevice", "Device Registered: "));
}

void cloudClient::registerUser(const RegistrationRecord& r) {
    detail::Params params = _authParams();
    params.add("username", r.displayName)
        .add("first_name", r.firstName)
        .add("last_name", r.lastName)
        .add("email", r.email)
        .add("password", r.password);
    postRequest(
        "users.json", params.take(),
        _standardCompletion(EventGroup::authentication, "registerUser", "User Registered: "));
}

void cloudClient::recoverPassword(const std::string& email) {
    // Starts from empty parameters instead of _authParams, since someone who forgot the password
    // has no session to prove.
    postRequest("users/forgot.json", detail::Params().add("email", email).take(),
                _standardCompletion(EventGroup::authentication, "recoverPassword",
                                    "Password Recovery Initiated: "));
}

void cloudClient::getInfo() {
    // The last text replaces the default network error line in the log only; the event still
    // carries the answer's own text.
    getRequest("info.json", _authParams().take(),
               _standardCompletion(EventGroup::authentication, "getInfo",
                                   "getInfo Results: ", "getInfo Network Error"));
}

// ---- request frame --------------------------------------------------------------------------

void cloudClient::postRequest(const std::string& path, const std::string& params,
                              platform::HttpCompletion done) {
    _request(Method::post, path, params, std::move(done));
}
void cloudClient::getRequest(const std::string& path, const std::string& params,
                             platform::HttpCompletion done) {
    _request(Method::get, path, params, std::move(done));
}
void cloudClient::putRequest(const std::string& path, const std::string& params,
                             platform::HttpCompletion done) {
    _request(Method::put, path, params, std::move(done));
}
void cloudClient::deleteRequest(const std::string& path, const std::string& params,
                                platform::HttpCompletion done) {
    _request(Method::del, path, params, std::move(done));
}

void cloudClient::_request(Method method, const std::string& path, const std::string& params,
                           platform::HttpCompletion done) {
    // The enumerator is the row number: post 0, get 1, put 2, del 3. Adding or reordering a method
    // means changing FRAMES in the same way, or requests go out with the wrong verb.
    const detail::Frame& frame = detail::FRAMES[static_cast<int>(method)];
    platform::HttpRequest request;
    request.url.reserve(HC_URL.size() + path.size() + params.size() + 10);
    request.url += "https://";
    request.url += HC_URL;
    request.url += '/';
    request.url += path;
    if (method != Method::post) {
        request.url += '?';
        request.url += params;
    }
    if (debugEnabled) {
        _log(std::string("\n") + detail::RULE);
        _log(frame.banner);
        _logMasked(frame.urlLabel, "https://" + HC_URL);
        _logMasked(frame.pathLabel, path);
        _logMasked(frame.paramsLabel, params);
        _log(detail::RULE);
        _logMasked(std::string("\n") + frame.requestLabel, request.url);
    }
    request.method = frame.method;
    request.headers.emplace_back("Authorization", basicAuthHeader(HC_ACCESS_KEY, HC_SECRET_KEY));
    if (method == Method::post || method == Method::put) {
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    if (method == Method::post) request.body = params;
    // The request is moved away here, so everything must be set on it before this line.
    _http.request(std::move(request), _guarded(std::move(done)));
}

// The HTTP client can finish a request after this object is gone, and the completions hold a bare
// this pointer. The watch is tested first, so a late answer is dropped without touching the
// object.
platform::HttpCompletion cloudClient::_guarded(platform::HttpCompletion done) const {
    return [alive = _liveness.watch(),
            done = std::move(done)](const platform::HttpResponse& response) {
        if (alive) done(response);
    };
}

// Type, label and error text are captured as pointers, not copied, so callers must pass literals
// or other text that lives until the answer comes. The event gets either an error or a response,
// and both hold the answer's text unchanged.
platform::HttpCompletion cloudClient::_standardCompletion(EventGroup group, const char* type,
                                                          const char* label,
                                                          const char* networkErrorText) {
    const bool debug = debugEnabled;
    return [this, group, type, label, networkErrorText, debug](const platform::HttpResponse& r) {
        cloudEvent event{.name = eventName(group), .type = type};
        if (r.isError) {
            if (debug) {
                _log(networkErrorText);
                _logMasked("Error: ", r.text);
            }
            event.error = r.text;
        } else {
            if (debug) _logMasked(label, r.text);
            event.response = r.text;
        }
        _deliver(group, std::move(event));
    };
}

// ---- listeners and log ----------------------------------------------------------------------

CloudListener& cloudClient::_slot(EventGroup group) {
    switch (group) {
    case EventGroup::authentication:
        return _authListener;
    case EventGroup::leaderboards:
        return _leaderboardsListener;
    case EventGroup::achievements:
        return _achievementsListener;
    case EventGroup::analytics:
        return _analyticsListener;
    case EventGroup::chat:
        return _chatRoomListener;
    case EventGroup::friends:
        return _friendsListener;
    case EventGroup::news:
        return _newsListener;
    case EventGroup::multiplayer:
        return _multiplayerListener;
    }
    return _authListener;
}

// An empty listener is refused with the message and the previous one stays, so a listener cannot
// be removed this way.
void cloudClient::_setListener(EventGroup group, CloudListener listener, const char* message) {
    if (!listener) {
        _log(message);
        return;
    }
    _slot(group) = std::move(listener);
}

void cloudClient::_deliver(EventGroup group, cloudEvent event) {
    // A copy, because the listener may replace itself while it runs.
    CloudListener listener = _slot(group);
    // With no listener set for the group, the event is dropped silently.
    if (listener) listener(event);
}

// Posting to the loop lets the caller return before its listener runs, as with a real answer.
// Without a loop the listener runs inside the call.
void cloudClient::_refuse(EventGroup group, const char* type, std::string error) {
    // Logged before the next line moves the text into the event.
    _log(error);
    cloudEvent event{.name = eventName(group), .type = type, .error = std::move(error)};
    if (!_loop) {
        _deliver(group, std::move(event));
        return;
    }
    // The watch is needed here as well, because the posted task may run after this object is
    // destroyed.
    _loop->post([this, alive = _liveness.watch(), group, event = std::move(event)] {
        if (alive) _deliver(group, event);
    });
}

// Writes the text as given, without masking, so anything that may hold a token or key belongs in
// _logMasked.
void cloudClient::_log(std::string_view text) const {
    std::string line;
    line.reserve(debugTextPrefix.size() + text.size());
    line += debugTextPrefix;
    line += text;
    platform::log(line);
}

void cloudClient::_logMasked(std::string_view label, std::string_view text) const {
    // Works on a copy, extended with the current keys and token: those fields are public and can
    // be assigned without passing through _rememberToken.
    std::vector<std::string> tokens = _knownTokens;
    tokens.push_back(HC_ACCESS_KEY);
    tokens.push_back(HC_SECRET_KEY);
    // The credential of the Authorization header, should an answer echo it without its name.
    tokens.push_back(basicAuthHeader(HC_ACCESS_KEY, HC_SECRET_KEY).substr(6));
    tokens.push_back(authToken);
    // Requests carry the token form encoded, so that spelling has to be matched too.
    tokens.push_back(formEncode(authToken));
    std::string line(label);
    // Masked whole before it is cut, so no part of a secret is left at the cut.
    line += platform::logExcerpt(detail::maskForLog(text, tokens));
    _log(line);
}

// Stores the plain and the encoded spelling. When encoding changes nothing, the second pass finds
// the first entry and adds no duplicate. Entries are not removed when a token is replaced, since a
// late answer may still echo the old one.
void cloudClient::_rememberToken(const std::optional<std::string>& token) {
    if (!token || token->empty()) return;
    for (const std::string& form : {*token, formEncode(*token)}) {
        if (std::find(_knownTokens.begin(), _knownTokens.end(), form) == _knownTokens.end()) {
            _knownTokens.push_back(form);
        }
    }
}

// Reads authToken at the moment of the call, so parameters built before a login answer arrives
// keep the earlier token.
detail::Params cloudClient::_authParams() const {
    detail::Params params;
    params.add("auth_token", authToken);
    return params;
}

} // namespace client
