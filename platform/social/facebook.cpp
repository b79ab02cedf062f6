#include "platform/social/facebook.h"

#include "platform/base/event_loop.h"
#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/base/storage/credentials.h"

#include <algorithm>

namespace platform {

bool isFacebookId(std::string_view id) {
    return !id.empty() && id.size() <= 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace detail {

// Form encoding, byte by byte: "a b&c" becomes "a+b%26c", and a UTF-8 character gives one %XX
// group for each of its bytes. The unsigned loop variable keeps c >> 4 within 0 to 15 for bytes
// above 127.
void appendEscaped(std::string& out, const std::string& text) {
    static const char* HEX = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
}

// The Graph host answers refusals with an "error" object.
bool isGraphError(const std::optional<Json>& answer) {
    // No answer, or one that is not a JSON object, counts as a refusal too, so a false result
    // means that *answer can be read by field name.
    return !answer || !answer->is_object() || answer->contains("error");
}

// A missing field and one that is not a string both come back empty, which is what callers test
// for.
std::string textField(const Json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An access token as the Graph host issues them: a few hundred printable characters. A longer
// one, or one that would break the header it travels in, is no token; and the credential store
// keeps nothing of that size.
constexpr std::size_t MAX_TOKEN_BYTES = 4096;

bool plausibleToken(const std::string& token) {
    if (token.empty() || token.size() > MAX_TOKEN_BYTES) return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// The device login's timing, held to bounds: a host's interval of 1e300 or 0.0001 seconds
// must neither overflow the conversion nor make the bridge poll in a tight loop, and no
// lifetime keeps a login polling for ever.
constexpr std::int64_t DEFAULT_POLL_MS = 5000;
constexpr std::int64_t MIN_POLL_MS = 1000;
constexpr std::int64_t MAX_POLL_MS = 60000;
// Added to the poll interval each time the host answers "slow_down".
constexpr std::int64_t SLOW_DOWN_MS = 5000;
constexpr std::int64_t MIN_LIFETIME_MS = 10000;
constexpr std::int64_t MAX_LIFETIME_MS = 1800000;

// A number of seconds from the answer, in milliseconds within [low, high]; fallback when it
// is absent, not a number or not above zero.
std::int64_t secondsField(const Json& answer, const char* name, std::int64_t fallback,
                          std::int64_t low, std::int64_t high) {
    auto it = answer.find(name);
    if (it == answer.end() || !it->is_number()) return fallback;
    const double seconds = it->get<double>();
    // Written as a negation so that NaN, for which every comparison is false, also takes the
    // fallback.
    if (!(seconds > 0)) return fallback;
    // Clamped while still a real number: the conversion then always fits.
    return static_cast<std::int64_t>(std::clamp(seconds * 1000.0, double(low), double(high)));
}

HttpRequest graphRequest(std::string url, std::string method, HttpHeaders headers,
                         std::optional<std::string> body = std::nullopt) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

HttpRequest formPost(std::string url, const GraphParams& params) {
    return graphRequest(std::move(url), "POST",
                        {{"Content-Type", "application/x-www-form-urlencoded"}},
                        graphFormEncode(params));
}

} // namespace detail

// For example {a: "1 2"} and {b: "x&y"} give "a=1+2&b=x%26y". No parameters give an empty string,
// which _request uses to leave the "?" off an address.
std::string graphFormEncode(const GraphParams& params) {
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        detail::appendEscaped(out, name);
        out += '=';
        detail::appendEscaped(out, value);
    }
    return out;
}

// One login attempt, from _login until _endLogin ends it or the same caller's next login replaces
// it.
struct GraphFacebookBridge::Flow {
    // Callbacks carry a copy of this number; once the flow is gone or replaced the copy no longer
    // matches and they do nothing.
    std::uint64_t generation = 0;
    // The callers whose login waits for this flow's session event, in the order they asked.
    std::vector<CallerId> waiting;
    std::string code;
    std::int64_t intervalMs = detail::DEFAULT_POLL_MS;
    std::int64_t deadlineMs = 0; // on the app clock: no poll after it
    // Meaningful only while prompting is true.
    std::uint64_t promptId = 0;
    bool prompting = false;
    // 0 when no poll is scheduled.
    EventLoop::Id timer = 0;
};

// The kept token is not verified here: requests send it at once, and only a login checks it with
// the host.
GraphFacebookBridge::GraphFacebookBridge(EventLoop& loop, HttpClient& http,
                                         GraphBridgeOptions options)
    : _loop(loop), _http(http), _options(std::move(options)) {
    if (_options.credentials)
        if (auto token = _options.credentials->get(_options.tokenName)) _token = *token;
}

// The pending timer is cancelled here; HTTP answers and posted events that arrive later find their
// liveness watch false and return.
GraphFacebookBridge::~GraphFacebookBridge() {
    if (_flow && _flow->timer) _loop.cancelTimer(_flow->timer);
}

// Must hold before a callback touches _flow, since it also proves that the pointer is not null.
bool GraphFacebookBridge::_current(std::uint64_t generation) const {
    return _flow && _flow->generation == generation;
}

// A separate user of the shared bridge, told apart by its id. It does not own the bridge and may
// outlive it: each call tests _alive before using the pointer, so later calls do nothing.
class GraphFacebookBridge::Caller final : public FacebookBridge {
public:
    Caller(GraphFacebookBridge& bridge, CallerId id)
        : _bridge(&bridge), _alive(bridge._liveness.watch()), _id(id) {}
    ~Caller() override {
        if (_alive) _bridge->_forget(_id);
    }
    void login(const std::string& appId, FacebookListener listener,
               std::vector<std::string> permissions) override {
        if (_alive) _bridge->_login(_id, appId, std::move(listener), std::move(permissions));
    }
    void request(const std::string& path, const std::string& method, GraphParams params) override {
        if (_alive) _bridge->_request(_id, path, method, std::move(params));
    }
    void showDialog(const std::string& action, GraphParams) override {
        if (_alive) _bridge->_showDialog(_id, action);
    }

private:
    GraphFacebookBridge* _bridge;
    Liveness::Watch _alive;
    CallerId _id;
};

// Callers made here share the bridge's token and login but have their own listeners; id 0 stands
// for calls made on the bridge itself.
std::unique_ptr<FacebookBridge> GraphFacebookBridge::newCaller() {
    return std::make_unique<Caller>(*this, _nextCaller++);
}

// A login under way goes on even when its last waiting caller leaves, and a token it brings is
// still kept.
void GraphFacebookBridge::_forget(CallerId caller) {
    _listeners.erase(caller);
    if (_flow) std::erase(_flow->waiting, caller);
}

// A caller that has never logged in, or has been forgotten, has no listener, and its event is
// dropped.
void GraphFacebookBridge::_emit(CallerId caller, const FacebookEvent& event) {
    auto it = _listeners.find(caller);
    if (it == _listeners.end() || !it->second) return;
    // A copy: the listener may log in again, which replaces it.
    FacebookListener listener = it->second;
    listener(event);
}

void GraphFacebookBridge::login(const std::string& appId, FacebookListener listener,
                                std::vector<std::string> permissions) {
    _login(0, appId, std::move(listener), std::move(permissions));
}

// Starts, joins or replaces a login. Say caller 1 is logging in and caller 2 asks: the waiting
// list becomes 1, 2, and the app id and permissions of 2 are not used. If 1 then asks again, a new
// flow starts with its arguments and takes over the list, so 2 still gets an answer.
void GraphFacebookBridge::_login(CallerId caller, const std::string& appId,
                                 FacebookListener listener, std::vector<std::string> permissions) {
    // Set before any branch, so a caller that joins a running login is also reached by its event.
    _listeners[caller] = std::move(listener);
    std::vector<CallerId> waiting;
    if (_flow) {
        waiting = _flow->waiting;
        // Another caller's login under way serves this one too.
        if (std::find(waiting.begin(), waiting.end(), caller) == waiting.end()) {
            _flow->waiting.push_back(caller);
            return;
        }
        // The same caller again replaces it: its prompt goes and its answers are dropped.
        if (_flow->timer) _loop.cancelTimer(_flow->timer);
        if (_flow->prompting && _options.prompt.close) _options.prompt.close(_flow->promptId);
        _flow.reset();
    } else {
        waiting.push_back(caller);
    }
    _flow = std::make_unique<Flow>();
    _flow->waiting = std::move(waiting);
    // A fresh number makes answers still on their way to the replaced flow fail the _current test.
    const std::uint64_t generation = _flow->generation = ++_generation;
    std::string scope;
    for (const auto& p : permissions)
        scope += (scope.empty() ? "" : ",") + p;

    // With no token there is nothing to check, so the device login starts straight away.
    if (_token.empty()) {
        _startDeviceLogin(generation, appId, scope);
        return;
    }
    // A kept session is used again when the host still takes its token.
    auto alive = _liveness.watch();
    _http.request(detail::graphRequest(_options.graphURL + "/me", "GET",
                                       {{"Authorization", "Bearer " + _token}}),
                  [this, alive, generation, appId, scope](const HttpResponse& r) {
                      if (!alive || !_current(generation)) return;
                      // A failed request says nothing about the token, so it is kept for the next
                      // try. Only an answer that isGraphError rejects discards it and moves on to
                      // the device login, within the same flow.
                      if (r.isError) {
                          _endLogin(generation, "loginFailed");
                          return;
                      }
                      if (!detail::isGraphError(decodeJson(r.text))) {
                          _endLogin(generation, "login", _token);
                          return;
                      }
                      // Forgotten in memory and in the store, or the next start would load the
                      // refused token again.
                      _token.clear();
                      if (_options.credentials)
                          (void)_options.credentials->remove(_options.tokenName);
                      _startDeviceLogin(generation, appId, scope);
                  });
}

// Asks the host for a pair of codes: "code" identifies this login when polling, "user_code" is
// what the person types in. The login fails if either is missing.
void GraphFacebookBridge::_startDeviceLogin(std::uint64_t generation, const std::string& appId,
                                            const std::string& scope) {
    auto alive = _liveness.watch();
    _http.request(detail::formPost(_options.graphURL + "/device/login",
                                   {{"client_id", appId}, {"scope", scope}}),
                  [this, alive, generation](const HttpResponse& r) {
                      if (!alive || !_current(generation)) return;
                      auto answer = decodeJson(r.text);
                      if (r.isError || detail::isGraphError(answer)) {
                          _endLogin(generation, "loginFailed");
                          return;
                      }
                      _flow->code = detail::textField(*answer, "code");
                      const std::string userCode = detail::textField(*answer, "user_code");
                      const std::string address = detail::textField(*answer, "verification_uri");
                      _flow->intervalMs =
                          detail::secondsField(*answer, "interval", detail::DEFAULT_POLL_MS,
                                               detail::MIN_POLL_MS, detail::MAX_POLL_MS);
                      // With expires_in of 900 the deadline is 900000 ms from now; without the
                      // field it is 30 minutes from now.
                      _flow->deadlineMs =
                          _loop.now() +
                          detail::secondsField(*answer, "expires_in", detail::MAX_LIFETIME_MS,
                                               detail::MIN_LIFETIME_MS, detail::MAX_LIFETIME_MS);
                      if (_flow->code.empty() || userCode.empty()) {
                          _endLogin(generation, "loginFailed");
                          return;
                      }
                      if (_options.prompt.show) {
                          _flow->prompting = true;
                          _flow->promptId = _options.prompt.show(
                              "Facebook", "Visit " + address + " and enter the code " + userCode,
                              [this, alive, generation] {
                                  if (!alive || !_current(generation)) return;
                                  // The prompt has already gone when its cancel callback runs, so
                                  // it is marked closed first and _endLogin does not close it
                                  // again.
                                  _flow->prompting = false;
                                  _endLogin(generation, "loginCancelled");
                              });
                      }
                      // Polling starts with or without a prompt, as the approval happens on the
                      // host and shows up only in the poll's answer.
                      _schedulePoll(generation);
                  });
}

// Needs a current flow. With an interval of 5000 ms and 3000 ms left, the poll comes after 3000
// ms; if that is still pending, the next call finds no time left and ends the login.
void GraphFacebookBridge::_schedulePoll(std::uint64_t generation) {
    // The last poll comes at the end of the code's lifetime; after it the login has failed.
    const std::int64_t left = _flow->deadlineMs - _loop.now();
    if (left <= 0) {
        log("Facebook: the device login expired before it was approved");
        _endLogin(generation, "loginFailed");
        return;
    }
    auto alive = _liveness.watch();
    _flow->timer = _loop.addTimer(std::min(_flow->intervalMs, left), [this, alive, generation] {
        if (!alive || !_current(generation)) return;
        // This timer has fired, so its id is cleared and nothing later tries to cancel it.
        _flow->timer = 0;
        _poll(generation);
    });
}

void GraphFacebookBridge::_poll(std::uint64_t generation) {
    auto alive = _liveness.watch();
    _http.request(
        detail::formPost(_options.graphURL + "/device/login_status", {{"code", _flow->code}}),
        [this, alive, generation](const HttpResponse& r) {
            if (!alive || !_current(generation)) return;
            auto answer = decodeJson(r.text);
            if (r.isError || !answer || !answer->is_object()) {
                _endLogin(generation, "loginFailed");
                return;
            }
            const std::string status = detail::textField(*answer, "status");
            const std::string token = detail::textField(*answer, "access_token");
            if (!token.empty() && !answer->contains("error")) {
                if (!detail::plausibleToken(token)) {
                    log("Facebook: the host's access token is no token (" +
                        std::to_string(token.size()) + " bytes); the login failed");
                    _endLogin(generation, "loginFailed");
                    return;
                }
                _endLogin(generation, "login", token);
            } else if (status == "pending") {
                _schedulePoll(generation);
            } else if (status == "slow_down") {
                _flow->intervalMs =
                    std::min(_flow->intervalMs + detail::SLOW_DOWN_MS, detail::MAX_POLL_MS);
                _schedulePoll(generation);
            } else {
                _endLogin(generation, "loginFailed");
            }
        });
}

// The one way a login finishes, good or bad. The timer, prompt and flow are cleared and the token
// stored before any listener runs, because a listener may log in again at once and must then start
// a new flow instead of joining the finished one.
void GraphFacebookBridge::_endLogin(std::uint64_t generation, const std::string& phase,
                                    std::string token) {
    if (!_current(generation)) return;
    if (_flow->timer) _loop.cancelTimer(_flow->timer);
    if (_flow->prompting && _options.prompt.close) _options.prompt.close(_flow->promptId);
    const std::vector<CallerId> waiting = std::move(_flow->waiting);
    _flow.reset();
    FacebookEvent event{.kind = "session", .phase = phase};
    if (phase == "login") {
        // A session reused after the /me check passes the same token, so it is not written again.
        // A failed write only costs the next start its session; this run goes on with the token in
        // memory.
        if (token != _token && _options.credentials &&
            !_options.credentials->put(_options.tokenName, token))
            log("Facebook: the session could not be kept for the next start");
        _token = token;
        event.token = std::move(token);
    }
    auto alive = _liveness.watch();
    for (CallerId caller : waiting) {
        // Tested before each caller, since the listener just run may have destroyed the bridge.
        if (!alive) return;
        _emit(caller, event);
    }
}

void GraphFacebookBridge::request(const std::string& path, const std::string& method,
                                  GraphParams params) {
    _request(0, path, method, std::move(params));
}

// For GET and DELETE the parameters go into the address, for other methods into a form body: path
// "me" with fields = "id,name" becomes "/me?fields=id%2Cname". The path is appended as given,
// without escaping.
void GraphFacebookBridge::_request(CallerId caller, const std::string& path,
                                   const std::string& method, GraphParams params) {
    HttpRequest req = detail::graphRequest(_options.graphURL + "/" + path, method, {});
    // The token travels in a header, so no address that a log may show carries it.
    if (!_token.empty()) req.headers.push_back({"Authorization", "Bearer " + _token});
    const std::string form = graphFormEncode(params);
    if (method == "GET" || method == "DELETE") {
        if (!form.empty()) req.url += "?" + form;
    } else {
        req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        req.body = form;
    }
    auto alive = _liveness.watch();
    // The event repeats path and method so that the listener can tell which request it answers.
    // The listener is looked up when the answer arrives, so a login made meanwhile directs it to
    // the new one.
    _http.request(std::move(req), [this, alive, caller, path, method](const HttpResponse& r) {
        if (!alive) return;
        FacebookEvent event{.kind = "request", .path = path, .method = method};
        event.isError = r.isError || detail::isGraphError(decodeJson(r.text));
        event.response = r.text;
        _emit(caller, event);
    });
}

void GraphFacebookBridge::showDialog(const std::string& action, GraphParams) {
    _showDialog(0, action);
}

void GraphFacebookBridge::_showDialog(CallerId caller, const std::string& action) {
    // This platform has no Facebook dialogs: the caller learns so as a failed dialog.
    auto alive = _liveness.watch();
    // Posted instead of emitted directly, so the listener runs after showDialog has returned, as
    // it does for answers from the host.
    _loop.post([this, alive, caller, action] {
        if (!alive) return;
        _emit(caller,
              {.kind = "dialog", .isError = true, .response = "no dialog \"" + action + "\" here"});
    });
}

} // namespace platform
