// The service keeps serving while idle, half-open and slow clients hold connections: they
// wait in the front without a worker, and a time limit cuts requests that arrive too slowly,
// never one being answered. Requests are framed as the wire says: several in one write, a
// chunked body, an expectation of "100 Continue", and a Content-Length that cannot be trusted
// (refused, and the connection closed, so nothing after it is taken as a request).
#include "service_fixture.h"

#include "service/responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servicetest {
namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// A TLS client that writes raw bytes: a request a byte at a time, or several at once.
class RawClient {
public:
    explicit RawClient(int port) : _ctx(SSL_CTX_new(TLS_client_method())) {
        _fd = connectTo(port);
        _ssl = SSL_new(_ctx);
        SSL_set_fd(_ssl, _fd);
        _connected = _fd >= 0 && SSL_connect(_ssl) == 1;
    }
    ~RawClient() {
        SSL_free(_ssl);
        SSL_CTX_free(_ctx);
        if (_fd >= 0) ::close(_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return _connected; }
    bool send(const std::string& bytes) {
        return SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    // The service ended the connection.
    bool cut() {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char c = 0;
        return SSL_read(_ssl, &c, 1) <= 0;
    }
    // What arrives until the service closes the connection, or `until` is seen; at most
    // timeoutMs of waiting.
    std::string read(int timeoutMs, const std::string& until = "") {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char chunk[4096];
        while (until.empty() || text.find(until) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{_fd, POLLIN, 0};
            if (SSL_pending(_ssl) == 0 &&
                (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0))
                break;
            int n = SSL_read(_ssl, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<size_t>(n));
        }
        return text;
    }

private:
    SSL_CTX* _ctx;
    SSL* _ssl = nullptr;
    int _fd = -1;
    bool _connected = false;
};

// Connections that never finish their TLS handshake: the client's first message, then nothing.
class HalfOpen {
public:
    HalfOpen() : _ctx(SSL_CTX_new(TLS_client_method())) {}
    ~HalfOpen() {
        for (SSL* ssl : _ssl)
            SSL_free(ssl);
        for (int fd : _fds)
            ::close(fd);
        SSL_CTX_free(_ctx);
    }
    HalfOpen(const HalfOpen&) = delete;
    HalfOpen& operator=(const HalfOpen&) = delete;

    bool open(int port) {
        int fd = connectTo(port);
        if (fd < 0) return false;
        _fds.push_back(fd);
        SSL* ssl = SSL_new(_ctx);
        _ssl.push_back(ssl);
        SSL_set_fd(ssl, fd);
        SSL_set_connect_state(ssl);
        // The hello is sent in full; the answer is never read. When the answer is there at
        // once, the handshake ends instead: a connection held as well, idle after it.
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        int r = SSL_do_handshake(ssl);
        return r == 1 || SSL_get_error(ssl, r) == SSL_ERROR_WANT_READ;
    }
    // The service has answered every hello (and waits for the rest).
    bool answered(int timeoutMs) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int fd : _fds) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
        }
        return true;
    }

private:
    SSL_CTX* _ctx;
    std::vector<int> _fds;
    std::vector<SSL*> _ssl;
};

