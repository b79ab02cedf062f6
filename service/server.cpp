#include "service/server.h"

#include "service/front.h"
#include "service/http_framing.h"
#include "service/responder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace service {

namespace detail {

bool inMemory(const Config& config) {
    return config.dbPath == ":memory:" || config.dbPath.empty();
}

// The state folder: --state-dir, else beside the database; empty for an in-memory database
// without one, whose state lives in a private temporary folder.
std::string stateDirFor(const Config& config) {
    if (!config.stateDir.empty()) return config.stateDir;
    if (inMemory(config) || isPostgresUri(config.dbPath)) return {};
    auto parent = std::filesystem::path(config.dbPath).parent_path();
    return parent.empty() ? "." : parent.string();
}

// Makes the missing folders of path, owner-only; gives the topmost one made (empty when none
// was), or the folder that could not be made and why.
common::Result<std::filesystem::path> makeFolders(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(p, ec);
         p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return common::failErrno("cannot make the folder " + it->string());
    if (!std::filesystem::is_directory(path, ec))
        return common::fail(path.string() + " is not a folder", common::ErrorKind::Invalid);
    return missing.empty() ? std::filesystem::path() : missing.back();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string formDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+')
            out.push_back(' ');
        else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                 hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else
            out.push_back(c);
    }
    return out;
}

// name=value pairs joined by "&"; "+" is a space; the first of a repeated name wins.
void parseForm(std::string_view text, Params& into) {
    while (!text.empty()) {
        size_t end = text.find('&');
        std::string_view pair = text.substr(0, end);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = formDecode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1));
            into.emplace(std::move(name), std::move(value));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Bodies are limited to this; the front reads up to it ahead of the workers.
constexpr size_t MAX_BODY = 64 * 1024;

// Every held connection is a descriptor: as many as the system lets this process have.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

Json refusal(const std::string& text) {
    return Json{{"errors", Json::array({text})}};
}

