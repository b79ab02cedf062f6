// The client over real HTTPS: the libcurl HTTP client against a loopback server of the test
// that answers every request with what it received, decoded its own way.
#include "client/cloud_client.h"
#include "client/encoders.h"

#include "https_test_server.h"
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Json;
using testsupport::HttpsServer;
using testsupport::TestCertificates;

// The client sends through Tap and platform::CurlHttpClient to a local HttpsServer, whose echo
// handler replies with a JSON account of the request as the server parsed it. The fixture's
// listener stores the events, and seen() settles the loop and turns the one response back into
// that account, so a test compares what it gave the client with what the server decoded. Refusal
// and login paths get fixed replies instead, and those tests settle the loop themselves and read
// events or tap->last.
constexpr std::int64_t SETTLE_LIMIT_MS = 20000;

// Passes requests on and keeps the last answer the HTTP client gave.
class Tap : public platform::HttpClient {
public:
    // Holds only a reference, so the inner client has to outlive the Tap.
    explicit Tap(platform::HttpClient& inner) : _inner(inner) {}
    void request(platform::HttpRequest request, platform::HttpCompletion done) override {
        // Captures this, so the Tap must live as long as its requests are open. The answer is
        // stored before it is passed on, so last is already up to date when a listener runs.
        _inner.request(std::move(request), [this, done](const platform::HttpResponse& r) {
            last = r;
            done(r);
        });
    }
    void download(std::string url, std::string method, std::string path,
                  platform::DownloadCompletion done) override {
        _inner.download(std::move(url), std::move(method), std::move(path), std::move(done));
    }
    platform::HttpResponse last;

private:
    platform::HttpClient& _inner;
};

// The params come from the query and from a form body alike, which is why the tests also check
// method, content type and body. Of a name sent twice only one value would be kept.
void echo(const httplib::Request& req, httplib::Response& res) {
    Json params = Json::object();
    for (const auto& [name, value] : req.params)
        params[name] = value;
    const Json seen = {{"method", req.method},
                       {"path", req.path},
                       {"authorization", req.get_header_value("Authorization")},
                       {"contentType", req.get_header_value("Content-Type")},
                       {"body", req.body},
                       {"params", params}};
    // Matches anywhere in the path, so a leaderboard id of "missing" is enough to get the refusal.
    if (req.path.find("missing") != std::string::npos) {
        res.status = 404;
        res.set_content(R"({"errors":["Unknown leaderboard"]})", "application/json");
        return;
    }
    if (req.path == "/user_sessions/user_login.json") {
        res.set_content(R"({"auth_token":"tls-token"})", "application/json");
        return;
    }
    res.set_content(platform::encodeJson(seen), "application/json");
}

class OverHttps : public ::testing::Test {
protected:
    // Built from the server outwards: the server has to be started before its port goes into the
    // client's address, and curl gets the test's CA file so that the server's certificate is
    // accepted.
    void SetUp() override {
        const auto& certs = TestCertificates::get();
        server = std::make_unique<HttpsServer>(certs.serverCert, certs.serverKey);
        server->http.Get(".*", echo);
        server->http.Post(".*", echo);
        server->http.Put(".*", echo);
        server->http.Delete(".*", echo);
        server->start();
        curl = std::make_unique<platform::CurlHttpClient>(
            loop, platform::HttpOptions{.caFile = certs.caFile});
        tap = std::make_unique<Tap>(*curl);
        cloud = std::make_unique<client::cloudClient>(
            *tap, "127.0.0.1:" + std::to_string(server->port()), &loop);
        const client::CloudListener keep = [this](const client::cloudEvent& e) {
            events.push_back(e);
        };
        // The keys hold a space, "+", "/", "=", a colon and a non-ASCII letter, which a wrong
        // encoding step would change.
        cloud->init("access key+/=", "s3cret:é", keep);
        // The groups used below share one listener and so one list of events. A test for another
        // group has to set its listener here too, or seen() will find no event.
        cloud->chatRoom.setListener(keep);
        cloud->friends.setListener(keep);
        cloud->leaderboards.setListener(keep);
    }
    // The client refers to the tap and the tap to curl, so they go in that order, and the server
    // stops once nobody can call it.
    void TearDown() override {
        cloud.reset();
        tap.reset();
        curl.reset();
        server->stop();
    }

    // Settles the loop and gives what the server saw of the one request made.
    Json seen() {
        EXPECT_TRUE(loop.settle(SETTLE_LIMIT_MS)) << "requests still in flight";
        EXPECT_EQ(events.size(), 1u);
        // Falls back to an empty object, so a failed request shows as failed comparisons rather
        // than as a read of an absent response.
        if (events.size() != 1 || !events[0].response) return Json::object();
        const auto body = platform::decodeJson(*events[0].response);
        return body && body->is_object() ? *body : Json::object();
    }

    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<platform::CurlHttpClient> curl;
    std::unique_ptr<Tap> tap;
    std::unique_ptr<client::cloudClient> cloud;
    std::vector<client::cloudEvent> events;
};

