// The Facebook bridge: login with an application id, a listener and permissions; Graph
// requests with a path, a method and parameters; results as events of the kinds "session",
// "request" and "dialog", always delivered later on the event loop. GraphFacebookBridge speaks
// the Graph API over HTTPS to a Graph host with the device login flow: it shows the user code
// and the address in a prompt, polls at the interval the host gives (held to 1-60 s) until the
// code's lifetime ends (held to 10 s-30 min), and keeps the session's token in the credential
// storage so a later login needs no prompt while the token is good. Several users share one
// bridge side by side (the app and the provider): each is a caller of its own, and each
// login's events and each request's answer reach the caller that asked.
//
//   bridge.login(appId, [](const platform::FacebookEvent& e) { ... }, {"publish_stream", "email"});
//   bridge.request("me/feed", "POST", {{"message", text}});
//   auto provider = bridge.newCaller();   // the provider's own view of the same session
#pragma once

#include "platform/base/liveness.h"
#include "platform/base/net/http.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class EventLoop;
class CredentialStore;

// A Facebook user id as the Graph host gives it: 1 to 32 decimal digits.
bool isFacebookId(std::string_view id);

struct FacebookEvent {
    std::string kind{};  // "session", "request" or "dialog"
    std::string phase{}; // session: "login", "loginFailed" or "loginCancelled"
    std::string token{}; // session "login": the session's access token
    bool isError = false;
    std::string response{}; // request: the answer's text (or the failure); dialog: the result
    std::string path{};     // request: the Graph path it answers ("me", "me/feed")
    std::string method{};   // request: "GET", "POST" or "DELETE"
};
using FacebookListener = std::function<void(const FacebookEvent&)>;
using GraphParams = std::vector<std::pair<std::string, std::string>>;

class FacebookBridge {
public:
    virtual ~FacebookBridge() = default;
    // Starts a login; the listener receives this login's session event and every later event.
    virtual void login(const std::string& appId, FacebookListener listener,
                       std::vector<std::string> permissions) = 0;
    // A Graph request with the session's token; the answer arrives as a "request" event.
    virtual void request(const std::string& path, const std::string& method = "GET",
                         GraphParams params = {}) = 0;
    // A dialog of the platform ("feed", ...); its result arrives as a "dialog" event.
    virtual void showDialog(const std::string& action, GraphParams params = {}) = 0;
};

// What the device login shows: a message with one button that cancels the login. close
// takes the prompt away (the login ended); onCancel must then not be called.
struct LoginPrompt {
    std::function<std::uint64_t(const std::string& title, const std::string& message,
                                std::function<void()> onCancel)>
        show;
    std::function<void(std::uint64_t id)> close;
};

struct GraphBridgeOptions {
    std::string graphURL;                   // "https://host:port/graph", no trailing slash
    CredentialStore* credentials = nullptr; // where the session token is kept; null: nowhere
    std::string tokenName = "facebookSessionToken"; // its name there
    LoginPrompt prompt;
};

class GraphFacebookBridge final : public FacebookBridge {
public:
    GraphFacebookBridge(EventLoop& loop, HttpClient& http, GraphBridgeOptions options);
    ~GraphFacebookBridge() override;
    GraphFacebookBridge(const GraphFacebookBridge&) = delete;
    GraphFacebookBridge& operator=(const GraphFacebookBridge&) = delete;

    void login(const std::string& appId, FacebookListener listener,
               std::vector<std::string> permissions) override;
    void request(const std::string& path, const std::string& method = "GET",
                 GraphParams params = {}) override;
    void showDialog(const std::string& action, GraphParams params = {}) override;

    bool hasSession() const { return !_token.empty(); }
    bool loginUnderWay() const { return _flow != nullptr; }

    // Another caller of this bridge, beside the bridge's own (what login, request and
    // showDialog above serve). A login while another caller's login is under way joins it:
    // both callers get its session event. A caller's own second login starts again. Answers
    // for a caller that is gone are dropped; a caller outliving the bridge does nothing.
    std::unique_ptr<FacebookBridge> newCaller();

private:
    struct Flow;
    class Caller;
    using CallerId = std::uint64_t;
    void _login(CallerId caller, const std::string& appId, FacebookListener listener,
                std::vector<std::string> permissions);
    void _request(CallerId caller, const std::string& path, const std::string& method,
                  GraphParams params);
    void _showDialog(CallerId caller, const std::string& action);
    void _forget(CallerId caller);
    void _startDeviceLogin(std::uint64_t generation, const std::string& appId,
                           const std::string& scope);
    void _poll(std::uint64_t generation);
    void _schedulePoll(std::uint64_t generation);
    void _endLogin(std::uint64_t generation, const std::string& phase, std::string token = {});
    void _emit(CallerId caller, const FacebookEvent& event);
    bool _current(std::uint64_t generation) const;

    EventLoop& _loop;
    HttpClient& _http;
    GraphBridgeOptions _options;
    // Each caller's listener, given with its last login; 0 is the bridge's own.
    std::map<CallerId, FacebookListener> _listeners;
    CallerId _nextCaller = 1;
    std::string _token;
    std::unique_ptr<Flow> _flow;
    std::uint64_t _generation = 0;
    Liveness _liveness;
};

// Form encoding of Graph parameters ("a=b&c=d", "+" for spaces).
std::string graphFormEncode(const GraphParams& params);

} // namespace platform
