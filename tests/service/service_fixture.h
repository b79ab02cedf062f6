// A local service started in-process for the contract tests, and a small HTTPS client of the
// tests' own (cpp-httplib, trusting the service's generated authority) that speaks the wire
// format the app's client uses: form-encoded parameters, Basic authorisation, JSON answers.
// With VELMORA_TEST_POSTGRESQL naming a file that holds a PostgreSQL server's URI
// (postgresql_server.sh), a service on the default database gets a fresh PostgreSQL database
// of its own instead, dropped afterwards.
//   TEST_F(ServiceTest, X) { auto a = post("users.json", {{"email", "a@b.c"}, ...}); }
#pragma once

#include "service/server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace servicetest {

using Json = nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Both sides take the keys from here: defaults() gives them to the service and client() sends
// them, so the two cannot drift apart.
inline const char* ACCESS_KEY = "0123456789abcdef0123456789abcdef01234567";
inline const char* SECRET_KEY = "fedcba9876543210fedcba9876543210fedcba98";
inline const char* TEST_PASSWORD = "lap-time-42";
inline const char* KMH_BOARD = "6b6d68000000000000000001";
inline const char* MPH_BOARD = "6d7068000000000000000002";

// Every byte but letters, digits and the space is escaped; spaces become "+".
inline std::string formEncode(const std::string& text) {
    // Example: "a=b&c" followed by a newline and "next line" becomes a%3Db%26c%0Anext+line.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: where char is signed, a UTF-8 byte would be negative, which
    // isalnum does not allow and which would index before the start of hex.
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out.push_back(static_cast<char>(c));
        else if (c == ' ')
            out.push_back('+');
        else {
            out.push_back('%');
            // The high half of the byte comes first: '=' is 0x3D, so c >> 4 gives '3' and c & 15
            // gives 'D'.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Joins the fields in the order given and keeps duplicates. Only the values are escaped, so a name
// must consist of characters that need no escaping. No fields give an empty text.
inline std::string formText(const Fields& fields) {
    std::string text;
    for (const auto& [name, value] : fields)
        text += (text.empty() ? "" : "&") + name + "=" + formEncode(value);
    return text;
}

// Tells three outcomes apart: no exchange (delivered is false, status 0), an answer that is not
// JSON (text set, body null), and a JSON answer.
struct Answer {
    bool delivered = false; // an HTTP exchange completed
    int status = 0;
    std::string text;
    Json body; // null when the text is not JSON

    // Looks at the body and not at the status. The Graph endpoints report under "error" instead of
    // "errors", so their failures do not count as refused here.
    [[nodiscard]] bool refused() const { return body.is_object() && body.contains("errors"); }
    // Gives the first message only, or an empty string when there is none. A first entry that is
    // not a string makes get throw.
    [[nodiscard]] std::string error() const {
        return refused() && !body["errors"].empty() ? body["errors"][0].get<std::string>() : "";
    }
};

// The PostgreSQL server the tests run on, or empty for SQLite.
inline std::string postgresServer() {
    const char* file = std::getenv("VELMORA_TEST_POSTGRESQL");
    if (!file || !*file) return {};
    std::ifstream in(file);
    std::string uri;
    std::getline(in, uri);
    if (uri.empty()) ADD_FAILURE() << "no PostgreSQL server named in " << file;
    return uri;
}

// Runs one statement on the server's maintenance database; false (and a failure) on an error.
inline bool postgresAdmin(const std::string& server, const std::string& sql) {
    PGconn* conn = PQconnectdb(server.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    return ok;
}

// The URI of database `name` on the server of `server`'s URI.
inline std::string postgresDatabase(const std::string& server, const std::string& name) {
    const std::string prefix = "postgresql://velmora@/";
    std::string uri = server;
    if (uri.starts_with(prefix)) uri.replace(prefix.size(), uri.find('?') - prefix.size(), name);
    return uri;
}

class LocalService {
public:
    explicit LocalService(service::Config config = defaults(),
                          service::Clock clock = service::systemClock()) {
        _dir = std::filesystem::temp_directory_path() /
               ("velmora-service-test-" + std::to_string(::getpid()) + "-" +
                std::to_string(_counter()++));
        std::filesystem::create_directories(_dir);
        if (config.stateDir.empty()) config.stateDir = _dir.string();
        if (const std::string server = postgresServer();
            !server.empty() && config.dbPath == ":memory:") {
            _database = "test_" + std::to_string(::getpid()) + "_" + std::to_string(_counter()++);
            if (postgresAdmin(server, "CREATE DATABASE " + _database + " TEMPLATE template0"))
                config.dbPath = postgresDatabase(server, _database);
        }
        server = std::make_unique<service::Server>(config, std::move(clock));
        auto error = server->start();
        if (error)
            ADD_FAILURE() << "service did not start: " << *error;
        else
            _thread = std::thread([this] { server->run(); });
    }
    ~LocalService() {
        server->stop();
        if (_thread.joinable()) _thread.join();
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
        if (!_database.empty())
            postgresAdmin(postgresServer(),
                          "DROP DATABASE IF EXISTS " + _database + " WITH (FORCE)");
    }
    static service::Config defaults() {
        service::Config config;
        config.accessKey = ACCESS_KEY;
        config.secretKey = SECRET_KEY;
        config.testPassword = TEST_PASSWORD;
        config.fastHash = true;
        config.seedPath = std::string(VELMORA_SOURCE_DIR) + "/service/seed.json";
        return config;
    }
    [[nodiscard]] std::unique_ptr<httplib::SSLClient> client(bool withKeys = true) const {
        auto cli = std::make_unique<httplib::SSLClient>("127.0.0.1", server->port());
        cli->set_ca_cert_path(server->caFile().c_str());
        cli->enable_server_certificate_verification(true);
        cli->set_connection_timeout(10);
        cli->set_read_timeout(20);
        cli->set_tcp_nodelay(true);
        cli->set_url_encode(false); // the targets are already form-encoded, as the app sends them
        if (withKeys) cli->set_basic_auth(ACCESS_KEY, SECRET_KEY);
        return cli;
    }

    std::unique_ptr<service::Server> server;

private:
    static int& _counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path _dir;
    std::string _database; // on the PostgreSQL server, when the tests run on one
    std::thread _thread;
};

inline Answer toAnswer(const httplib::Result& result) {
    Answer answer;
    if (!result) return answer;
    answer.delivered = true;
    answer.status = result->status;
    answer.text = result->body;
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // the next line replaces with null so that the body can be queried normally.
    answer.body = Json::parse(answer.text, nullptr, false);
    if (answer.body.is_discarded()) answer.body = nullptr;
    return answer;
}

// method GET, PUT and DELETE carry the parameters in the query ("?" always written), POST in
// a form body: the client's request frame.
inline Answer call(httplib::SSLClient& cli, const std::string& method, const std::string& path,
                   const std::string& params) {
    // The parameters go out as they are, so the caller must have encoded them, as formText does.
    std::string target = "/" + path;
    if (method == "POST")
        return toAnswer(cli.Post(target.c_str(), params, "application/x-www-form-urlencoded"));
    target += "?" + params;
    if (method == "GET") return toAnswer(cli.Get(target.c_str()));
    if (method == "PUT")
        return toAnswer(cli.Put(target.c_str(), "", "application/x-www-form-urlencoded"));
    // Any method other than the three above ends up as a DELETE.
    return toAnswer(cli.Delete(target.c_str()));
}

// One service serves a whole suite, since starting one for each test would be costly. The tests
// stay independent through the reset in SetUp, and each gets a new client.
class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _service = new LocalService(); }
    static void TearDownTestSuite() {
        // Deleted explicitly at the end of the suite, so the server thread is joined then and not
        // during the destruction of statics.
        delete _service;
        _service = nullptr;
    }
    void SetUp() override {
        cli = _service->client();
        auto reset = post("admin/reset", {});
        // A fatal failure in SetUp keeps the test body from running, so no test works on data left
        // by the one before.
        ASSERT_EQ(reset.status, 200) << reset.text;
    }

    Answer get(const std::string& path, const Fields& f = {}) { return send("GET", path, f); }
    Answer post(const std::string& path, const Fields& f = {}) { return send("POST", path, f); }
    Answer put(const std::string& path, const Fields& f = {}) { return send("PUT", path, f); }
    Answer del(const std::string& path, const Fields& f = {}) { return send("DELETE", path, f); }
    Answer send(const std::string& method, const std::string& path, const Fields& f) {
        return call(*cli, method, path, formText(f));
    }

    // Registers a user and signs in; gives the token and the user's id.
    std::pair<std::string, std::string> signUp(const std::string& name) {
        std::string email = name + "@example.test";
        auto made = post(
            "users.json",
            {{"auth_token", ""}, {"username", name}, {"email", email}, {"password", "pw-" + name}});
        EXPECT_EQ(made.status, 200) << made.text;
        auto login =
            post("user_sessions/user_login.json", {{"login", email}, {"password", "pw-" + name}});
        EXPECT_TRUE(login.body.contains("auth_token")) << login.text;
        // A missing field becomes an empty string, so after a failed sign-up the test goes on and
        // its later requests fail as well.
        return {login.body.value("auth_token", ""), made.body.value("_id", "")};
    }

    // For tests that need a further client, such as one without the keys.
    static LocalService& service() { return *_service; }

    std::unique_ptr<httplib::SSLClient> cli;

private:
    static inline LocalService* _service = nullptr;
};

// Accepts exactly 24 lower-case hex digits. Capitals fail, and so does a value that is not a
// string.
inline bool isHexId(const Json& value) {
    if (!value.is_string()) return false;
    std::string s = value.get<std::string>();
    return s.size() == 24 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace servicetest
