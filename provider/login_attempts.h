// Tells the provider which of its logins an answer belongs to. The client reports a login's
// outcome without saying which request it answers, and two logins may be on their way at once
// (a session restore and a typed one). This HTTP client sits under the provider's client: the
// provider names the attempt just before it asks for a login, the next request carries that
// name, and while that request's answer is being delivered (the client calls its listener
// from inside the completion) answering() names the attempt and whether the exchange failed.
//
//   tap.expect(7); cc.login(record); tap.expect(std::nullopt);
//   // in the authentication listener:
//   if (auto a = tap.answering()) ... a->id, a->networkFailure
#pragma once

#include "platform/base/net/http.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class EventLoop;
}

namespace provider {

class LoginAttempts final : public platform::HttpClient {
public:
    struct Answer {
        std::uint64_t id = 0;
        bool networkFailure = false; // no exchange completed (the answer is not the back end's)
        // The back end refused the login itself: a 401 or 403, or a JSON answer with an
        // `errors` list (not a 5xx, a 429, an HTML page or any other unexpected answer).
        bool refused = false;
    };

    // Without inner every request fails (later, on the loop).
    LoginAttempts(platform::HttpClient* inner, platform::EventLoop& loop)
        : _inner(inner), _loop(loop) {}

    // The next request is the login of attempt id; nothing: it is not a login.
    void expect(std::optional<std::uint64_t> id) { _expected = id; }
    // Set only while the answer of a named request is being delivered.
    const std::optional<Answer>& answering() const { return _answering; }

    void request(platform::HttpRequest request, platform::HttpCompletion done) override;
    void download(std::string url, std::string method, std::string path,
                  platform::DownloadCompletion done) override;

private:
    platform::HttpClient* _inner;
    platform::EventLoop& _loop;
    std::optional<std::uint64_t> _expected{};
    std::optional<Answer> _answering{};
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace provider
