// One accepted TLS connection of the service: its socket (non-blocking), its TLS state and
// the bytes read ahead of the request being framed. The front owns it while it waits for a
// request; a worker owns it while the request is answered and uses receive() and send(),
// which wait only until their deadline.
//   service::Connection c(fd, ssl, 64 * 1024);
//   if (!c.send(text.data(), text.size(), deadline)) c.close(false);
#pragma once

#include "service/http_framing.h"

#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <sys/types.h>

namespace service {

struct Connection {
    using Clock = std::chrono::steady_clock;

    Connection(int socket, SSL* tls, size_t maxBody);
    ~Connection(); // closes it, without a TLS goodbye, unless close() did already
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bytes read, as SSL_read: > 0, 0 at the peer's end, -1 on an error or at the deadline.
    [[nodiscard]] ssize_t receive(char* to, size_t size, Clock::time_point deadline);
    // All of data, or false on an error or at the deadline.
    [[nodiscard]] bool send(const char* data, size_t size, Clock::time_point deadline);
    // graceful: a TLS close notice first, as after a whole exchange.
    void close(bool graceful);

    int fd;
    SSL* ssl;
    std::string buffer; // read and not yet taken by a request
    RequestFramer framer;
    Clock::time_point since;    // accepted, or the last answer sent
    Clock::time_point lastByte; // the last sign of the peer
    bool handshaken = false;
    bool closeAfter = false; // the request just framed leaves the connection unusable
    // The request just framed is refused with this status and text (0: it is answered), and
    // the connection then closed: where it ends, or whether it is wanted, is not certain.
    int refusal = 0;
    const char* refusalReason = "";
    // Refused and answered: what the peer still sends is read and dropped until it ends (or
    // the limits do), so that closing on unread bytes does not reset the answer away.
    bool draining = false;
    size_t drained = 0;
    int answered = 0;
    unsigned events = 0; // what the front waits for
};

} // namespace service
