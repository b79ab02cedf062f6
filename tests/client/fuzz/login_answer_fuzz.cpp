// The login answer on any text: decoding never fails, and the whole login completion (with
// the debug log on) turns it into exactly one event, success only with a token.
#include "client/cloud_client.h"
#include "client/login_answer.h"

#include "platform/base/log.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class OneShotHttp : public platform::HttpClient {
public:
    void request(platform::HttpRequest, platform::HttpCompletion done) override {
        pending = std::move(done);
    }
    void download(std::string, std::string, std::string,
                  platform::DownloadCompletion done) override {
        done(common::fail(""));
    }
    platform::HttpCompletion pending;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const common::Result<std::string> answer = client::decodeLoginAnswer(text);

    // A static initialiser runs once per process, so the silent sink is set only on the first
    // input.
    static const bool quiet = [] {
        platform::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;

    OneShotHttp http;
    client::cloudClient cloud(http, "api.test");
    int events = 0;
    bool failed = false;
    cloud.init("ak", "sk", [&](const client::cloudEvent& e) {
        ++events;
        failed = e.error.has_value();
    });
    cloud.debugEnabled = true;
    cloud.login(client::LoginRecord{.type = "user", .email = "e", .password = "p"});
    if (!http.pending) __builtin_trap();
    // The parity of the input's length picks the case: odd sizes arrive as a transport error, even
    // sizes as an answer.
    http.pending({.isError = (size % 2) == 1, .text = text, .status = 200});

    if (events != 1) __builtin_trap();
    const bool success = (size % 2) == 0 && answer.ok();
    // Traps when both are true or both false, as exactly one must hold.
    if (failed == success) __builtin_trap();
    if (cloud.isLoggedIn != success) __builtin_trap();
    if (success && cloud.authToken != *answer) __builtin_trap();
    return 0;
}
