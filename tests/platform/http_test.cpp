// The libcurl HTTP client against loopback HTTPS servers: answers of any status are successes,
// and each kind of failed exchange completes exactly once with the error flag.
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"
#include "support/https_test_server.h"
#include "support/param_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <link.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

using platform::CurlHttpClient;
using platform::EventLoop;
using platform::HttpOptions;
using platform::HttpResponse;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::HttpsServer;
using testsupport::TestCertificates;

namespace {

// Passed to loop.settle() by the fixture and by the child-process test. It is larger than the
// longest stall timeout set in the fault cases, 15000 ms, so a transfer that stalls can still
// report its failure before the wait gives up.
constexpr std::int64_t SETTLE_LIMIT_MS = 20000;

// Gives bare file names, sorted because directory_iterator promises no order. Tests compare the
// whole list, so a part file left beside the finished one fails the comparison.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the number of completions beside the latest response, so a request that completes twice
// shows up as calls == 2 instead of silently overwriting the first result.
struct Outcome {
    int calls = 0;
    HttpResponse last;
};

// The handlers registered here run on the server's threads, while the test thread turns the loop
// that delivers completions. What the two sides share is the release state at the end of the
// class, read and written under silentMutex. A test makes a client, starts requests, calls
// settle() and then inspects what the completions stored.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = TestCertificates::get();
        server = std::make_unique<HttpsServer>(certs.serverCert, certs.serverKey);
        server->http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server->http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"errors":["not found"]})", "application/json");
        });
        // Answers 302 towards a page that does work, so a client that followed the redirect would
        // end with "hello" and status 200; the download test relies on it not doing so.
        server->http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello", 302);
        });
        // Status 200 with a body of no bytes, as opposed to /nothing below, whose status 204 means
        // there is no body. Downloads must refuse both.
        server->http.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "image/png");
        });
        server->http.Get("/nothing",
                         [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        // Only POST is registered for this path, so a PUT to it gets 404; the handle-reuse test
        // counts on that.
        server->http.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // A header that was not sent reads as an empty string, so the fields stay in place: a
            // bare POST gives "POST|||". Anything carried over from an earlier request would
            // appear between the bars.
            res.set_content(req.method + "|" + req.get_header_value("Authorization") + "|" +
                                req.get_header_value("X-Order") + "|" + req.body,
                            "text/plain");
        });
        server->http.Get(
            R"(/delay/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[1])));
                res.set_content(req.matches[1], "text/plain");
            });
        server->http.Get(
            R"(/held/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
                // Copied out of the match before waiting, as both the predicate and the answer use
                // it. The predicate is tested before the first wait, so a release() that comes
                // before the request has reached the server is not lost.
                const std::string name = req.matches[1];
                std::unique_lock lock(silentMutex);
                // Longer than the test's three waits together, so a held answer never goes
                // out on its own on a slow machine (the tear-down releases every one).
                silentCv.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return silentRelease || released.count(name) > 0; });
                res.set_content(name, "text/plain");
            });
        // A large body of one letter, sent in pieces.
        server->http.Get(R"(/big/(\w))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(256 * 1024, req.matches[1].str()[0]), "image/png");
        });
        server->http.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            // Promises 100 bytes, sends 10, then drops the connection.
            res.set_content_provider(100, "text/plain",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write("0123456789", 10);
                                         // Returning false tells httplib to give up on the body,
                                         // which leaves the client with 10 of the 100 promised
                                         // bytes.
                                         return false;
                                     });
        });
        server->http.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(silentMutex);
            // The wait has to exceed the 1500 ms stall timeout of the neverAnswers case, or "late"
            // would arrive as an ordinary answer. TearDown cuts the rest of the ten seconds short.
            silentCv.wait_for(lock, std::chrono::seconds(10), [this] { return silentRelease; });
            res.set_content("late", "text/plain");
        });
        server->start();
    }

    // The flag is set and the waiters are woken before the server stops. In the other order,
    // handlers still blocked in /held or /silent could hold up the stop until their own 60 or 10
    // seconds ran out.
    void TearDown() override {
        {
            std::lock_guard lock(silentMutex);
            silentRelease = true;
        }
        silentCv.notify_all();
        server->stop();
    }

    // An empty caFile is replaced by the test authority, so the loopback server's certificate is
    // accepted. A test that wants no extra authority therefore cannot use this helper and must
    // construct CurlHttpClient itself.
    std::unique_ptr<CurlHttpClient> client(HttpOptions options = {}) {
        if (options.caFile.empty()) options.caFile = TestCertificates::get().caFile;
        return std::make_unique<CurlHttpClient>(loop, std::move(options));
    }

    // Runs the loop until nothing is in flight, then a little longer: a second completion
    // of the same request would show up in that time.
    void settle() {
        // A failed ASSERT in a helper leaves only the helper, not the test that called it. Callers
        // therefore still check their own counts afterwards.
        ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS)) << "requests still in flight";
        for (int i = 0; i < 20; ++i)
            loop.runOnce(5);
    }

    // The completion holds a reference to the Outcome, which must outlive the request. The same
    // Outcome may be given to several requests; calls then adds them up and last is whichever came
    // latest.
    static platform::HttpCompletion record(Outcome& o) {
        return [&o](const HttpResponse& r) {
            ++o.calls;
            o.last = r;
        };
    }

    EventLoop loop{EventLoop::ClockMode::Virtual};
    std::unique_ptr<HttpsServer> server;
    // Guards silentRelease and released, which the test thread writes and server threads read
    // inside their wait predicates.
    std::mutex silentMutex;
    std::condition_variable silentCv;
    // Lets go every waiting /held and /silent handler at once; set only in the tear-down.
    bool silentRelease = false;
    // Names whose /held answer may go out. A name is not taken out again, so a later request for
    // it in the same test would be answered at once.
    std::set<std::string> released;

    // Changes the set under the lock and notifies after it. Waking everyone is needed because the
    // waiters share one condition variable and each looks for its own name.
    void release(const std::string& name) {
        {
            std::lock_guard lock(silentMutex);
            released.insert(name);
        }
        silentCv.notify_all();
    }
};

