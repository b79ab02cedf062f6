// The service's HTTP handling (routes, error answers, limits, keep-alive) as the HTTP library
// does it, run on a connection whose request the front has already read: answer() serves that
// one request on a worker and says whether the connection waits for another.
//   service::Responder responder({5000});
//   responder.Get(".*", handler);                     // any of the library's settings
//   if (responder.answer(*connection)) front.resume(std::move(connection));
#pragma once

#include "service/connection.h"

#include <httplib.h>

namespace service {

class Responder final : public httplib::Server {
public:
    struct Limits {
        int waitMs; // the longest wait for the peer to take an answer's bytes
    };
    // Requests one connection may carry, as well-kept servers allow: a sign-in's thousands of
    // requests then cost a handful of TLS handshakes. An idle kept-alive connection waits in
    // the front, holding no worker, and is closed at the idle limit.
    static constexpr int MAX_REQUESTS = 500;

    explicit Responder(Limits limits) : _limits(limits) { set_keep_alive_max_count(MAX_REQUESTS); }

    // false: the connection was closed (after its answer, or on an error). A request the
    // front refused is answered here and the connection handed back to drain.
    [[nodiscard]] bool answer(Connection& connection);

    // Inside a handler: which request of its connection this is, from 1 (0 outside answer()).
    static int requestNumber(const httplib::Request& request);

private:
    const Limits _limits;
};

} // namespace service
