// The service's listening side: accepts on its address (127.0.0.1 unless told), completes TLS handshakes and reads each
// request up to its end without blocking, all on one thread with epoll, and hands a
// connection to onRequest only once it holds a whole request. So idle, half-open and slow
// clients cost a socket each, never a worker. The front closes connections that stay silent
// longer than the idle limit or take longer than the request limit to deliver a request;
// a connection being answered is not timed here.
//   service::Front front(ctx, {5000, 10000, 64 * 1024});
//   front.onRequest = [&](std::unique_ptr<service::Connection> c) { queue(std::move(c)); };
//   auto port = front.bind("127.0.0.1", 0);  std::thread t([&] { front.run(); });
//   ...  front.resume(std::move(c));   // from a worker, after an answer that keeps it open
//   front.stop(); t.join();
#pragma once

#include "common/result.h"
#include "service/connection.h"

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace service {

class Front {
public:
    struct Limits {
        int idleMs;     // silence allowed while a connection waits or sends
        int requestMs;  // from the accept or the last answer to a whole request
        size_t maxBody; // bodies the front reads ahead; larger ones are refused by the worker
    };

    Front(SSL_CTX* ctx, Limits limits);
    ~Front();
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    // Listens on address:port (a dotted IPv4 address; port 0: any free port); gives the port.
    // reusePort: other sockets that say so may listen on the same address.
    [[nodiscard]] common::Result<int> bind(const std::string& address, int port,
                                           bool reusePort = false);
    void run();  // until stop()
    void stop(); // from any thread, also before run()
    // From any thread: the connection waits for its next request. After run() it is closed.
    void resume(std::unique_ptr<Connection> connection);

    // Runs on the front's thread; it must not block.
    std::function<void(std::unique_ptr<Connection>)> onRequest;

private:
    using Clock = Connection::Clock;
    void _accept(Clock::time_point now);
    void _progress(Connection& c, Clock::time_point now);
    [[nodiscard]] bool _framed(Connection& c);
    void _want(Connection& c, unsigned events);
    void _dispatch(Connection& c);
    void _close(Connection& c, bool graceful);
    void _takeResumed(Clock::time_point now);
    void _sweep(Clock::time_point now);
    void _listen(bool on);

    SSL_CTX* _ctx;
    const Limits _limits;
    int _epoll = -1;
    int _wake = -1;
    int _listener = -1;
    bool _listening = false;
    Clock::time_point _lastSweep;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> _owned;
    std::atomic<bool> _stopping = false;
    std::mutex _mutex; // guards _resumed and _ended
    std::vector<std::unique_ptr<Connection>> _resumed;
    bool _ended = false;
};

} // namespace service
