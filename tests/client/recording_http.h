// Test doubles of the client's surroundings: an HTTP client that records every request and
// lets the test answer it later, and a capture of the debug log.
//
//   RecordingHttp http;
//   client::cloudClient cloud(http, "api.test");
//   cloud.getInfo();
//   http.answer(0, R"({"name":"Velmora"})");
#pragma once

#include "platform/base/log.h"
#include "platform/base/net/http.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RecordingHttp : public platform::HttpClient {
public:
    struct Call {
        platform::HttpRequest request;
        platform::HttpCompletion done;
    };

    void request(platform::HttpRequest request, platform::HttpCompletion done) override {
        calls.push_back({std::move(request), std::move(done)});
    }
    void download(std::string, std::string, std::string,
                  platform::DownloadCompletion done) override {
        done(false, "not in this double");
    }

    void complete(std::size_t index, const platform::HttpResponse& response) {
        ASSERT_LT(index, calls.size());
        ASSERT_TRUE(calls[index].done) << "request " << index << " was already completed";
        platform::HttpCompletion done = std::move(calls[index].done);
        calls[index].done = nullptr;
        done(response);
    }
    void answer(std::size_t index, const std::string& text, int status = 200) {
        complete(index, {.isError = false, .text = text, .status = status});
    }
    void fail(std::size_t index, const std::string& text) {
        complete(index, {.isError = true, .text = text, .status = 0});
    }
    const platform::HttpRequest& last() const { return calls.back().request; }

    std::vector<Call> calls;
};

using velmora_test::LogCapture;
