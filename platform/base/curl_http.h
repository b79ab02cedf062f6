// The HttpClient on libcurl's multi interface: its sockets are watched by the event loop and
// its timer is a real timer there, so many exchanges run at once on the one thread. TLS
// certificates and host names are always verified; caFile adds one authority (the stores are
// read once per process and shared). A request fails with the error flag when it makes no
// progress for stallTimeoutMs, or when its answer grows beyond maxAnswerBytes. Each request
// holds one unit of the loop's work in flight until its completion has run.
//
//   platform::CurlHttpClient http(loop, {.caFile = caFileOption});
//   http.request({.url = url}, [](const platform::HttpResponse& r) { ... });
#pragma once

#include "platform/base/http.h"
#include "platform/base/http_mask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class EventLoop;

struct HttpOptions {
    static constexpr std::size_t MAX_ANSWER_BYTES = 16 * 1024 * 1024;

    std::string caFile{};                // an extra certificate authority (PEM); empty: none
    std::int64_t stallTimeoutMs = 30000; // no connection, or no bytes, for this long
    std::size_t maxAnswerBytes = MAX_ANSWER_BYTES; // of the decoded body
    // Sees one line per request and per answer; Authorization values and secret parameters
    // arrive masked.
    std::function<void(std::string_view line)> debug{};
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(EventLoop& loop, HttpOptions options = {});
    // Abandons the exchanges in flight; their completions never run.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void request(HttpRequest request, HttpCompletion done) override;
    void download(std::string url, std::string method, std::string path,
                  DownloadCompletion done) override;
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
