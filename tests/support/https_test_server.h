// Loopback HTTPS servers for the HTTP client's tests and benchmarks: a test certificate
// authority and server certificates made with the openssl tool at run time, and a
// cpp-httplib SSLServer on 127.0.0.1 with a free port, running on its own thread.
//
//   auto& certs = testsupport::TestCertificates::get();
//   testsupport::HttpsServer server(certs.serverCert, certs.serverKey);
//   server.http.Get("/x", [](auto&, auto& res) { res.set_content("hi", "text/plain"); });
//   server.start();   // then https://127.0.0.1:<server.port()>/x
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace testsupport {

struct TestCertificates {
    std::string dir;
    std::string caFile;                      // the authority the client is given
    std::string serverCert, serverKey;       // for 127.0.0.1 and localhost, by that authority
    std::string wrongHostCert, wrongHostKey; // for another host name, by that authority
    std::string rogueCert, rogueKey;         // for 127.0.0.1, by an unknown authority
    std::string rogueCaFile;                 // that unknown authority
    // Made once per process; aborts the test run when the openssl tool fails.
    static const TestCertificates& get();
};

class HttpsServer {
public:
    HttpsServer(const std::string& cert, const std::string& key);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;
    // Binds 127.0.0.1 on a free port and serves on a thread; returns once it accepts.
    void start();
    void stop();
    int port() const { return _port; }
    std::string url(const std::string& path) const;

    httplib::SSLServer http;

private:
    int _port = 0;
    std::thread _thread;
};

// A loopback port on which nothing listens (bound, then closed).
int unusedPort();

} // namespace testsupport