TEST_F(HttpTest, AnswerIsSuccessWithItsBody) {
    auto http = client();
    Outcome ok, missing;
    http->request({.url = server->url("/hello")}, record(ok));
    http->request({.url = server->url("/missing")}, record(missing));
    // Checked before the loop has turned: a request counts as work from the call itself. settle()
    // depends on this, since otherwise it could return before a transfer had begun.
    EXPECT_EQ(loop.workInFlight(), 2);
    settle();
    ASSERT_EQ(ok.calls, 1);
    EXPECT_FALSE(ok.last.isError);
    EXPECT_EQ(ok.last.text, "hello");
    EXPECT_EQ(ok.last.status, 200);
    // A refusal by the server is an answer like any other.
    ASSERT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.last.isError);
    EXPECT_EQ(missing.last.status, 404);
    EXPECT_EQ(missing.last.text, R"({"errors":["not found"]})");
    EXPECT_EQ(loop.workInFlight(), 0);
}

TEST_F(HttpTest, SendsMethodHeadersAndBody) {
    auto http = client();
    Outcome o;
    http->request({.url = server->url("/echo"),
                   .method = "POST",
                   .headers = {{"Authorization", "Basic abc"}, {"X-Order", "1"}},
                   .body = "a=1&b=two"},
                  record(o));
    settle();
    ASSERT_EQ(o.calls, 1);
    EXPECT_EQ(o.last.text, "POST|Basic abc|1|a=1&b=two");
}

TEST_F(HttpTest, ManyInFlightCompleteInAnyOrder) {
    auto http = client();
    std::vector<std::string> order;
    for (const char* name : {"a", "b", "c"}) {
        http->request({.url = server->url(std::string("/held/") + name)},
                      [&order](const HttpResponse& r) { order.push_back(r.text); });
    }
    // All three are counted although the server holds back each answer, so no request waits for an
    // earlier one to finish.
    EXPECT_EQ(http->inFlight(), 3u);
    // The server answers in the order b, c, a, each once the one before has arrived.
    for (const char* name : {"b", "c", "a"}) {
        const std::size_t before = order.size();
        release(name);
        // The deadline uses the real clock because the loop's own clock is virtual and says
        // nothing about how long the server threads take. If the time runs out, the loop simply
        // moves on and the comparison of the order at the end reports it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (order.size() == before && std::chrono::steady_clock::now() < until)
            loop.runOnce(10);
    }
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
}

