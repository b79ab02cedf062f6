// A recording HttpClient for tests: it keeps every request (and download) in order and
// completes nothing by itself; the test answers each one when it chooses, in any order. With a
// loop it holds one unit of work per open request, as the real client does, so `settle` waits.
//
//   platform::FakeHttpClient http(&loop);
//   client.getScores(...);
//   EXPECT_EQ(http.requests()[0].url, "https://...");
//   http.complete(0, {.text = R"({"scores":[]})", .status = 200});
#pragma once

#include "platform/base/liveness.h"
#include "platform/base/net/http.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class EventLoop;

class FakeHttpClient final : public HttpClient {
public:
    struct Call {
        HttpRequest request; // for a download: url and method, no headers or body
        std::optional<std::string> downloadPath; // set for download()
        bool open = true;
    };

    explicit FakeHttpClient(EventLoop* loop = nullptr) : _loop(loop) {}
    ~FakeHttpClient() override;

    void request(HttpRequest request, HttpCompletion done) override;
    void download(std::string url, std::string method, std::string path,
                  DownloadCompletion done) override;

    // Every call so far, in the order made (answered ones included).
    const std::vector<Call>& calls() const { return _calls; }
    std::vector<HttpRequest> requests() const;
    std::size_t openCount() const;
    // Index of the oldest open call, if any.
    std::optional<std::size_t> firstOpen() const;

    // Answers call index (it must be open): runs its completion at once. For a download a
    // response with isError false writes text to the path and reports success.
    void complete(std::size_t index, const HttpResponse& response);
    void succeed(std::size_t index, std::string body, int status = 200) {
        complete(index, HttpResponse{false, std::move(body), status});
    }
    void fail(std::size_t index, std::string description) {
        complete(index, HttpResponse{true, std::move(description), 0});
    }

    // When set, every new call is answered by it on the loop (posted), unless it gives nothing.
    std::function<std::optional<HttpResponse>(const HttpRequest&)> responder;

private:
    struct Slot {
        HttpCompletion done;
        DownloadCompletion downloadDone;
    };
    void _added(std::size_t index);
    EventLoop* _loop;
    std::vector<Call> _calls;
    std::vector<Slot> _slots;
    Liveness _liveness;
};

} // namespace platform
