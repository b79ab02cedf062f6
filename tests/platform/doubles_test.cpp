// The doubles other layers test with behave like the real services where it matters: the
// fake HTTP client holds work in flight until answered and never answers after it is gone;
// the memory stores refuse what the real ones refuse.
#include "platform/base/event_loop.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;

namespace {

// Requests are numbered from 0 in the order they were made, and fail() and succeed() address them
// by that number. The second request is answered first to show that order is free. The loop never
// turns here, so both callbacks must run inside fail() and succeed() themselves.
TEST(FakeHttpClientTest, RecordsAndCompletesInAnyOrder) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    FakeHttpClient http(&loop);
    std::vector<std::string> got;
    http.request({.url = "https://a/1",
                  .method = "POST",
                  .headers = {{"Authorization", "x"}},
                  .body = "k=v"},
                 [&](const HttpResponse& r) { got.push_back("1:" + r.text); });
    http.request({.url = "https://a/2"}, [&](const HttpResponse& r) {
        got.push_back(std::string("2:") + (r.isError ? "error " : "") + r.text);
    });
    EXPECT_EQ(loop.workInFlight(), 2);
    ASSERT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(http.requests()[0].method, "POST");
    EXPECT_EQ(http.requests()[0].body, "k=v");
    // The answer is an index, not a count: request 0 is still waiting, so it comes before request
    // 1.
    EXPECT_EQ(http.firstOpen(), 0u);
    http.fail(1, "refused");
    http.succeed(0, "{}", 404);
    EXPECT_EQ(got, (std::vector<std::string>{"2:error refused", "1:{}"}));
    EXPECT_EQ(http.openCount(), 0u);
    EXPECT_EQ(loop.workInFlight(), 0);
    EXPECT_THROW(http.succeed(0, "again"), std::logic_error) << "a request completes once";
}

// A responder decides for each request: a response is delivered on a later loop turn, while
// nullopt leaves the request open, to be answered by hand or not at all.
TEST(FakeHttpClientTest, ResponderAnswersOnTheLoop) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    FakeHttpClient http(&loop);
    http.responder = [](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (r.url.ends_with("/later")) return std::nullopt;
        return HttpResponse{false, "auto", 200};
    };
    int answered = 0;
    http.request({.url = "https://a/now"},
                 [&](const HttpResponse& r) { answered += r.text == "auto"; });
    http.request({.url = "https://a/later"}, [&](const HttpResponse&) { ++answered; });
    EXPECT_EQ(answered, 0) << "never inside request()";
    // settle() first delivers the queued answer for /now, then runs out its 50 ms because /later
    // still counts as work. That gives false here, yet one answer and one open request below.
    EXPECT_FALSE(loop.settle(50)) << "the unanswered one keeps work in flight";
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(http.openCount(), 1u);
}

TEST(FakeHttpClientTest, DownloadWritesTheFileAndNothingRunsAfterDestruction) {
    testsupport::TempDir dir;
    EventLoop loop(EventLoop::ClockMode::Virtual);
    // Declared outside the inner block so that it can still be read, and would still be counted up
    // by a late callback, once the client is gone.
    int calls = 0;
    {
        FakeHttpClient http(&loop);
        bool ok = false;
        http.download("https://a/logo.png", "GET", dir / "gameLogo.png",
                      [&](const common::Status& done) { ok = done.ok(); });
        // The text passed here becomes the file's content. File and callback are both due by the
        // time succeed() returns, as no loop turn follows before the checks.
        http.succeed(0, "PNG");
        EXPECT_TRUE(ok);
        std::ifstream in(dir / "gameLogo.png");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PNG");
        // With this responder the next request has its answer waiting on the loop when the block
        // ends, so the client is destroyed between answering and delivering.
        http.responder = [](const HttpRequest&) {
            return std::optional<HttpResponse>(HttpResponse{});
        };
        http.request({.url = "https://a/x"}, [&](const HttpResponse&) { ++calls; });
    }
    // True means that the destroyed client gave back its unit of work; a leaked one would keep
    // settle() waiting until it returned false.
    EXPECT_TRUE(loop.settle(50));
    EXPECT_EQ(calls, 0);
}

TEST(MemoryStores, BehaveLikeTheRealOnes) {
    MemoryPreferenceStore prefs;
    EXPECT_TRUE(prefs.save({{"a", 1.0}, {"b", std::string("t")}}));
    // A refused save must leave the old value in place, so "a" stays 1.0, but the attempt is still
    // recorded: saves holds two entries, one for each call.
    prefs.failWrites = true;
    EXPECT_FALSE(prefs.save({{"a", 2.0}}));
    EXPECT_EQ(prefs.read("a"), PreferenceValue(1.0));
    EXPECT_EQ(prefs.saves.size(), 2u);

    MemoryCredentialStore secrets;
    EXPECT_TRUE(secrets.put("fbAccess_tokenPreference", "t"));
    EXPECT_EQ(secrets.get("fbAccess_tokenPreference"), "t");
    EXPECT_TRUE(secrets.remove("fbAccess_tokenPreference"));
    EXPECT_FALSE(secrets.get("fbAccess_tokenPreference"));

    MemoryFiles files;
    EXPECT_TRUE(files.write(FileDir::Documents, "cData", "{}"));
    // A name that climbs out of its directory is refused, and so is any write to Resource, which a
    // test fills through addResource() instead.
    EXPECT_FALSE(files.write(FileDir::Documents, "../cData", "{}"));
    EXPECT_FALSE(files.write(FileDir::Resource, "x", "{}"));
    EXPECT_TRUE(files.exists(FileDir::Documents, "cData"));
    EXPECT_FALSE(files.exists(FileDir::Temporary, "cData"));
    files.addResource("cloud_assets/mask.png", "M");
    EXPECT_EQ(files.read(FileDir::Resource, "cloud_assets/mask.png"), "M");
    EXPECT_EQ(files.pathFor(FileDir::Temporary, "gameLogo.png"), "/memory/tmp/gameLogo.png");
}

} // namespace