struct FaultCase {
    const char* name;
    const char* expected; // part of the failure's description
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class HttpFaultTest : public HttpTest, public ::testing::WithParamInterface<FaultCase> {};

// The case name selects a URL, an option or a second server, and the rest is common: one request,
// one completion with the error flag, and a text that names the cause. A new case needs a branch
// here as well as an entry in the list below, or its URL stays empty.
TEST_P(HttpFaultTest, FailsOnceWithTheErrorFlag) {
    const std::string kind = GetParam().name;
    const auto& certs = TestCertificates::get();
    std::unique_ptr<HttpsServer> other;
    std::string url;
    HttpOptions options;
    // Short only where the stall is the fault: handshakes are slow under the sanitizers.
    options.stallTimeoutMs = kind == "neverAnswers" ? 1500 : 15000;
    // Aimed at the port of the running server, yet the expected text is about an unsupported
    // protocol: the URL's scheme has to be turned down, rather than a connection tried and broken.
    if (kind == "plainHttp") {
        url = "http://127.0.0.1:" + std::to_string(server->port()) + "/hello";
    } else if (kind == "refused") {
        url = "https://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/hello";
    } else if (kind == "unknownAuthority") {
        other = std::make_unique<HttpsServer>(certs.rogueCert, certs.rogueKey);
    } else if (kind == "noExtraAuthority") {
        options.caFile = "";
        url = server->url("/hello");
    } else if (kind == "unreadableAuthority") {
        options.caFile = certs.dir + "/no-such-ca.pem";
        url = server->url("/hello");
    } else if (kind == "wrongHost") {
        other = std::make_unique<HttpsServer>(certs.wrongHostCert, certs.wrongHostKey);
    } else if (kind == "cutShort") {
        url = server->url("/short");
    } else if (kind == "neverAnswers") {
        url = server->url("/silent");
    }
    if (other) {
        // Offers the same /hello as the main server, so the certificate is the only thing that can
        // make the request fail. If the check let it through, the test would see a successful
        // "hello".
        other->http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        other->start();
        url = other->url("/hello");
    }
    // client() would fill the empty caFile with the test authority and the request would succeed,
    // so this one case constructs the client directly.
    auto http = kind == "noExtraAuthority" ? std::make_unique<CurlHttpClient>(loop, options)
                                           : client(options);
    Outcome o;
    http->request({.url = url}, record(o));
    settle();
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.last.isError);
    if (kind == "neverAnswers") {
        // Stalled either before the handshake ended or after the request went out.
        EXPECT_THAT(o.last.text, AnyOf(HasSubstr("no answer for 1500 ms"), HasSubstr("Timeout")));
    } else {
        EXPECT_THAT(o.last.text, HasSubstr(GetParam().expected));
    }
    // A failure must give back its share of the loop's work count just as an answer does;
    // otherwise settle() would wait until its limit.
    EXPECT_EQ(loop.workInFlight(), 0);
    if (other) other->stop();
}

