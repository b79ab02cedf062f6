#include "service/front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

namespace detail {

// Accepts taken in one turn of the loop, so that a flood of them leaves room for the rest.
constexpr int ACCEPTS_PER_TURN = 256;
constexpr auto SWEEP_EVERY = std::chrono::milliseconds(100);
// What a refused client may still send before its connection is simply closed.
constexpr size_t MAX_DRAINED = 1 << 20;

} // namespace detail

Front::Front(SSL_CTX* ctx, Limits limits)
    : _ctx(ctx), _limits(limits), _epoll(::epoll_create1(EPOLL_CLOEXEC)),
      _wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &_wake;
    ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _wake, &event);
}

Front::~Front() {
    _owned.clear();
    _resumed.clear();
    if (_listener >= 0) ::close(_listener);
    ::close(_wake);
    ::close(_epoll);
}

common::Result<int> Front::bind(const std::string& address, int port, bool reusePort) {
    const std::string where = address + ":" + std::to_string(port);
    in_addr host{};
    if (::inet_pton(AF_INET, address.c_str(), &host) != 1)
        return common::fail("cannot bind " + where + ": not an IPv4 address",
                            common::ErrorKind::Invalid);
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listener < 0) return common::failErrno("cannot make a socket for " + where);
    int yes = 1;
    ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (reusePort) ::setsockopt(_listener, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr = host;
    socklen_t size = sizeof addr;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_listener, SOMAXCONN) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        auto error = common::failErrno("cannot bind " + where);
        ::close(_listener);
        _listener = -1;
        return error;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &_listener;
    ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _listener, &event);
    _listening = true;
    return static_cast<int>(ntohs(addr.sin_port));
}

void Front::run() {
    epoll_event events[256];
    _lastSweep = Clock::now();
    while (!_stopping) {
        int n = ::epoll_wait(_epoll, events, 256, 100);
        const auto now = Clock::now();
        for (int i = 0; i < n && !_stopping; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &_listener) {
                _accept(now);
            } else if (tag == &_wake) {
                eventfd_t count = 0;
                ::eventfd_read(_wake, &count);
                _takeResumed(now);
            } else {
                _progress(*static_cast<Connection*>(tag), now);
            }
        }
        if (now - _lastSweep >= detail::SWEEP_EVERY) _sweep(now);
    }
    // New connections are refused from here on; those being answered close when handed back.
    _owned.clear();
    if (_listener >= 0) ::close(_listener);
    _listener = -1;
    std::vector<std::unique_ptr<Connection>> left;
    {
        std::lock_guard lock(_mutex);
        _ended = true;
        left.swap(_resumed);
    }
}

void Front::stop() {
    _stopping = true;
    ::eventfd_write(_wake, 1);
}

void Front::resume(std::unique_ptr<Connection> connection) {
    {
        std::lock_guard lock(_mutex);
        if (_ended) {
            connection->close(true);
            return;
        }
        _resumed.push_back(std::move(connection));
    }
    ::eventfd_write(_wake, 1);
}

void Front::_accept(Clock::time_point now) {
    for (int i = 0; i < detail::ACCEPTS_PER_TURN; ++i) {
        int fd = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors or memory: listening again waits for the next sweep, rather
            // than spinning on a connection that cannot be taken.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                _listen(false);
                return;
            }
            continue; // aborted before it was taken
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes); // headers, body apart
        SSL* ssl = SSL_new(_ctx);
        if (!ssl) {
            ::close(fd);
            continue;
        }
        SSL_set_fd(ssl, fd);
        SSL_set_accept_state(ssl);
        auto c = std::make_unique<Connection>(fd, ssl, _limits.maxBody);
        c->since = c->lastByte = now;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = c.get();
        if (::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event) != 0) continue;
        c->events = EPOLLIN;
        _owned.emplace(c.get(), std::move(c));
    }
}

void Front::_listen(bool on) {
    if (_listener < 0 || _listening == on) return;
    epoll_event event{};
    event.events = on ? unsigned{EPOLLIN} : 0u;
    event.data.ptr = &_listener;
    ::epoll_ctl(_epoll, EPOLL_CTL_MOD, _listener, &event);
    _listening = on;
}

