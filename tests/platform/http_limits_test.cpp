// The HTTP client's limits against hostile loopback HTTPS servers: answers beyond the size cap
// (long, endless or compressed), compressed answers only for callers that ask, servers that
// dribble, and connections capped per host with the rest waiting their turn.
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"
#include "support/https_test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

using platform::CurlHttpClient;
using platform::EventLoop;
using platform::HttpOptions;
using platform::HttpResponse;
using ::testing::HasSubstr;
using testsupport::HttpsServer;
using testsupport::TestCertificates;

namespace {

constexpr std::int64_t SETTLE_LIMIT_MS = 30000;
constexpr std::size_t MIB = 1024 * 1024;

// 64 MiB of zeros in gzip: about 64 KiB on the wire.
const std::string& gzipBomb() {
    // Built once, on the first request for it. The initialization of a local static is
    // thread-safe, which matters because the server's handlers ask for it.
    static const std::string bomb = [] {
        z_stream z{};
        // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer in
        // place of its own format.
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        const std::string zeros(MIB, '\0');
        std::string out;
        char buffer[16384];
        for (int i = 0; i < 64; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(zeros.size());
            // Only the last of the 64 rounds finishes the stream, so the 64 pieces of 1 MiB become
            // one gzip member.
            const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means deflate may have more to give, so it is called again
            // until it leaves room. Each pass keeps just the bytes written, the buffer size less
            // avail_out.
            do {
                z.next_out = reinterpret_cast<Bytef*>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                out.append(buffer, sizeof buffer - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }();
    return bomb;
}

class HttpLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = TestCertificates::get();
        server = std::make_unique<HttpsServer>(certs.serverCert, certs.serverKey);
        auto& http = server->http;
        // Raised far above the number of requests in these tests, so the server does not close a
        // connection by count and spoil the check that connections are reused.
        http.set_keep_alive_max_count(1000);
        http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        http.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'b'),
                            "application/octet-stream");
        });
        http.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // Chunks without end, as far as any client should care (64 MiB bounds the test).
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 static const std::string chunk(64 * 1024, 'e');
                                                 // The offset counts the body bytes sent so far, so
                                                 // the stream ends after 1024 chunks of 64 KiB. When
                                                 // the client has hung up, the failed write below
                                                 // ends it sooner.
                                                 if (offset >= 64 * MIB) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
        http.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(gzipBomb(), "application/octet-stream");
        });
        http.Get("/encoding", [](const httplib::Request& req, httplib::Response& res) {
            // The brackets make a request without the header answer "[]", which differs from an
            // answer that never came.
            std::string seen = "[";
            seen += req.get_header_value("Accept-Encoding");
            res.set_content(seen + "]", "text/plain");
        });
        http.Get(R"(/dribble/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // One byte every 200 ms: never silent for long, never done soon.
            const std::size_t bytes = std::stoul(req.matches[1]);
            // The number in the path sets the duration: /dribble/25 takes about 5 seconds,
            // /dribble/10 about 2 and /dribble/3 about 0.6.
            res.set_chunked_content_provider(
                "text/plain", [bytes](size_t offset, httplib::DataSink& sink) {
                    if (offset >= bytes) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return sink.write("d", 1);
                });
        });
        http.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads, so the count is atomic and the maximum and the
            // port set are guarded by the mutex. The client's port stands for its connection:
            // requests that share a connection show the same one.
            const int now = ++active;
            {
                std::lock_guard lock(mutex);
                mostActive = std::max(mostActive, now);
                ports.insert(req.remote_port);
            }
            // Holds the request long enough for others to overlap with it; otherwise mostActive
            // could stay low without any cap.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            --active;
            res.set_content("slow", "text/plain");
        });
        server->start();
    }

    // The handlers use active, mutex and ports, which are declared after server and so destroyed
    // before it. Stopping the server first keeps a handler from touching them too late.
    void TearDown() override { server->stop(); }

    std::unique_ptr<CurlHttpClient> client(HttpOptions options = {}) {
        // Fills in the authority of the test server unless the caller named one; without it
        // requests would fail on the certificate before reaching a limit.
        if (options.caFile.empty()) options.caFile = TestCertificates::get().caFile;
        return std::make_unique<CurlHttpClient>(loop, std::move(options));
    }

    void settle() { ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS)) << "requests still in flight"; }

    EventLoop loop{EventLoop::ClockMode::Virtual};
    std::unique_ptr<HttpsServer> server;
    std::atomic<int> active{0};
    std::mutex mutex;
    int mostActive = 0;
    std::set<int> ports;
};

