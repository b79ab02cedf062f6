// Time limits for the connections of the HTTPS front. A connection must complete its TLS
// handshake and its request within the limit from its start, and each further request within
// the limit from the answer before it; otherwise it is shut down, so clients that send slowly
// or not at all cannot hold the server's workers. A request being handled or answered is
// never cut.
//
//   service::ConnectionWatch watch(10000);
//   watch.attach(server.ssl_context());       // before the server accepts
//   watch.busy(req.ssl);  ...  watch.idle(req.ssl);   // around each request's handling
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace service {

class ConnectionWatch {
public:
    explicit ConnectionWatch(std::int64_t limitMs);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Watches every connection made with ctx from its handshake on. The watch must outlive
    // the connections.
    void attach(SSL_CTX* ctx);
    void busy(const SSL* ssl);
    void idle(const SSL* ssl);

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        Clock::time_point since;
        bool busy = false;
        bool cut = false;
    };

    static int _contextIndex();
    static int _connectionIndex();
    static void _onInfo(const SSL* ssl, int where, int ret);
    static void _onFree(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl,
                        void* argp);
    void _begin(const SSL* ssl);
    void _end(const SSL* ssl);
    void _run();

    const Clock::duration _limit;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::map<const SSL*, Connection> _connections;
    bool _stop = false;
    std::thread _thread;
};

} // namespace service