void Front::_progress(Connection& c, Clock::time_point now) {
    c.lastByte = now; // any bytes count, even part of a TLS record
    if (!c.handshaken) {
        ERR_clear_error();
        int r = SSL_do_handshake(c.ssl);
        if (r != 1) {
            int error = SSL_get_error(c.ssl, r);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                _want(c, error == SSL_ERROR_WANT_WRITE ? unsigned{EPOLLOUT} : unsigned{EPOLLIN});
            } else {
                _close(c, false);
            }
            return;
        }
        c.handshaken = true;
    }
    char chunk[16 * 1024];
    if (c.draining) {
        while (true) {
            ERR_clear_error();
            int n = SSL_read(c.ssl, chunk, sizeof chunk);
            if (n > 0) {
                c.drained += static_cast<size_t>(n);
                if (c.drained > detail::MAX_DRAINED) break;
                continue;
            }
            int error = SSL_get_error(c.ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                _want(c, error == SSL_ERROR_WANT_WRITE ? unsigned{EPOLLOUT} : unsigned{EPOLLIN});
                return;
            }
            break;
        }
        _close(c, false);
        return;
    }
    // A request may be whole already: sent right behind the one answered before.
    if (_framed(c)) return;
    while (true) {
        ERR_clear_error();
        int n = SSL_read(c.ssl, chunk, sizeof chunk);
        if (n > 0) {
            c.buffer.append(chunk, static_cast<size_t>(n));
            if (_framed(c)) return;
            continue;
        }
        int error = SSL_get_error(c.ssl, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            _want(c, error == SSL_ERROR_WANT_WRITE ? unsigned{EPOLLOUT} : unsigned{EPOLLIN});
            return;
        }
        _close(c, error == SSL_ERROR_ZERO_RETURN);
        return;
    }
}

// True when the connection left the front: handed to a worker, or closed.
bool Front::_framed(Connection& c) {
    RequestFrame frame = c.framer.advance(c.buffer);
    if (frame.expectsContinue) {
        // Answered here, so that the body arrives before a worker is involved; the worker
        // then sees a plain request.
        static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        ERR_clear_error();
        if (SSL_write(c.ssl, CONTINUE.data(), static_cast<int>(CONTINUE.size())) !=
            static_cast<int>(CONTINUE.size())) {
            _close(c, false);
            return true;
        }
        c.buffer.erase(frame.expectAt, frame.expectSize);
        c.framer.reset();
        frame = c.framer.advance(c.buffer);
    }
    if (frame.state == Framing::Incomplete) return false;
    c.refusal = frame.state == Framing::Refused ? frame.status : 0;
    c.refusalReason = frame.reason;
    c.closeAfter = c.refusal != 0;
    _dispatch(c);
    return true;
}

void Front::_want(Connection& c, unsigned events) {
    if (c.events == events) return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = &c;
    ::epoll_ctl(_epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.events = events;
}

void Front::_dispatch(Connection& c) {
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    c.events = 0;
    auto it = _owned.find(&c);
    std::unique_ptr<Connection> owned = std::move(it->second);
    _owned.erase(it);
    if (onRequest)
        onRequest(std::move(owned));
    else
        owned->close(false);
}

void Front::_close(Connection& c, bool graceful) {
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    c.close(graceful);
    _owned.erase(&c);
}

void Front::_takeResumed(Clock::time_point now) {
    std::vector<std::unique_ptr<Connection>> resumed;
    {
        std::lock_guard lock(_mutex);
        resumed.swap(_resumed);
    }
    for (auto& owned : resumed) {
        Connection& c = *owned;
        c.since = c.lastByte = now;
        c.framer.reset();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = &c;
        if (::epoll_ctl(_epoll, EPOLL_CTL_ADD, c.fd, &event) != 0) continue;
        c.events = EPOLLIN;
        _owned.emplace(&c, std::move(owned));
        _progress(c, now);
    }
}

void Front::_sweep(Clock::time_point now) {
    _lastSweep = now;
    _listen(true);
    const auto idle = std::chrono::milliseconds(_limits.idleMs);
    const auto request = std::chrono::milliseconds(_limits.requestMs);
    std::vector<Connection*> expired;
    for (auto& [c, owned] : _owned)
        if (now - c->lastByte > idle || now - c->since > request) expired.push_back(c);
    // One that waited for its next request in silence ends as after a whole exchange.
    for (Connection* c : expired)
        _close(*c, c->answered > 0 && c->buffer.empty() && !c->draining);
}

} // namespace service
