/*
 * Moves bytes over a non-blocking TLS socket within a deadline. receive() and send() try the TLS
 * call first; when it needs the socket to become ready, they wait in waitFor() and try again.
 * Either direction may need the other kind of readiness, so the wait follows the TLS error.
 * close() ends the connection once, and the destructor relies on that.
 */
#include "service/connection.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

namespace detail {

// Waits for the socket to be ready for what TLS asked for; false at the deadline.
bool waitFor(int fd, int sslError, Connection::Clock::time_point deadline) {
    short events = sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    while (true) {
        // Worked out afresh on each pass, so an interrupted poll does not lengthen the wait. Less
        // than a millisecond rounds down to 0 and counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          Connection::Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

} // namespace detail

Connection::Connection(int socket, SSL* tls, size_t maxBody)
    : fd(socket), ssl(tls), framer(maxBody) {}

Connection::~Connection() {
    close(false);
}

ssize_t Connection::receive(char* to, size_t size, Clock::time_point deadline) {
    while (true) {
        // SSL_get_error() also looks at this thread's error queue, where an old entry could make a
        // mere wait look like a failure.
        ERR_clear_error();
        int n = SSL_read(ssl, to, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n > 0) return n;
        int error = SSL_get_error(ssl, n);
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -1;
        if (!detail::waitFor(fd, error, deadline)) return -1;
    }
}

bool Connection::send(const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const int piece = static_cast<int>(std::min<size_t>(size, 1 << 20));
        ERR_clear_error();
        int n = SSL_write(ssl, data, piece);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        // A retry repeats the same piece, as TLS requires.
        int error = SSL_get_error(ssl, n);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
        if (!detail::waitFor(fd, error, deadline)) return false;
    }
    return true;
}

void Connection::close(bool graceful) {
    // A negative fd marks a closed connection, so a second call does not free the TLS state or
    // close a reused descriptor number.
    if (fd < 0) return;
    if (graceful && handshaken) {
        ERR_clear_error();
        SSL_shutdown(ssl); // once: the notice goes out if it can; nothing waits for the reply
    }
    SSL_free(ssl);
    ssl = nullptr;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

} // namespace service