// Some expected texts lack their first letter ("onnect", "ransfer") so that they match with either
// a capital or a small one. neverAnswers has an empty text because the test accepts one of two
// messages for it.
INSTANTIATE_TEST_SUITE_P(Faults, HttpFaultTest,
                         ::testing::Values(FaultCase{"plainHttp", "not supported"},
                                           FaultCase{"refused", "onnect"},
                                           FaultCase{"unknownAuthority", "certificate"},
                                           FaultCase{"noExtraAuthority", "certificate"},
                                           FaultCase{"unreadableAuthority", "CA cert"},
                                           FaultCase{"wrongHost", "127.0.0.1"},
                                           FaultCase{"cutShort", "ransfer"},
                                           FaultCase{"neverAnswers", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTest, NoCompletionAfterTheClientIsGone) {
    auto http = client();
    Outcome o;
    http->request({.url = server->url("/delay/200")}, record(o));
    http->request({.url = server->url("/hello")}, record(o));
    // Stops at the first completion, normally /hello, while /delay/200 is still being held by the
    // server. The assertion that follows makes sure one request really is open when the client is
    // destroyed.
    for (int i = 0; i < 50 && o.calls == 0; ++i)
        loop.runOnce(10);
    ASSERT_EQ(http->inFlight(), 1u);
    const int before = o.calls;
    http.reset();
    // Outlasts the delayed answer's chance to arrive: o is still alive here, so a late completion
    // would raise the count above the saved value. The work count must also reach 0 with no client
    // left to finish the request.
    settle();
    EXPECT_EQ(o.calls, before);
    EXPECT_EQ(loop.workInFlight(), 0);
}

TEST_F(HttpTest, ClientDestroyedInsideACompletionStopsTheOthers) {
    auto http = client();
    int calls = 0;
    // Whichever answer comes first ends the client; the rest, queued or not, never run.
    for (int i = 0; i < 5; ++i) {
        http->request({.url = server->url("/hello")}, [&](const HttpResponse&) {
            ++calls;
            // Destroys the client while it is in the middle of calling this very completion. The
            // client must therefore touch none of its own state after a completion returns without
            // first knowing that it still exists.
            http.reset();
        });
    }
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop.workInFlight(), 0);
}

TEST_F(HttpTest, CompletionMayStartTheNextRequest) {
    auto http = client();
    std::vector<std::string> seen;
    http->request({.url = server->url("/hello")}, [&](const HttpResponse& first) {
        seen.push_back(first.text);
        // Starts a request from inside a completion of the same client. settle() must not see the
        // work count as finished between the two, or the second answer would be missed.
        http->request({.url = server->url("/missing")}, [&](const HttpResponse& second) {
            seen.push_back(std::to_string(second.status));
        });
    });
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "404"}));
}

TEST_F(HttpTest, ATransferOnAHandleUsedBeforeCarriesNothingOfTheEarlierOne) {
    // One connection: every request after the first runs on the handle the one before left.
    auto http = client({.maxConnectionsPerHost = 1});
    struct Step {
        platform::HttpRequest request;
        std::string expected;
    };
    // The order matters, as each step could expose what the one before set. The headers and body
    // of the first POST must not reach the GET or the bare POST ("POST|||"), and the PUT must not
    // leave its method or "b=2" behind for the POST that follows ("POST|||c=3").
    const std::vector<Step> steps = {
        {{.url = server->url("/echo"),
          .method = "POST",
          .headers = {{"Authorization", "Basic abc"}, {"X-Order", "1"}},
          .body = "a=1"},
         "POST|Basic abc|1|a=1"},
        {{.url = server->url("/hello")}, "hello"},
        {{.url = server->url("/echo"), .method = "POST"}, "POST|||"},
        {{.url = server->url("/echo"), .method = "PUT", .body = "b=2"}, "status 404"},
        {{.url = server->url("/echo"), .method = "POST", .body = "c=3"}, "POST|||c=3"},
        {{.url = server->url("/hello"), .acceptCompressed = true}, "hello"},
    };
    std::vector<std::string> seen;
    // Starts step i and, from its completion, step i + 1, so there is never more than one request
    // open. The index is captured by value because run(i) has returned by the time the answer
    // comes; run and steps are captured by reference and must live until settle() ends.
    std::function<void(std::size_t)> run = [&](std::size_t i) {
        http->request(steps[i].request, [&, i](const HttpResponse& r) {
            seen.push_back(r.isError         ? "error: " + r.text
                           : r.status == 200 ? r.text
                                             : "status " + std::to_string(r.status));
            if (i + 1 < steps.size()) run(i + 1);
        });
    };
    run(0);
    settle();
    // Compared as a whole list, so a failed step shows as "error: ..." in its own place and a
    // chain that stopped early shows as a shorter list.
    std::vector<std::string> expected;
    for (const Step& step : steps)
        expected.push_back(step.expected);
    EXPECT_EQ(seen, expected);
}

