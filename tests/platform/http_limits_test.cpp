// The HTTP client's limits against hostile loopback HTTPS servers: answers beyond the size cap
// (long, endless or compressed), and compressed answers only for callers that ask.
#include "platform/base/curl_http.h"
#include "platform/base/event_loop.h"
#include "support/https_test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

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
    static const std::string bomb = [] {
        z_stream z{};
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        const std::string zeros(MIB, '\0');
        std::string out;
        char buffer[16384];
        for (int i = 0; i < 64; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = static_cast<uInt>(zeros.size());
            const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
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
            std::string seen = "[";
            seen += req.get_header_value("Accept-Encoding");
            res.set_content(seen + "]", "text/plain");
        });
        server->start();
    }

    void TearDown() override { server->stop(); }

    std::unique_ptr<CurlHttpClient> client(HttpOptions options = {}) {
        if (options.caFile.empty()) options.caFile = TestCertificates::get().caFile;
        return std::make_unique<CurlHttpClient>(loop, std::move(options));
    }

    void settle() { ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS)) << "requests still in flight"; }

    EventLoop loop{EventLoop::ClockMode::Virtual};
    std::unique_ptr<HttpsServer> server;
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

const LimitCase LIMIT_CASES[] = {
    {"withinTheCap", "/big/1000000", false, {.maxAnswerBytes = MIB}, nullptr, 1000000},
    {"overTheCap", "/big/2000000", false, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
    {"overTheDefaultCap", "/big/17000000", false, {}, "larger than 16777216 bytes", 0},
    {"endlessChunks", "/endless", false, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
    {"compressionBomb", "/bomb", true, {.maxAnswerBytes = MIB}, "larger than 1048576 bytes", 0},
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
    ASSERT_EQ(calls, 1);
    if (c.failure) {
        EXPECT_TRUE(last.isError) << last.text.size() << " bytes arrived";
        EXPECT_THAT(last.text, HasSubstr(c.failure));
    } else {
        EXPECT_FALSE(last.isError) << last.text;
        EXPECT_EQ(last.text.size(), c.answerSize);
    }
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

} // namespace
