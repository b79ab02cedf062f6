#include "service/connection_watch.h"

#include <sys/socket.h>

namespace service {

ConnectionWatch::ConnectionWatch(std::int64_t limitMs)
    : _limit(std::chrono::milliseconds(limitMs)), _thread([this] { _run(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

// Where a context keeps its watch.
int ConnectionWatch::_contextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Where a connection notes its watch, so that freeing the connection reaches the watch while
// its socket is still open.
int ConnectionWatch::_connectionIndex() {
    static const int index =
        SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &ConnectionWatch::_onFree);
    return index;
}

void ConnectionWatch::attach(SSL_CTX* ctx) {
    SSL_CTX_set_ex_data(ctx, _contextIndex(), this);
    SSL_CTX_set_info_callback(ctx, &ConnectionWatch::_onInfo);
}

void ConnectionWatch::_onInfo(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    auto* watch =
        static_cast<ConnectionWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), _contextIndex()));
    if (watch) watch->_begin(ssl);
}

void ConnectionWatch::_onFree(void* parent, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    if (ptr) static_cast<ConnectionWatch*>(ptr)->_end(static_cast<const SSL*>(parent));
}

void ConnectionWatch::_begin(const SSL* ssl) {
    {
        std::lock_guard lock(_mutex);
        if (_connections.count(ssl)) return; // a later handshake on the same connection
        _connections[ssl] = Connection{SSL_get_fd(ssl), Clock::now()};
    }
    SSL_set_ex_data(const_cast<SSL*>(ssl), _connectionIndex(), this);
}

void ConnectionWatch::_end(const SSL* ssl) {
    std::lock_guard lock(_mutex);
    _connections.erase(ssl);
}

void ConnectionWatch::busy(const SSL* ssl) {
    std::lock_guard lock(_mutex);
    if (auto it = _connections.find(ssl); it != _connections.end()) it->second.busy = true;
}

void ConnectionWatch::idle(const SSL* ssl) {
    std::lock_guard lock(_mutex);
    if (auto it = _connections.find(ssl); it != _connections.end()) {
        it->second.busy = false;
        it->second.since = Clock::now();
    }
}

void ConnectionWatch::_run() {
    std::unique_lock lock(_mutex);
    while (!_stop) {
        _wake.wait_for(lock, std::chrono::milliseconds(100));
        const auto now = Clock::now();
        for (auto& [ssl, c] : _connections) {
            if (c.busy || c.cut || now - c.since <= _limit) continue;
            // The worker's next read ends at once; it frees the connection as usual. The lock
            // keeps the socket open until then (freeing waits for it).
            ::shutdown(c.fd, SHUT_RDWR);
            c.cut = true;
        }
    }
}

} // namespace service