struct LimitCase {
    const char* name;
    const char* path;
    bool compressed; // the caller asks for a compressed answer
    HttpOptions options;
    const char* failure;    // part of the failure's text; nullptr: the answer arrives whole
    std::size_t answerSize; // when it arrives
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

// Sizes are chosen on both sides of the cap: 1000000 is below 1048576 and 2000000 above it, and
// 17000000 is just above the default of 16777216. The bomb is about 64 KiB on the wire, well
// within its cap, so it fails only if the decoded bytes are counted. The dribble needs about 5
// seconds against a deadline of 1.
const LimitCase LIMIT_CASES[] = {
    {"withinTheCap", "/big/1000000", false, {.maxAnswerBytes = MIB}, nullptr, 1000000},
    {"overTheCap", "/big/2000000", false, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
    {"overTheDefaultCap", "/big/17000000", false, {}, "larger than 16777216 bytes", 0},
    {"endlessChunks", "/endless", false, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
    {"compressionBomb", "/bomb", true, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
    {"dribbling",
     "/dribble/25",
     false,
     {.deadlineMs = 1000},
     "no complete answer within 1000 ms",
     0},
};

class HttpLimitTest : public HttpLimitsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(HttpLimitTest, EndsWithTheErrorFlagPastTheLimit) {
    const LimitCase& c = GetParam();
    auto http = client(c.options);
    int calls = 0;
    HttpResponse last;
    http->request({.url = server->url(c.path), .acceptCompressed = c.compressed},
                  [&](const HttpResponse& r) {
                      ++calls;
                      last = r;
                  });
    settle();
    // The callback must run exactly once, also when the client cuts the transfer off itself.
    ASSERT_EQ(calls, 1);
    if (c.failure) {
        EXPECT_TRUE(last.isError) << last.text.size() << " bytes arrived";
        EXPECT_THAT(last.text, HasSubstr(c.failure));
    } else {
        EXPECT_FALSE(last.isError) << last.text;
        EXPECT_EQ(last.text.size(), c.answerSize);
    }
    // A request that was cut off must not stay counted as work of the loop.
    EXPECT_EQ(loop.workInFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, HttpLimitTest, ::testing::ValuesIn(LIMIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpLimitsTest, AsksForCompressionOnlyWhenTheCallerWantsIt) {
    auto http = client();
    std::string plain, compressed;
    http->request({.url = server->url("/encoding")},
                  [&](const HttpResponse& r) { plain = r.text; });
    http->request({.url = server->url("/encoding"), .acceptCompressed = true},
                  [&](const HttpResponse& r) { compressed = r.text; });
    settle();
    EXPECT_EQ(plain, "[]");
    // Answered compressed (the server packs text it may) and handed over decoded.
    EXPECT_THAT(compressed, HasSubstr("gzip"));
}

struct PerHostCase {
    const char* name;
    int cap; // 0: the default
    int requests;
    friend void PrintTo(const PerHostCase& c, std::ostream* os) { *os << c.name; }
};

class HttpPerHostTest : public HttpLimitsTest, public ::testing::WithParamInterface<PerHostCase> {};

TEST_P(HttpPerHostTest, CapsAndReusesConnections) {
    const PerHostCase& c = GetParam();
    HttpOptions options;
    if (c.cap) options.maxConnectionsPerHost = c.cap;
    // Read back from the options, so the "byDefault" case follows whatever the default is.
    const int cap = options.maxConnectionsPerHost;
    auto http = client(options);
    int ok = 0;
    for (int i = 0; i < c.requests; ++i) {
        http->request({.url = server->url("/slow")},
                      [&ok](const HttpResponse& r) { ok += !r.isError && r.text == "slow"; });
    }
    // Taken before the loop runs: requests that wait for a connection count as in flight too, so
    // with a cap of 2 all 12 are counted.
    EXPECT_EQ(http->inFlight(), static_cast<std::size_t>(c.requests));
    settle();
    EXPECT_EQ(ok, c.requests);
    // The server's threads write these values under the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_LE(mostActive, cap);
    // Each new connection would normally bring a new port, so 12 requests over at most 2 ports
    // show that connections were used again.
    EXPECT_LE(ports.size(), static_cast<std::size_t>(cap)) << "connections were not reused";
}

INSTANTIATE_TEST_SUITE_P(Hosts, HttpPerHostTest,
                         ::testing::Values(PerHostCase{"two", 2, 12},
                                           PerHostCase{"byDefault", 0, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpLimitsTest, AWaitingRequestIsNeitherStalledNorPastItsDeadline) {
    // Waiting longer than the stall time for the one connection is not a stall.
    {
        // The first answer takes about 2 seconds but is never silent for 1, so it is not stalled.
        // The second request waits those 2 seconds for the only connection, longer than the stall
        // time, and must still be served. One connection also fixes the order of the answers.
        auto http = client({.stallTimeoutMs = 1000, .maxConnectionsPerHost = 1});
        std::vector<HttpResponse> seen;
        auto keep = [&seen](const HttpResponse& r) { seen.push_back(r); };
        http->request({.url = server->url("/dribble/10")}, keep);
        http->request({.url = server->url("/hello")}, keep);
        settle();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].text, "dddddddddd");
        EXPECT_EQ(seen[1].text, "hello");
    }
    // The deadline counts from the start of the transfer: a request that waited for the one
    // connection longer than the deadline still gets its whole time.
    {
        // The first request needs about 5 seconds and is cut at 1.5. The second then takes about
        // 0.6, ending some 2.1 seconds after it was made. Counted from the request it would be
        // past the deadline; counted from the start of its transfer it has time to spare.
        auto http = client({.deadlineMs = 1500, .maxConnectionsPerHost = 1});
        std::vector<HttpResponse> seen;
        auto keep = [&seen](const HttpResponse& r) { seen.push_back(r); };
        http->request({.url = server->url("/dribble/25")}, keep);
        http->request({.url = server->url("/dribble/3")}, keep);
        settle();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(seen[0].isError);
        EXPECT_THAT(seen[0].text, HasSubstr("no complete answer within 1500 ms"));
        EXPECT_FALSE(seen[1].isError) << seen[1].text;
        EXPECT_EQ(seen[1].text, "ddd");
    }
}

} // namespace
