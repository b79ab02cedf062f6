#include "service/responder.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <openssl/err.h>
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
        : _c(c), _wait(std::chrono::milliseconds(limits.waitMs)) {}
    ~ConnectionStream() override { _c.buffer.erase(0, _taken); }

    bool is_readable() const override { return _taken < _c.buffer.size(); }
    bool is_writable() const override {
        pollfd p{_c.fd, POLLOUT, 0};
        return ::poll(&p, 1, static_cast<int>(_wait.count())) > 0;
    }
    ssize_t read(char* ptr, size_t size) override {
        // The front hands over whole requests only: a worker never waits for a client's
        // bytes. What follows the request stays for the next one.
        if (_taken == _c.buffer.size()) return -1;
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
    size_t _taken = 0;
};

const char* reasonPhrase(int status) {
    switch (status) {
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Bad Request";
    }
}

// The answer to a request the front refused while framing it; the connection then only
// drains (true) or is closed.
bool refuse(Connection& c, std::chrono::milliseconds wait) {
    const std::string body = std::string("{\"errors\":[\"") + c.refusalReason + "\"]}";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(c.refusal) + " " + reasonPhrase(c.refusal) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    if (!c.send(answer.data(), answer.size(), Connection::Clock::now() + wait)) {
        c.close(false);
        return false;
    }
    ERR_clear_error();
    SSL_shutdown(c.ssl);
    ::shutdown(c.fd, SHUT_WR);
    c.buffer.clear();
    c.draining = true;
    return true;
}

} // namespace detail

bool Responder::answer(Connection& c) {
    if (c.refusal != 0) return detail::refuse(c, std::chrono::milliseconds(_limits.waitMs));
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
