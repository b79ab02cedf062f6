#include "provider/login_attempts.h"

#include "platform/base/event_loop.h"
#include "platform/base/json.h"

#include <utility>

namespace provider {

namespace detail {

bool refusedByBackEnd(const platform::HttpResponse& response) {
    // Too many requests says nothing of the password, as a failing back end says nothing.
    if (response.isError || response.status >= 500 || response.status == 429) return false;
    if (response.status == 401 || response.status == 403) return true;
    const auto answer = platform::decodeJson(response.text);
    if (!answer || !answer->is_object()) return false;
    const auto errors = answer->find("errors");
    return errors != answer->end() && errors->is_array() && !errors->empty();
}

} // namespace detail

void LoginAttempts::request(platform::HttpRequest request, platform::HttpCompletion done) {
    // Cleared even when there is no transport, so a stale id cannot mark a later request.
    const auto id = std::exchange(_expected, std::nullopt);
    if (!_inner) {
        // No transport: the request fails later, as a real one would.
        _loop.post([done = std::move(done)] { done({true, "no network", 0}); });
        return;
    }
    if (!id) {
        _inner->request(std::move(request), std::move(done));
        return;
    }
    std::weak_ptr<int> alive = _alive;
    _inner->request(std::move(request), [this, alive, id = *id, done = std::move(done)](
                                            const platform::HttpResponse& response) {
        if (alive.expired()) return;
        auto outer = std::exchange(
            _answering, Answer{id, response.isError, detail::refusedByBackEnd(response)});
        done(response);
        // The completion may have destroyed this object; otherwise the former answer returns, so a
        // nested delivery keeps the outer mark.
        if (!alive.expired()) _answering = outer;
    });
}

void LoginAttempts::download(std::string url, std::string method, std::string path,
                             platform::DownloadCompletion done) {
    if (!_inner) {
        _loop.post([done = std::move(done)] { done(common::fail("no network")); });
        return;
    }
    _inner->download(std::move(url), std::move(method), std::move(path), std::move(done));
}

} // namespace provider
