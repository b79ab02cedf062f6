/*
 * Makes throwaway certificates with the openssl command and runs an HTTPS server on loopback with
 * them. The first request for the certificates builds two authorities and three server
 * certificates in a temporary directory, and later requests share the result. A server binds
 * first, then has its accept queue widened, and only then serves on its own thread, which stop()
 * ends and joins.
 */
#include "https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Commands go through the shell, so quoting and redirection work in them. Callers discard
// openssl's own error output, which leaves the command printed here as the trace of a failure.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "test certificates: command failed: %s\n", command.c_str());
        std::abort();
    }
}

TestCertificates make() {
    char pattern[] = "/tmp/velmora-certs-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    TestCertificates c;
    c.dir = pattern;
    const std::string d = c.dir;
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // With -x509 the request signs itself, giving a root. The keyCertSign usage lets it sign the
    // leaf certificates below.
    auto authority = [&](const std::string& name, const std::string& cn) {
        run("openssl req -x509 " + key + " -keyout " + d + "/" + name + ".key -out " + d + "/" +
            name + ".pem -days 3 -subj '/CN=" + cn +
            "' -addext basicConstraints=critical,CA:TRUE "
            "-addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null");
    };
    // Takes three steps: an extension file, a key with its signing request, then the signature by
    // the named authority. That authority's .pem and .key must already exist, so authority() has
    // to run first for it.
    auto leaf = [&](const std::string& name, const std::string& ca, const std::string& san) {
        run("printf 'subjectAltName=" + san +
            "\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n' > " + d + "/" + name +
            ".ext");
        run("openssl req " + key + " -keyout " + d + "/" + name + ".key -out " + d + "/" + name +
            ".csr -subj '/CN=" + name + "' 2>/dev/null");
        run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/" + ca +
            ".pem -CAkey " + d + "/" + ca + ".key -CAcreateserial -days 3 -out " + d + "/" + name +
            ".pem -extfile " + d + "/" + name + ".ext 2>/dev/null");
    };
    authority("ca", "Velmora Test Authority");
    authority("rogue-ca", "Unknown Test Authority");
    leaf("server", "ca", "DNS:localhost,IP:127.0.0.1");
    leaf("wronghost", "ca", "DNS:wrong-host.invalid");
    // Carries the same names as the server certificate, so only the issuer can make a client
    // refuse it.
    leaf("rogue", "rogue-ca", "DNS:localhost,IP:127.0.0.1");
    c.caFile = d + "/ca.pem";
    c.serverCert = d + "/server.pem";
    c.serverKey = d + "/server.key";
    c.wrongHostCert = d + "/wronghost.pem";
    c.wrongHostKey = d + "/wronghost.key";
    c.rogueCert = d + "/rogue.pem";
    c.rogueKey = d + "/rogue.key";
    c.rogueCaFile = d + "/rogue-ca.pem";
    return c;
}

// The library listens with a backlog of 5: a burst of connections beyond that loses SYNs and
// waits a second for their retransmission. Listening again on the socket widens the queue.
void widenBacklog(int port) {
    // Looks for the library's socket by its port among the process's descriptors, starting past
    // the three standard streams. Closed descriptors and those that aren't sockets fail getsockopt
    // and are passed over.
    for (int fd = 3; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t len = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening)
            continue;
        sockaddr_in addr{};
        socklen_t alen = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) == 0 &&
            addr.sin_family == AF_INET && ntohs(addr.sin_port) == port) {
            ::listen(fd, 1024);
            return;
        }
    }
}

} // namespace

const TestCertificates& TestCertificates::get() {
    // Removed again when the process ends.
    static const struct Holder {
        TestCertificates certs = make();
        ~Holder() {
            // The error code overload keeps a failed removal from throwing out of a destructor.
            std::error_code ec;
            std::filesystem::remove_all(certs.dir, ec);
        }
    } holder;
    return holder.certs;
}

HttpsServer::HttpsServer(const std::string& cert, const std::string& key)
    : http(cert.c_str(), key.c_str()) {}

HttpsServer::~HttpsServer() {
    stop();
}

void HttpsServer::start() {
    _port = http.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("cannot bind the test server");
    widenBacklog(_port);
    _thread = std::thread([this] { http.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HttpsServer::stop() {
    // Joinable only between start() and the first stop(), so the destructor may call this again,
    // or without any start.
    if (_thread.joinable()) {
        http.stop();
        _thread.join();
    }
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(_port) + path;
}

int unusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays zero, which lets the kernel choose a free one; getsockname then reads it
    // back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
}

} // namespace testsupport
