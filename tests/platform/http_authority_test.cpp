// Certificate authorities against loopback HTTPS servers: each client trusts the system's
// and its own extra authority, never another client's, however the shared stores are reused.
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"
#include "support/https_test_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using platform::CurlHttpClient;
using platform::EventLoop;
using platform::HttpResponse;
using testsupport::HttpsServer;
using testsupport::TestCertificates;

namespace {

// Bounds the wait in settle, so a request that never ends fails the test and does not hang it.
constexpr std::int64_t SETTLE_LIMIT_MS = 30000;

// Two servers give the same answer and differ only in their certificates, so which of them a
// client reaches depends on the authority it was given.
class HttpAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& certs = TestCertificates::get();
        ours = serve(certs.serverCert, certs.serverKey);
        rogue = serve(certs.rogueCert, certs.rogueKey);
    }

    static std::unique_ptr<HttpsServer> serve(const std::string& cert, const std::string& key) {
        auto server = std::make_unique<HttpsServer>(cert, key);
        server->http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        server->start();
        return server;
    }

    // Whether a client trusting caFile reaches each server: {ours, rogue}.
    std::pair<bool, bool> reaches(const std::string& caFile) {
        // Each call makes a new client on the same loop, so anything carried from one call to the
        // next comes from what clients share. A refused certificate arrives as an error answer and
        // leaves its flag false.
        CurlHttpClient http(loop, {.caFile = caFile});
        bool toOurs = false, toRogue = false;
        http.request({.url = ours->url("/hello")},
                     [&](const HttpResponse& r) { toOurs = !r.isError && r.text == "hello"; });
        http.request({.url = rogue->url("/hello")},
                     [&](const HttpResponse& r) { toRogue = !r.isError && r.text == "hello"; });
        EXPECT_TRUE(loop.settle(SETTLE_LIMIT_MS));
        return {toOurs, toRogue};
    }

    EventLoop loop{EventLoop::ClockMode::Virtual};
    std::unique_ptr<HttpsServer> ours, rogue;
};

TEST_F(HttpAuthorityTest, EachClientTrustsItsOwnAuthorityOnly) {
    const auto& certs = TestCertificates::get();
    // Twice over: the stores made for the first clients serve the later ones unmixed.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(reaches(certs.caFile), std::pair(true, false));
        EXPECT_EQ(reaches(certs.rogueCaFile), std::pair(false, true));
        // With no extra authority neither server is reached, although stores holding each
        // authority were used just before.
        EXPECT_EQ(reaches(""), std::pair(false, false));
    }
}

TEST_F(HttpAuthorityTest, AReplacedAuthorityFileIsReadAgain) {
    const auto& certs = TestCertificates::get();
    const std::string path = certs.dir + "/replaced-ca.pem";
    std::filesystem::copy_file(certs.caFile, path,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(reaches(path), std::pair(true, false));
    const std::string next = path + ".next";
    // The new authority is written under another name and renamed over the old one, so the path
    // never holds a half-written file. The path given to the client stays the same; only the file
    // behind it changes.
    std::filesystem::copy_file(certs.rogueCaFile, next,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(next, path);
    EXPECT_EQ(reaches(path), std::pair(false, true));
    std::filesystem::remove(path);
    // Once the file is gone, the authority read from it earlier must not be used in its place.
    EXPECT_EQ(reaches(path), std::pair(false, false));
}

} // namespace
