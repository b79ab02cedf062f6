#include "service/responder.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace service {

namespace detail {

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &size)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    if (rc != 0 || addr.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(addr.sin_port);
}

// The library's view of a connection: the bytes the front read first, then the connection
// itself, each wait bounded as the library's own sockets are.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(Connection& c, Responder::Limits limits)
        : _c(c), _wait(std::chrono::milliseconds(limits.waitMs)),
          _requestDeadline(c.since + std::chrono::milliseconds(limits.requestMs)) {}
    ~ConnectionStream() override { _c.buffer.erase(0, _taken); }

    bool is_readable() const override {
        if (_taken < _c.buffer.size() || SSL_pending(_c.ssl) > 0) return true;
        pollfd p{_c.fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(_wait.count())) > 0;
    }
    bool is_writable() const override {
        pollfd p{_c.fd, POLLOUT, 0};
        return ::poll(&p, 1, static_cast<int>(_wait.count())) > 0;
    }
    ssize_t read(char* ptr, size_t size) override {
        if (_taken == _c.buffer.size()) {
            // Only a request the front handed over unframed reads on, never past its
            // deadline. Read ahead as the library's own sockets do: what follows the request
            // stays for the next one.
            _c.buffer.erase(0, _taken);
            _taken = 0;
            char chunk[16 * 1024];
            auto deadline = std::min(Connection::Clock::now() + _wait, _requestDeadline);
            ssize_t n = _c.receive(chunk, sizeof chunk, deadline);
            if (n <= 0) return n;
            _c.buffer.append(chunk, static_cast<size_t>(n));
        }
        size_t n = std::min(size, _c.buffer.size() - _taken);
        std::memcpy(ptr, _c.buffer.data() + _taken, n);
        _taken += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!_c.send(ptr, size, Connection::Clock::now() + _wait)) return -1;
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(_c.fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(_c.fd, false, ip, port);
    }
    socket_t socket() const override { return _c.fd; }

private:
    Connection& _c;
    const std::chrono::milliseconds _wait;
    const Connection::Clock::time_point _requestDeadline;
    size_t _taken = 0;
};

} // namespace detail

bool Responder::answer(Connection& c) {
    // The library's own rule: the last request it allows on a connection is told so.
    const bool last = c.closeAfter || c.answered + 1 >= static_cast<int>(keep_alive_max_count_);
    bool closed = false;
    bool ok = false;
    {
        detail::ConnectionStream stream(c, _limits);
        SSL_set_app_data(c.ssl, &c);
        ok = process_request(stream, last, closed, [&](httplib::Request& req) { req.ssl = c.ssl; });
        SSL_set_app_data(c.ssl, nullptr);
    }
    ++c.answered;
    if (ok && !closed && !last) return true;
    c.close(ok);
    return false;
}

int Responder::requestNumber(const httplib::Request& request) {
    if (!request.ssl) return 0;
    const auto* c = static_cast<const Connection*>(SSL_get_app_data(request.ssl));
    return c ? c->answered + 1 : 0;
}

} // namespace service