// Requests one after the other, against servers that close a connection after a number of
// requests: a kept connection serves the next request, and a connection opened again resumes
// the TLS session instead of a full handshake.
struct ReuseCase {
    const char* name;
    int perConnection; // requests the server answers on one connection
    // Six requests divided by the requests allowed on a connection, rounded up: 6 / 1 = 6, 6 / 2 =
    // 3, and 1 when the limit is 100.
    int connections;   // TLS handshakes for six requests
    friend void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }
};

class HttpReuseTest : public HttpTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(HttpReuseTest, KeptConnectionsAndResumedSessions) {
    const ReuseCase& c = GetParam();
    const auto& certs = TestCertificates::get();
    // A server of its own, because the limit on requests for each connection and the TLS counters
    // read at the end belong to a single server.
    HttpsServer closing(certs.serverCert, certs.serverKey);
    closing.http.set_keep_alive_max_count(static_cast<size_t>(c.perConnection));
    closing.http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    closing.start();
    auto http = client();
    constexpr int REQUESTS = 6;
    int answered = 0;
    // Each request starts from the completion of the one before. Run side by side, they could open
    // several connections and the handshake counts would no longer be predictable.
    std::function<void()> next = [&] {
        http->request({.url = closing.url("/hello")}, [&](const HttpResponse& r) {
            // A wrong answer ends the chain, which leaves answered below six for the check after
            // settle().
            if (r.isError || r.text != "hello") return;
            if (++answered < REQUESTS) next();
        });
    };
    next();
    settle();
    EXPECT_EQ(answered, REQUESTS);
    // OpenSSL counts on the server's side: accepts are handshakes begun, hits are those that
    // resumed a session. The first handshake has nothing to resume, hence connections - 1: with
    // two requests on each connection, 3 handshakes and 2 hits.
    SSL_CTX* ctx = closing.http.ssl_context();
    EXPECT_EQ(SSL_CTX_sess_accept(ctx), c.connections);
    EXPECT_EQ(SSL_CTX_sess_hits(ctx), c.connections - 1) << "handshakes not resumed";
    http.reset();
    closing.stop();
}

INSTANTIATE_TEST_SUITE_P(Reuse, HttpReuseTest,
                         ::testing::Values(ReuseCase{"oneRequestEach", 1, 6},
                                           ReuseCase{"twoRequestsEach", 2, 3},
                                           ReuseCase{"allOnOne", 100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTest, WithoutLibcurlEveryRequestFailsOnceAndSaysWhy) {
    // Names a library the dynamic loader will not find. The two requests and the download below
    // show that the failure reaches each caller, not just the one that first tried to load it.
    auto http = client({.curlLibrary = "libvelmora-no-such-curl.so.4"});
    Outcome first, second;
    http->request({.url = server->url("/hello")}, record(first));
    http->request({.url = server->url("/hello")}, record(second));
    char pattern[] = "/tmp/velmora-nocurl-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string dir = pattern;
    // Empty until the completion runs, which keeps "never called" apart from "called with a
    // failure".
    std::optional<common::Status> downloaded;
    http->download(server->url("/big/a"), "GET", dir + "/picture.png",
                   [&](const common::Status& s) { downloaded = s; });
    settle();
    for (const Outcome* o : {&first, &second}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_TRUE(o->last.isError);
        EXPECT_THAT(o->last.text, HasSubstr("libcurl could not be loaded"));
    }
    ASSERT_TRUE(downloaded);
    EXPECT_FALSE(*downloaded);
    EXPECT_TRUE(filesIn(dir).empty()) << "the part file stays behind";
    std::filesystem::remove_all(dir);
}

TEST_F(HttpTest, DownloadReplacesTheFileOnlyOnSuccess) {
    char pattern[] = "/tmp/velmora-download-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/gameLogo.png";
    auto http = client();
    std::vector<std::pair<bool, std::string>> results;
    // Stores success and message together; the message is read only on failure. The number of
    // entries tells how many downloads have completed.
    auto done = [&](const common::Status& s) { results.emplace_back(s.ok(), s ? "" : s.error()); };
    auto contents = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    http->download(server->url("/hello"), "GET", path, done);
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].first) << results[0].second;
    EXPECT_EQ(contents(), "hello");

    // A missing image, a redirect (not followed), an answer without a body, a cut transfer
    // and an unreachable host keep the file that was there.
    for (const char* failing : {"/missing", "/moved", "/empty", "/nothing", "/short"})
        http->download(server->url(failing), "GET", path, done);
    http->download("https://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/x", "GET",
                   path, done);
    settle();
    // The first success, five failing paths and the unreachable port: 1 + 5 + 1 = 7. Index 0 is
    // the success, so the loop below starts at 1.
    ASSERT_EQ(results.size(), 7u);
    for (std::size_t i = 1; i < 7; ++i)
        EXPECT_FALSE(results[i].first) << i;
    EXPECT_EQ(contents(), "hello");
    EXPECT_EQ(filesIn(pattern), std::vector<std::string>{"gameLogo.png"})
        << "partial file left behind";

    // A directory that does not exist fails as a completion too, never at the call.
    http->download(server->url("/hello"), "GET", std::string(pattern) + "/no/such/dir/x.png", done);
    // Still 7 straight after the call: the failure is delivered by the loop, so a caller never has
    // its completion run while it is still inside download().
    EXPECT_EQ(results.size(), 7u);
    settle();
    ASSERT_EQ(results.size(), 8u);
    EXPECT_FALSE(results[7].first);
    std::filesystem::remove_all(pattern);
}

