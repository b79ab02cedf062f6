/*
 * Keeps each request or download as a call with a completion slot at the same index, so the two
 * vectors must grow together. A call stays open until complete answers it, from the test or from
 * the responder, and holds one unit of loop work meanwhile if there is a loop. Answered calls are
 * kept, so an index stays valid.
 */
#include "platform/testing/fake_http_client.h"

#include "platform/base/event_loop.h"
#include "platform/base/storage/atomic_file.h"

#include <stdexcept>

namespace platform {

FakeHttpClient::~FakeHttpClient() {
    // Ended first so that answers still posted on the loop do nothing; the work of unanswered
    // calls is then given back.
    _liveness.end();
    if (_loop) {
        for (const auto& call : _calls) {
            if (call.open) _loop->endWork();
        }
    }
}

void FakeHttpClient::request(HttpRequest request, HttpCompletion done) {
    _calls.push_back({std::move(request), std::nullopt, true});
    _slots.push_back({std::move(done), nullptr});
    _added(_calls.size() - 1);
}

void FakeHttpClient::download(std::string url, std::string method, std::string path,
                              DownloadCompletion done) {
    _calls.push_back(
        {HttpRequest{std::move(url), std::move(method), {}, std::nullopt}, std::move(path), true});
    _slots.push_back({nullptr, std::move(done)});
    _added(_calls.size() - 1);
}

void FakeHttpClient::_added(std::size_t index) {
    if (_loop) _loop->beginWork();
    if (!responder) return;
    auto answer = responder(_calls[index].request);
    if (!answer) return;
    // By the time this runs the test may have answered the call itself, hence the check of open as
    // well as liveness.
    auto respond = [this, index, alive = _liveness.watch(), r = std::move(*answer)] {
        if (alive && _calls[index].open) complete(index, r);
    };
    if (_loop) {
        _loop->post(std::move(respond));
    } else {
        // Without a loop the completion runs before request or download returns.
        respond();
    }
}

std::vector<HttpRequest> FakeHttpClient::requests() const {
    std::vector<HttpRequest> out;
    for (const auto& call : _calls)
        out.push_back(call.request);
    return out;
}

std::size_t FakeHttpClient::openCount() const {
    std::size_t n = 0;
    for (const auto& call : _calls)
        n += call.open ? 1 : 0;
    return n;
}

std::optional<std::size_t> FakeHttpClient::firstOpen() const {
    for (std::size_t i = 0; i < _calls.size(); ++i) {
        if (_calls[i].open) return i;
    }
    return std::nullopt;
}

void FakeHttpClient::complete(std::size_t index, const HttpResponse& response) {
    if (index >= _calls.size() || !_calls[index].open) {
        throw std::logic_error("FakeHttpClient: call " + std::to_string(index) + " is not open");
    }
    // Closed and moved out before the completion runs, because the completion may make new calls
    // and so reallocate both vectors.
    _calls[index].open = false;
    Slot slot = std::move(_slots[index]);
    if (_loop) _loop->endWork();
    if (_calls[index].downloadPath) {
        if (response.isError) {
            if (slot.downloadDone) slot.downloadDone(false, response.text);
            return;
        }
        auto err = writeFileAtomically(*_calls[index].downloadPath, response.text);
        if (slot.downloadDone) slot.downloadDone(!err, err ? *err : std::string());
        return;
    }
    if (slot.done) slot.done(response);
}

} // namespace platform
