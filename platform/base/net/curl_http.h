// The HttpClient on libcurl's multi interface: its sockets are watched by the event loop and
// its timer is a real timer there, so many exchanges run at once on the one thread. TLS
// certificates and host names are always verified; caFile adds one authority (the stores are
// read once per process and shared). libcurl itself is opened by the first request, so a
// start draws its first frame before loading it; a request that cannot have it fails. Connections are kept and reused, at most
// maxConnectionsPerHost to a host at once; further requests to it wait their turn. A request
// fails with the error flag when it makes no progress for stallTimeoutMs, when it has not
// completed deadline() after its transfer started (waiting for a connection of its host does
// not count), or when its answer grows beyond maxAnswerBytes. Each
// request holds one unit of the loop's work in flight until its completion has run.
//
//   platform::CurlHttpClient http(loop, {.caFile = caFileOption});
//   http.request({.url = url}, [](const platform::HttpResponse& r) { ... });
#pragma once

#include "platform/base/net/http.h"
#include "platform/base/net/http_mask.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class EventLoop;

struct HttpOptions {
    static constexpr std::int64_t STALL_TIMEOUT_MS = 30000;
    static constexpr std::int64_t DEADLINE_PER_STALL = 3;
    static constexpr std::size_t MAX_ANSWER_BYTES = 16 * 1024 * 1024;
    static constexpr int MAX_CONNECTIONS_PER_HOST = 6;

    std::string caFile{};                           // an extra certificate authority (PEM)
    std::int64_t stallTimeoutMs = STALL_TIMEOUT_MS; // no connection, or no bytes, for this long
    // The whole request, from the call to the last byte, waiting for a connection included;
    // unset: DEADLINE_PER_STALL times stallTimeoutMs.
    std::optional<std::int64_t> deadlineMs{};
    std::size_t maxAnswerBytes = MAX_ANSWER_BYTES; // of the decoded body
    int maxConnectionsPerHost = MAX_CONNECTIONS_PER_HOST;
    // Sees one line per request and per answer, masked by maskSecrets (http_mask.h).
    std::function<void(std::string_view line)> debug{};
    // The libcurl to open at the first request (a soname or a path); empty: the one the
    // build was made against.
    std::string curlLibrary{};

    std::int64_t deadline() const {
        return deadlineMs ? *deadlineMs : DEADLINE_PER_STALL * stallTimeoutMs;
    }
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
    // Requests not yet completed: those under way and those waiting for a connection.
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
