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
    explicit Responder(Limits limits) : _limits(limits) {}

    // false: the connection was closed (after its answer, or on an error). A request the
    // front refused is answered here and the connection handed back to drain.
    [[nodiscard]] bool answer(Connection& connection);

private:
    const Limits _limits;
};

} // namespace service