TEST_F(HttpTest, DownloadsToOnePathAtOnceEachWriteAFileOfTheirOwn) {
    char pattern[] = "/tmp/velmora-download-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/gameLogo.png";
    auto http = client();
    std::vector<bool> results;
    auto done = [&](const common::Status& s) {
        EXPECT_TRUE(s.ok()) << s.error();
        results.push_back(s.ok());
    };
    // Two bodies of 262144 bytes, one all "a" and one all "b", so that a single stray letter or a
    // short file gives away two transfers sharing one part file.
    http->download(server->url("/big/a"), "GET", path, done);
    http->download(server->url("/big/b"), "GET", path, done);
    settle();
    ASSERT_EQ(results.size(), 2u);
    std::ifstream in(path);
    const std::string body(std::istreambuf_iterator<char>(in), {});
    // One of the two, whole: never a mix, never cut.
    EXPECT_TRUE(body == std::string(256 * 1024, 'a') || body == std::string(256 * 1024, 'b'))
        << body.size() << " bytes";
    EXPECT_EQ(filesIn(pattern), std::vector<std::string>{"gameLogo.png"});
    std::filesystem::remove_all(pattern);
}

TEST_F(HttpTest, DebugHookNeverShowsSecrets) {
    // Declared ahead of the client, so it is destroyed after it; the debug hook holds a reference
    // to this list for as long as the client lives.
    std::vector<std::string> lines;
    HttpOptions options;
    options.debug = [&](std::string_view line) { lines.emplace_back(line); };
    auto http = client(options);
    Outcome o;
    // Puts secrets in the three places a request can carry them: the query, a header and the form
    // body. Harmless fields stand beside those in the query and the body.
    http->request({.url = server->url("/echo?auth_token=TOKEN123&page=2"),
                   .method = "POST",
                   .headers = {{"Authorization", "Basic S3CR3TBASIC"}},
                   .body = "username=joe&password=PW456&secret_key=SK789"},
                  record(o));
    settle();
    ASSERT_EQ(o.calls, 1);
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    for (const char* secret : {"TOKEN123", "S3CR3TBASIC", "PW456", "SK789"}) {
        EXPECT_THAT(all, Not(HasSubstr(secret)));
    }
    // Shows that the query and the body do reach the hook. Without these two checks, a hook that
    // printed neither would pass the search for secrets as well.
    EXPECT_THAT(all, HasSubstr("page=2"));
    EXPECT_THAT(all, HasSubstr("username=joe"));
}

