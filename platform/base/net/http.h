// The asynchronous HTTP client. A request returns at once; its completion runs later on the
// event loop, exactly once, and never after the client is gone. Any answer that arrived is a
// success with its body, whatever the status; the error flag means no exchange completed,
// and the text then describes the failure.
//
//   http.request({.url = "https://host/path?", .method = "GET", .headers = {{"Authorization", a}}},
//                [](const platform::HttpResponse& r) { if (!r.isError) use(r.text); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    HttpHeaders headers{}; // sent in this order
    std::optional<std::string> body{};
    // Asks for a compressed answer (decoded before it is handed over); API answers are small
    // and gain nothing from it.
    bool acceptCompressed = false;
};

struct HttpResponse {
    bool isError = false;
    std::string text{}; // the body, or a description of the failure when isError
    int status = 0;     // for diagnostics only; callers decide by isError
};

using HttpCompletion = std::function<void(const HttpResponse&)>;
using DownloadCompletion = std::function<void(bool ok, const std::string& error)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void request(HttpRequest request, HttpCompletion done) = 0;
    // The remote image loader: fetches url into the file at path (replacing it on success).
    virtual void download(std::string url, std::string method, std::string path,
                          DownloadCompletion done) = 0;
};

} // namespace platform
