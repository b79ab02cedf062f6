// The HTTPS front of the service: a cpp-httplib SSL server on 127.0.0.1 that hands every
// request to the Backend, and applies the injected faults (delay, drop, truncate, garbage).
//   service::Server server(config);
//   if (auto error = server.start()) fail(*error);   // certificates, database, bind
//   std::thread t([&] { server.run(); });  ...  server.stop(); t.join();
#pragma once

#include "service/backend.h"
#include "service/config.h"
#include "service/connection_watch.h"

#include <memory>
#include <optional>
#include <string>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace service {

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

    Config _config;
    Backend _backend;
    std::unique_ptr<ConnectionWatch> _watch; // outlives the server's connections
    std::unique_ptr<httplib::SSLServer> _http;
    int _port = 0;
    std::string _caFile;
};

} // namespace service
