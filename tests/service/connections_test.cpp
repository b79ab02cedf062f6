// The service keeps serving while idle and slow clients hold connections: enough workers for
// many at once, and a time limit on requests that arrive too slowly, which never cuts a
// request while it is being answered.
#include "service_fixture.h"

#include <arpa/inet.h>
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

// A TLS client that sends its request one byte at a time.
class SlowClient {
public:
    explicit SlowClient(int port) : _ctx(SSL_CTX_new(TLS_client_method())) {
        _fd = connectTo(port);
        _ssl = SSL_new(_ctx);
        SSL_set_fd(_ssl, _fd);
        _connected = _fd >= 0 && SSL_connect(_ssl) == 1;
    }
    ~SlowClient() {
        SSL_free(_ssl);
        SSL_CTX_free(_ctx);
        if (_fd >= 0) ::close(_fd);
    }
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;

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

private:
    SSL_CTX* _ctx;
    SSL* _ssl = nullptr;
    int _fd = -1;
    bool _connected = false;
};

service::Config withRequestLimit(int ms) {
    service::Config config = LocalService::defaults();
    config.requestLimitMs = ms;
    return config;
}

TEST(Connections, IdleConnectionsLeaveRoomForARequest) {
    LocalService local;
    // More than the workers of old: each held one until its client's silence timed out.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(connectTo(local.server->port()));
    auto cli = local.client();
    // Shorter than the service's silence limit: the answer must not wait for it.
    cli->set_connection_timeout(3);
    cli->set_read_timeout(3);
    Answer answer = call(*cli, "GET", "info.json", "");
    EXPECT_TRUE(answer.delivered) << "no answer while 40 idle connections were open";
    for (int fd : idle)
        if (fd >= 0) ::close(fd);
}

TEST(Connections, ARequestThatArrivesTooSlowlyIsCut) {
    LocalService local(withRequestLimit(1000));
    SlowClient slow(local.server->port());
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

} // namespace
} // namespace servicetest
