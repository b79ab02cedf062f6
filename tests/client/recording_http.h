// Test doubles of the client's surroundings: an HTTP client that records every request and
// lets the test answer it later, and a capture of the debug log.
//
//   RecordingHttp http;
//   client::cloudClient cloud(http, "api.test");
//   cloud.getInfo();
//   http.answer(0, R"({"name":"Velmora"})");
#pragma once

#include "platform/http.h"
#include "platform/log.h"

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

// Captures every line of the debug log while it lives.
class LogCapture {
public:
    LogCapture() {
        _previous =
            platform::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { platform::setLogSink(std::move(_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::string all() const {
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        return text;
    }

    std::vector<std::string> lines;

private:
    platform::LogSink _previous;
};