struct MaskCase {
    const char* in;
    const char* out;
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.in; }
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, Masks) {
    EXPECT_EQ(platform::maskSecrets(GetParam().in), GetParam().out);
}

// A masked value is replaced and its key kept. A form value ends at "&", and an empty one stays
// empty. A JSON string keeps its quotes, and an escaped quote does not end it, while a number or
// an object is replaced whole, without quotes. A word in a JSON array is not a key and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(
        MaskCase{"Authorization: Basic abc==\nX: 1", "Authorization: ***\nX: 1"},
        MaskCase{"authorization: Bearer t", "authorization: ***"},
        MaskCase{"Proxy-Authorization: x", "Proxy-Authorization: ***"},
        MaskCase{"GET https://h/p?auth_token=abc&n=1", "GET https://h/p?auth_token=***&n=1"},
        MaskCase{"password=p%40ss&user=me", "password=***&user=me"},
        MaskCase{"a=1&access_token=zz", "a=1&access_token=***"}, MaskCase{"secret=", "secret="},
        MaskCase{"plain text", "plain text"},
        // The device login's polling code; words that merely end in "code" stay.
        MaskCase{"code=ABCD1234&x=1", "code=***&x=1"},
        MaskCase{"device_code=ZZ", "device_code=***"},
        MaskCase{"encode=1&zipcode=2", "encode=1&zipcode=2"},
        // JSON members, whatever their value.
        MaskCase{R"({"password":"Pa\"pas","user":"ann"})", R"({"password":"***","user":"ann"})"},
        MaskCase{R"({"access_token" : "t1", "n": 1})", R"({"access_token" : "***", "n": 1})"},
        MaskCase{R"({"key": 12345, "auth": {"a": ["b"]}, "x": true})",
                 R"({"key": ***, "auth": ***, "x": true})"},
        MaskCase{R"(["code", "password"])", R"(["code", "password"])"},
        // A user and password in a URL; an "@" after the host is no such thing.
        MaskCase{"GET https://ann:Papas@h/p?q=1", "GET https://***@h/p?q=1"},
        MaskCase{"https://key@h:8443/", "https://***@h:8443/"},
        MaskCase{"https://h/a@b?c=d@e", "https://h/a@b?c=d@e"}),
    velmora_test::PrintedName());

} // namespace

namespace {

// Walks the shared objects mapped into this process and looks for the name in their paths. The
// callback is a plain function pointer, so the lambda captures nothing and gets the flag through
// data; returning 0 continues the walk.
bool libcurlLoaded() {
    bool found = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (std::string_view(info->dlpi_name).find("libcurl") != std::string_view::npos)
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

// Run by the test below in a process of its own, where nothing has loaded libcurl before.
TEST(HttpStartChild, DISABLED_LibcurlIsLoadedByTheFirstRequestOnly) {
    // Holds only if the test program itself is not linked with libcurl, directly or through
    // another library.
    ASSERT_FALSE(libcurlLoaded()) << "loaded before any client";
    EventLoop loop{EventLoop::ClockMode::Virtual};
    CurlHttpClient http(loop);
    ASSERT_FALSE(libcurlLoaded()) << "loaded by a client that has made no request";
    bool answered = false;
    // Nothing listens on the port, so the request ends without a server. Only the fact that it
    // completes matters, not its result.
    http.request({.url = "https://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/"},
                 [&](const HttpResponse&) { answered = true; });
    // Checked before the loop turns: the library is loaded within the call to request().
    EXPECT_TRUE(libcurlLoaded());
    ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS));
    EXPECT_TRUE(answered);
}

TEST(HttpStart, LibcurlIsLoadedByTheFirstRequestOnly) {
    // Starts this same program again, since other tests in this process may already have loaded
    // libcurl. The path is quoted in the command for the shell's sake. The child test and the
    // filter must be renamed together, because googletest by default also exits with 0 when a
    // filter selects nothing.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter="
                                "HttpStartChild.DISABLED_LibcurlIsLoadedByTheFirstRequestOnly"
                                " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run " << command << " to see why";
}

} // namespace
