#include "provider/login_attempts.h"

#include "platform/base/event_loop.h"

#include <utility>

namespace provider {

void LoginAttempts::request(platform::HttpRequest request, platform::HttpCompletion done) {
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
        auto outer = std::exchange(_answering, Answer{id, response.isError});
        done(response);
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