TEST_F(OverHttps, TheBasicHeaderDecodesToTheKeys) {
    cloud->getInfo();
    Json s = seen();
    const std::string header = s.value("authorization", "");
    // rfind with position 0 can match only at the start, which makes it a prefix check; substr(6)
    // below then drops "Basic ".
    ASSERT_EQ(header.rfind("Basic ", 0), 0u) << header;
    EXPECT_EQ(client::base64Decode(header.substr(6)), "access key+/=:s3cret:é");
    EXPECT_EQ(s["path"], "/info.json");
}

TEST_F(OverHttps, FormParametersArriveIntactInTheBody) {
    const std::string message = "a&b=c+d\nline two é ü 100%";
    cloud->chatRoom.sendMessage("room1", message);
    Json s = seen();
    EXPECT_EQ(s["method"], "POST");
    EXPECT_EQ(s["path"], "/chats/room1/send_message.json");
    EXPECT_EQ(s["contentType"], "application/x-www-form-urlencoded");
    // A line feed travels as carriage return plus line feed.
    EXPECT_EQ(s["params"]["content"], "a&b=c+d\r\nline two é ü 100%");
    EXPECT_EQ(s["params"]["auth_token"], "");
}

TEST_F(OverHttps, DeleteParametersArriveIntactInTheQuery) {
    // Sends no request and raises no event, so seen() still finds exactly one.
    cloud->login(client::LoginRecord{.type = "session", .authToken = "t+k=n"});
    cloud->friends.remove("a&b=c+d é\n");
    Json s = seen();
    EXPECT_EQ(s["method"], "DELETE");
    EXPECT_EQ(s["path"], "/friends.json");
    EXPECT_EQ(s["body"], "");
    // Compares the whole set, so an extra parameter would fail as well. The line feed gains its
    // carriage return in a query just as in a body.
    EXPECT_EQ(s["params"], Json({{"auth_token", "t+k=n"}, {"user_id", "a&b=c+d é\r\n"}}));
}

TEST_F(OverHttps, PutParametersArriveIntactInTheQuery) {
    cloud->login(client::LoginRecord{.type = "session", .authToken = "t+k=n"});
    cloud->updateProfile({.displayName = "A&B=C+D é", .password = "p w\n&"});
    Json s = seen();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(tap->last.status, 200) << tap->last.text;
    EXPECT_EQ(s["method"], "PUT");
    EXPECT_EQ(s["body"], "");
    EXPECT_EQ(s["params"]["auth_token"], "t+k=n");
    // The displayName field travels under the name username.
    EXPECT_EQ(s["params"]["username"], "A&B=C+D é");
    EXPECT_EQ(s["params"]["password"], "p w\r\n&");
}

TEST_F(OverHttps, SearchKeywordArrivesIntact) {
    cloud->friends.find("new york & co");
    Json s = seen();
    EXPECT_EQ(s["method"], "GET");
    // The keyword is the only parameter: this call sends no auth_token.
    EXPECT_EQ(s["params"], Json({{"keyword", "new york & co"}}));
}

TEST_F(OverHttps, ARefusalBodyArrivesAsASuccess) {
    cloud->leaderboards.getScores("missing");
    ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, std::nullopt);
    EXPECT_EQ(events[0].response, R"({"errors":["Unknown leaderboard"]})");
    // The status can be seen only through the tap, as the event looks like any success.
    EXPECT_EQ(tap->last.status, 404);
}

TEST_F(OverHttps, ALoginSetsTheToken) {
    EXPECT_TRUE(
        cloud->login(client::LoginRecord{.type = "user", .email = "a@b.c", .password = "pw"}));
    ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].error, std::nullopt);
    EXPECT_TRUE(cloud->isLoggedIn);
    EXPECT_EQ(cloud->getAuthToken(), "tls-token");
}

TEST_F(OverHttps, ARefusedConnectionArrivesAsAnErrorWithTheClientsText) {
    // HC_URL is read when a request is made, so changing it after construction redirects the next
    // calls to a port where nothing listens.
    cloud->HC_URL = "127.0.0.1:" + std::to_string(testsupport::unusedPort());
    cloud->leaderboards.getAll();
    cloud->friends.find("x");
    ASSERT_TRUE(loop.settle(SETTLE_LIMIT_MS));
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) {
        ASSERT_TRUE(e.error.has_value());
        EXPECT_FALSE(e.error->empty());
        EXPECT_EQ(e.response, std::nullopt);
    }
    EXPECT_TRUE(tap->last.isError);
    // tap->last holds the answer that came in last, so it is compared with the later of the two
    // events.
    EXPECT_EQ(events[1].error, tap->last.text);
}

} // namespace