std::string bodyText(const Reply& reply) {
    if (!reply.raw.empty()) return reply.raw;
    return reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace detail

Server::Server(Config config, Clock clock)
    : _config(config), _backend(std::move(config), std::move(clock)) {}

Server::~Server() {
    stop();
    _removeTemporaryState();
}

void Server::_removeTemporaryState() {
    if (_temporaryStateDir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(_temporaryStateDir, ec);
    _temporaryStateDir.clear();
}

std::optional<std::string> Server::start() {
    // A client that hangs up mid-answer must cost a failed write, not the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    detail::raiseDescriptorLimit();
    // A start that fails leaves behind nothing it made.
    std::vector<std::filesystem::path> made;
    bool storageOpened = false;
    auto failed = [&](std::string error) -> std::optional<std::string> {
        std::error_code ec;
        if (storageOpened && _backend.closeStorage())
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                std::filesystem::remove(_config.dbPath + suffix, ec);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            std::filesystem::remove_all(*it, ec);
        _removeTemporaryState();
        return error;
    };
    const bool ownCertificates = _config.certFile.empty();
    std::string dir = ownCertificates ? detail::stateDirFor(_config) : std::string();
    if (ownCertificates && dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-service.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return common::failErrno("cannot make a temporary folder for the keys").message;
        _temporaryStateDir = dir = pattern;
    } else if (ownCertificates) {
        auto folder = detail::makeFolders(dir);
        if (!folder) return failed("--state-dir: " + folder.error());
        if (!folder->empty()) made.push_back(*folder);
    }
    // The seed is read before anything is written.
    if (common::Status opened = _backend.open(); !opened) {
        storageOpened = true;
        return failed(opened.error());
    }
    storageOpened = true;
    CertificateFiles files{_config.certFile, _config.certFile, _config.keyFile, {}};
    if (ownCertificates) files = ensureCertificates(dir);
    if (files.made)
        for (const std::string& file :
             {files.caFile, dir + "/ca-key.pem", files.certFile, files.keyFile})
            made.emplace_back(file);
    if (!files.error.empty()) return failed(files.error);
    _caFile = std::filesystem::absolute(files.caFile).lexically_normal().string();
    auto tls = serverContext(files);
    if (!tls) return failed(tls.error());
    _tls = std::move(*tls);

    const int idleMs = _config.idleLimitS * 1000;
    _http = std::make_unique<Responder>(Responder::Limits{idleMs});
    _http->set_keep_alive_timeout(_config.idleLimitS);
    _http->set_payload_max_length(detail::MAX_BODY);
    _http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        std::string text = res.status == 413 ? "The request body is too large"
                                             : "Bad request (" + std::to_string(res.status) + ")";
        res.set_content(detail::refusal(text).dump(), "application/json");
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        _serve(req, res);
    };
    _http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // A body whose length is said twice or not as a number has no certain end; the front
        // closes the connection after this answer.
        const size_t lengths = req.get_header_value_count("Content-Length");
        if (lengths > 1 ||
            (lengths == 1 && !validContentLength(req.get_header_value("Content-Length")))) {
            res.status = 400;
            res.set_content(detail::refusal("Bad Content-Length header").dump(),
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A PUT or POST without Content-Length has no body (the app's PUTs are sent so), but
        // the library would refuse it while reading the body: such requests are answered
        // before that.
        bool bodyMethod = req.method == "PUT" || req.method == "POST" || req.method == "PATCH";
        if (!bodyMethod || lengths > 0 || req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        _serve(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    _http->Get(".*", handler);
    _http->Post(".*", handler);
    _http->Put(".*", handler);
    _http->Delete(".*", handler);
    // Answered by the routes too: a known path names its methods in a 405.
    _http->Options(".*", handler);
    _http->Patch(".*", handler);

    _front = std::make_unique<Front>(
        _tls.get(), Front::Limits{idleMs, _config.requestLimitMs, detail::MAX_BODY});
    auto port = _front->bind(_config.listenAddress, _config.port, _config.reusePort);
    if (!port) return failed(port.error());
    _port = *port;
    _backend.setAddress(_config.listenAddress + ":" + std::to_string(_port));
    if (!_config.writeSettings.empty())
        if (auto error = _writeSettings()) return failed(*error);
    return std::nullopt;
}

void Server::_serve(const httplib::Request& req, httplib::Response& res) {
    const auto started = std::chrono::steady_clock::now();
    // The path only: a query may hold a session token, a body a password.
    struct RequestLine {
        const Config& config;
        const httplib::Request& req;
        const httplib::Response& res;
        std::chrono::steady_clock::time_point started;
        ~RequestLine() {
            if (!config.logRequests) return;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            std::string path = req.path;
            // A decoded path may hold line breaks or escapes: no forged lines on the terminal.
            for (char& c : path)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
            // The request's place on its connection: the lines numbered 1 count connections.
            const std::string line = req.method + " " + path + " " + std::to_string(res.status) +
                                     " " + std::to_string(ms) + " ms, connection request " +
                                     std::to_string(Responder::requestNumber(req)) + "\n";
            // One write per line, so lines of requests answered at once do not mix.
            std::fputs(line.c_str(), stderr);
        }
    } requestLine{_config, req, res, started};
    Fault fault = _backend.takeFault(req.path);
    if (fault.kind == "delay")
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.kind == "drop") {
        // Closing the socket under the TLS layer: the client sees no answer at all.
        if (req.ssl) ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
        res.status = 500;
        return;
    }
    if (fault.kind == "garbage") {
        res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
        return;
    }
    Incoming in{req.method, req.path, {}, req.get_header_value("Authorization")};
    // Parsed here rather than by the library, which keeps "+" in query strings.
    size_t query = req.target.find('?');
    if (query != std::string::npos)
        detail::parseForm(std::string_view(req.target).substr(query + 1), in.params);
    if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
        detail::parseForm(req.body, in.params);
    Reply reply = _backend.handle(in);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        res.set_header(name, value);
    std::string body = detail::bodyText(reply);
    if (fault.kind == "truncate") {
        size_t half = body.size() / 2;
        res.set_content_provider(body.size(), reply.contentType,
                                 [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= half) return false;
                                     sink.write(body.data(), half);
                                     return true;
                                 });
        return;
    }
    res.set_content(body, reply.contentType);
}

void Server::run() {
    if (!_front) return;
    // Workers see whole requests only, so they are as many as may be answered at once.
    httplib::ThreadPool workers(static_cast<size_t>(std::max(1, _config.workers)));
    _front->onRequest = [this, &workers](std::unique_ptr<Connection> connection) {
        Connection* taken = connection.release(); // the pool's jobs are copied
        workers.enqueue([this, taken] {
            std::unique_ptr<Connection> c(taken);
            if (_http->answer(*c)) _front->resume(std::move(c));
        });
    };
    _front->run();
    workers.shutdown(); // the requests under way are answered first
    _front->onRequest = nullptr;
}

void Server::stop() {
    if (_front) _front->stop();
}

std::optional<std::string> Server::_writeSettings() const {
    Json settings{{"HC_Access_Key", _config.accessKey},
                  {"HC_Secret_Key", _config.secretKey},
                  {"HC_URL", _backend.address()},
                  {"graphURL", "https://" + _backend.address() + "/graph"},
                  {"caFile", _caFile},
                  {"simulatorTestEmail", _backend.config().testEmail},
                  {"simulatorTestPassword", _config.testPassword}};
    for (const Json& board : _backend.seed().value("leaderboards", Json::array()))
        if (board.contains("appSetting"))
            settings[board.value("appSetting", std::string())] = board.value("_id", std::string());
    // Written owner-only and renamed into place, so a reader never sees half a file; the
    // folders it needs are made owner-only.
    const std::string& path = _config.writeSettings;
    auto folder = detail::makeFolders(std::filesystem::path(path).parent_path());
    if (!folder) return "cannot write " + path + ": " + folder.error();
    auto undo = [&] {
        std::error_code ec;
        if (!folder->empty()) std::filesystem::remove_all(*folder, ec);
    };
    std::string temporary = path + ".tmp";
    mode_t old = umask(077);
    FILE* f = std::fopen(temporary.c_str(), "w");
    umask(old);
    if (!f) {
        std::string error = common::failErrno("cannot write " + path).message;
        undo();
        return error;
    }
    std::string text = settings.dump(2) + "\n";
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    errno = 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
    const int err = errno != 0 ? errno : EIO;
    std::remove(temporary.c_str());
    undo();
    return common::failErrno("cannot write " + path, err).message;
}

} // namespace service