std::string basicAuthorization() {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain = std::string(ACCESS_KEY) + ":" + SECRET_KEY;
    std::string out;
    for (size_t i = 0; i < plain.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(plain[i]) << 16;
        if (i + 1 < plain.size()) n |= static_cast<uint8_t>(plain[i + 1]) << 8;
        if (i + 2 < plain.size()) n |= static_cast<uint8_t>(plain[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < plain.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < plain.size() ? digits[n & 63] : '=';
    }
    return "Authorization: Basic " + out + "\r\n";
}

struct Exchange {
    int status;
    std::string body;
};

// The answers in a stream of them, each framed by its Content-Length.
std::vector<Exchange> answersIn(const std::string& text) {
    std::vector<Exchange> answers;
    size_t at = 0;
    while (text.compare(at, 9, "HTTP/1.1 ") == 0) {
        size_t headEnd = text.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) break;
        std::string head = text.substr(at, headEnd - at);
        size_t length = 0;
        if (auto field = head.find("Content-Length: "); field != std::string::npos)
            length = std::stoul(head.substr(field + 16));
        answers.push_back({std::stoi(text.substr(at + 9, 3)), text.substr(headEnd + 4, length)});
        at = headEnd + 4 + length;
    }
    return answers;
}

service::Config withRequestLimit(int ms) {
    service::Config config = LocalService::defaults();
    config.requestLimitMs = ms;
    return config;
}

TEST(Connections, IdleAndHalfOpenConnectionsLeaveRoomForARequest) {
    // Limits longer than the test, so that every connection stays held throughout.
    service::Config config = LocalService::defaults();
    config.idleLimitS = 120;
    config.requestLimitMs = 120000;
    LocalService local(config);
    // Several times the workers: each of them used to hold one of these.
    constexpr int HELD = 150;
    std::vector<int> idle;
    HalfOpen halfOpen;
    int opened = 0;
    for (int i = 0; i < HELD; ++i) {
        int fd = connectTo(local.server->port());
        if (fd >= 0) idle.push_back(fd);
        opened += halfOpen.open(local.server->port()) ? 1 : 0;
    }
    EXPECT_EQ(idle.size(), size_t{HELD});
    EXPECT_EQ(opened, HELD);
    // Handshakes cost the sanitizer build dearly: the bound is generous.
    EXPECT_TRUE(halfOpen.answered(60000)) << "some hellos were left unanswered";
    // The client's own limits (20 s at most) are far shorter than the service's: the answer
    // must not wait for any held connection.
    Answer answer = call(*local.client(), "GET", "info.json", "");
    EXPECT_TRUE(answer.delivered) << "no answer while the connections were held";
    EXPECT_EQ(answer.status, 200) << answer.text;
    for (int fd : idle)
        ::close(fd);
}

TEST(Connections, ARequestThatArrivesTooSlowlyIsCut) {
    LocalService local(withRequestLimit(1000));
    RawClient slow(local.server->port());
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send("GET /leaderboards.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    // A byte every 200 ms never lets the connection fall silent for long; 50 of them take
    // ten times the limit.
    bool cut = false;
    for (int i = 0; i < 50 && !cut; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cut = slow.cut() || !slow.send("s");
    }
    EXPECT_TRUE(cut) << "the slow request held its connection for 10 s";
    // Others are served meanwhile and after.
    Answer answer = call(*local.client(), "GET", "info.json", "");
    EXPECT_TRUE(answer.delivered);
}

TEST(Connections, AnAnswerThatTakesLongerThanTheLimitIsNotCut) {
    LocalService local(withRequestLimit(1000));
    auto cli = local.client();
    Answer fault = call(*cli, "POST", "admin/faults", "kind=delay&delay_ms=2500");
    ASSERT_EQ(fault.status, 200) << fault.text;
    Answer slow = call(*cli, "GET", "info.json", "");
    EXPECT_TRUE(slow.delivered);
    EXPECT_EQ(slow.status, 200) << slow.text;
}

const std::string HOST = "Host: 127.0.0.1\r\n";

std::string forgot(const std::string& framing, const std::string& body) {
    return "POST /users/forgot.json HTTP/1.1\r\n" + HOST + basicAuthorization() +
           "Content-Type: application/x-www-form-urlencoded\r\n" + framing + "\r\n" + body;
}

// The last request asks the service to close the connection after its answer.
std::string infoGet(bool last = true) {
    return "GET /info.json HTTP/1.1\r\n" + HOST + basicAuthorization() +
           (last ? "Connection: close\r\n" : "") + "\r\n";
}

struct FramingCase {
    const char* name;
    std::string bytes; // written at once
    std::vector<int> statuses;
    const char* error = "Bad Content-Length header"; // the text of a refusal
};

const std::string EMAIL = "email=a%40b.c";

class RequestFraming : public ::testing::TestWithParam<FramingCase> {
protected:
    static void SetUpTestSuite() { _local = new LocalService(); }
    static void TearDownTestSuite() {
        delete _local;
        _local = nullptr;
    }
    static LocalService* _local;
};
LocalService* RequestFraming::_local = nullptr;

TEST_P(RequestFraming, EachRequestIsAnsweredAsItsFramingSays) {
    const FramingCase& c = GetParam();
    RawClient raw(_local->server->port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(c.bytes));
    auto answers = answersIn(raw.read(10000));
    std::vector<int> statuses;
    for (const auto& answer : answers) {
        statuses.push_back(answer.status);
        Json body = Json::parse(answer.body, nullptr, false);
        EXPECT_TRUE(body.is_object()) << answer.body;
        if (answer.status >= 400) {
            EXPECT_EQ(body.value("errors", Json::array()).dump(), Json::array({c.error}).dump());
        }
    }
    EXPECT_EQ(statuses, c.statuses);
}

const FramingCase FRAMING_CASES[] = {
    {"lengthOnce", forgot("Content-Length: 13\r\n", EMAIL) + infoGet(), {200, 200}},
    {"twoInOneWrite", infoGet(false) + infoGet(), {200, 200}},
    {"chunkedBody",
     forgot("Transfer-Encoding: chunked\r\n", "d\r\n" + EMAIL + "\r\n0\r\n\r\n") + infoGet(),
     {200, 200}},
    // Refused, and the connection ends: the bytes behind are no request of their own.
    {"lengthRepeated",
     forgot("Content-Length: 13\r\nContent-Length: 13\r\n", EMAIL) + infoGet(),
     {400}},
    {"lengthsConflict",
     forgot("Content-Length: 5\r\nContent-Length: 500\r\n", EMAIL) + infoGet(),
     {400}},
    {"lengthNegative", forgot("Content-Length: -1\r\n", EMAIL) + infoGet(), {400}},
    {"lengthNotANumber", forgot("Content-Length: 13 bytes\r\n", EMAIL) + infoGet(), {400}},
    {"lengthAsAList", forgot("Content-Length: 13, 13\r\n", EMAIL) + infoGet(), {400}},
    // A request hidden in a body that one reader frames by its length, another by its chunks.
    {"lengthWithChunked",
     forgot("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n" + infoGet()),
     {400},
     "Content-Length and Transfer-Encoding together"},
    {"blankBeforeColon",
     forgot("Transfer-Encoding : chunked\r\n", "0\r\n\r\n" + infoGet()),
     {400},
     "Bad header field"},
    {"nulInAField",
     forgot(std::string("X-Note: a\0b\r\nContent-Length: 13\r\n", 33), EMAIL) + infoGet(),
     {400},
     "Bad header field"},
    // Refused as soon as the chunks pass the limit: the rest is never read.
    {"chunkedBeyondTheLimit",
     forgot("Transfer-Encoding: chunked\r\n",
            "8000\r\n" + std::string(0x8000, 'a') + "\r\n8001\r\n"),
     {413},
     "The request body is too large"},
};

INSTANTIATE_TEST_SUITE_P(Requests, RequestFraming, ::testing::ValuesIn(FRAMING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Connections, AnExpectedContinueLetsTheBodyFollow) {
    LocalService local;
    RawClient raw(local.server->port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(
        forgot("Expect: 100-continue\r\nContent-Length: 13\r\nConnection: close\r\n", "")));
    // The client sends its body only after this.
    std::string interim = raw.read(5000, "\r\n\r\n");
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(raw.send(EMAIL));
    auto answers = answersIn(raw.read(5000));
    ASSERT_EQ(answers.size(), 1u) << "one final answer, and no second 100";
    EXPECT_EQ(answers[0].status, 200) << answers[0].body;
}

TEST(Connections, AConnectionCarriesHundredsOfRequestsAndIsToldOfItsLast) {
    LocalService local;
    RawClient raw(local.server->port());
    ASSERT_TRUE(raw.connected());
    // One more than the limit, in one write: the last answered says it closes the connection,
    // and the one behind it is never taken.
    constexpr int LIMIT = service::Responder::MAX_REQUESTS;
    static_assert(LIMIT >= 100, "a sign-in's requests would cost a handshake every few");
    std::string requests;
    for (int i = 0; i <= LIMIT; ++i)
        requests += infoGet(false);
    ASSERT_TRUE(raw.send(requests));
    const std::string text = raw.read(60000);
    auto answers = answersIn(text);
    ASSERT_EQ(answers.size(), size_t{LIMIT});
    for (const auto& answer : answers)
        ASSERT_EQ(answer.status, 200) << answer.body;
    size_t closes = 0;
    for (size_t at = text.find("Connection: close"); at != std::string::npos;
         at = text.find("Connection: close", at + 1))
        ++closes;
    EXPECT_EQ(closes, 1u);
    EXPECT_LT(text.find("Keep-Alive: timeout=5, max=" + std::to_string(LIMIT)), text.size());
}

// A body that arrives slowly waits in the front like a slow head: with more such clients than
// workers, a plain request is still answered at once. The chunked body with an expectation
// was read by a worker before.
TEST(Connections, SlowBodiesHoldNoWorker) {
    service::Config config = LocalService::defaults();
    config.workers = 2;
    config.requestLimitMs = 120000;
    config.idleLimitS = 120;
    LocalService local(config);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (const std::string& framing :
         {std::string("Transfer-Encoding: chunked\r\n"), std::string("Content-Length: 13\r\n")}) {
        for (int i = 0; i < 3; ++i) {
            auto raw = std::make_unique<RawClient>(local.server->port());
            ASSERT_TRUE(raw->connected());
            ASSERT_TRUE(raw->send(forgot("Expect: 100-continue\r\n" + framing, "")));
            EXPECT_EQ(raw->read(10000, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
            ASSERT_TRUE(raw->send(framing.starts_with("Transfer") ? "d\r\nem" : "em"));
            slow.push_back(std::move(raw));
        }
    }
    auto cli = local.client();
    cli->set_read_timeout(10);
    Answer answer = call(*cli, "GET", "info.json", "");
    EXPECT_TRUE(answer.delivered) << "no answer while slow bodies arrived";
    EXPECT_EQ(answer.status, 200) << answer.text;
    // The slow ones end well when their bodies are whole.
    ASSERT_TRUE(slow[0]->send("ail=a%40b.c\r\n0\r\n\r\n"));
    auto answers = answersIn(slow[0]->read(10000, "}"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200) << answers[0].body;
}

// A known path asked with a method it does not serve names those it does; every refusal of
// the routes is the JSON of errors.
TEST(Connections, AKnownPathNamesItsMethods) {
    LocalService local;
    auto cli = local.client();
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* allow;
    };
    const Case cases[] = {
        {"OPTIONS", "/info.json", 405, "GET"},
        {"PATCH", "/my_profile.json", 405, "GET, PUT"},
        {"DELETE", "/leaderboards/6b6d68000000000000000001/scores.json", 405, "GET, POST"},
        {"OPTIONS", "/no/such/path.json", 404, ""},
    };
    for (const Case& c : cases) {
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto result = cli->send(req);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(result->get_header_value("Allow"), c.allow) << c.method << " " << c.path;
        Json body = Json::parse(result->body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body["errors"].is_array()) << result->body;
    }
}

} // namespace
} // namespace servicetest
