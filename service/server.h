// The HTTPS side of the service (on 127.0.0.1 unless told): the front reads requests without blocking, a
// pool of workers answers each whole one through cpp-httplib's request handling, hands it to
// the Backend and applies the injected faults (delay, drop, truncate, garbage).
//   service::Server server(config);
//   if (auto error = server.start()) fail(*error);   // certificates, database, bind
//   std::thread t([&] { server.run(); });  ...  server.stop(); t.join();
#pragma once

#include "service/backend.h"
#include "service/config.h"
#include "service/tls.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace service {

class Front;
class Responder;

class Server {
public:
    explicit Server(Config config, Clock clock = systemClock());
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    [[nodiscard]] std::optional<std::string> start();
    void run(); // serves until stop()
    void stop();
    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] const std::string& caFile() const { return _caFile; }
    [[nodiscard]] Backend& backend() { return _backend; }

private:
    void _serve(const httplib::Request& req, httplib::Response& res);
    [[nodiscard]] std::optional<std::string> _writeSettings() const;
    void _removeTemporaryState();

    Config _config;
    Backend _backend;
    TlsContext _tls{nullptr, &SSL_CTX_free}; // outlives the connections
    std::unique_ptr<Responder> _http;
    std::unique_ptr<Front> _front;
    int _port = 0;
    std::string _caFile;
    std::filesystem::path _temporaryStateDir; // the keys of an in-memory database, removed last
};

} // namespace service
