// 100 concurrent GET requests to a loopback HTTPS server (TCP_NODELAY, 2 KiB JSON answers,
// asked for and sent without compression by every side), each iteration without open
// connections, beside two baselines of the same run:
//   curlStart                  the curl command's process start: the same options, one
//                              file:///dev/null transfer (subtracted from curlParallel)
//   curlParallel               `curl --parallel --parallel-max 100` (baseline: the command)
//   libcurlMulti/perHost:N     plain libcurl multi in this process (its socket interface on a
//                              bare poll loop, one certificate store per multi), at most N
//                              connections per host (baseline: the library without our client)
//   curlHttpClient/perHost:N   our CurlHttpClient on the event loop, the same cap
// N is 100 (one connection per request, as the command opens) or 6 (the client's default).
// bench/http-compare runs these interleaved and prints the ratios to their baselines.
#include "https_test_server.h"
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <memory>
#include <vector>

extern char** environ;

namespace {

constexpr int REQUESTS = 100;

testsupport::HttpsServer& server() {
    static std::unique_ptr<testsupport::HttpsServer> s = [] {
        const auto& certs = testsupport::TestCertificates::get();
        auto srv = std::make_unique<testsupport::HttpsServer>(certs.serverCert, certs.serverKey);
        srv->http.new_task_queue = [] { return new httplib::ThreadPool(2 * REQUESTS); };
        // Without it every answer waits for the client's delayed ACK (about 40 ms), which
        // both sides pay and which hides their own costs.
        srv->http.set_tcp_nodelay(true);
        const std::string body(2048, 'v');
        srv->http.Get(R"(/item/(\d+))", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        srv->start();
        return srv;
    }();
    return *s;
}

std::string url(int i) {
    return server().url("/item/" + std::to_string(i));
}

// Runs the curl command with a config file of transfers; true when it succeeded.
bool runCurl(const std::string& config) {
    const std::string& ca = testsupport::TestCertificates::get().caFile;
    std::vector<std::string> args = {"curl",
                                     "--silent",
                                     "--no-progress-meter",
                                     "--show-error",
                                     "--fail",
                                     "--parallel",
                                     "--parallel-max",
                                     std::to_string(REQUESTS),
                                     "--cacert",
                                     ca,
                                     "-K",
                                     config};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string writeConfig(const std::string& name, const std::vector<std::string>& urls) {
    const std::string path = testsupport::TestCertificates::get().dir + "/" + name;
    std::ofstream out(path);
    for (const auto& u : urls)
        out << "url = \"" << u << "\"\noutput = /dev/null\n";
    return path;
}

void curlStart(benchmark::State& state) {
    const std::string config = writeConfig("bench-start.txt", {"file:///dev/null"});
    for (auto _ : state) {
        if (!runCurl(config)) state.SkipWithError("curl failed");
    }
    state.SetLabel("curl's process start, subtracted from curlParallel");
}

void curlParallel(benchmark::State& state) {
    std::vector<std::string> urls;
    for (int i = 0; i < REQUESTS; ++i)
        urls.push_back(url(i));
    const std::string config = writeConfig("bench-urls.txt", urls);
    for (auto _ : state) {
        if (!runCurl(config)) state.SkipWithError("curl failed");
    }
    state.SetLabel("baseline: curl --parallel --parallel-max 100");
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The sockets and timer libcurl asks a loop to watch: the least an event loop must do.
struct PlainLoop {
    std::map<curl_socket_t, int> sockets; // the CURL_POLL_* wanted
    long timeoutMs = -1;

    static int onSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
        auto& sockets = static_cast<PlainLoop*>(self)->sockets;
        if (what == CURL_POLL_REMOVE)
            sockets.erase(s);
        else
            sockets[s] = what;
        return 0;
    }
    static int onTimer(CURLM*, long ms, void* self) {
        static_cast<PlainLoop*>(self)->timeoutMs = ms;
        return 0;
    }

    // Runs the multi handle until no transfer is left.
    void run(CURLM* multi) {
        int running = 1;
        curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        std::vector<pollfd> fds;
        while (running > 0) {
            fds.clear();
            for (const auto& [s, what] : sockets) {
                short events = 0;
                if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= POLLIN;
                if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= POLLOUT;
                fds.push_back({s, events, 0});
            }
            const int ready = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? 1000 : int(timeoutMs));
            if (ready <= 0) {
                curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
                continue;
            }
            for (const pollfd& p : fds) {
                int mask = 0;
                if (p.revents & POLLIN) mask |= CURL_CSELECT_IN;
                if (p.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
                if (p.revents & (POLLERR | POLLHUP)) mask |= CURL_CSELECT_ERR;
                if (mask) curl_multi_socket_action(multi, p.fd, mask, &running);
            }
        }
    }
};

void libcurlMulti(benchmark::State& state) {
    const std::string& ca = testsupport::TestCertificates::get().caFile;
    std::vector<std::string> urls;
    for (int i = 0; i < REQUESTS; ++i)
        urls.push_back(url(i));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        PlainLoop plain;
        CURLM* multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(state.range(0)));
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &PlainLoop::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, &plain);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &PlainLoop::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, &plain);
        std::vector<CURL*> easies;
        for (const auto& u : urls) {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, u.c_str());
            curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
            // Without the default directory libcurl keeps the store it read for the next
            // connections, as our client keeps one for the process: the same certificate work.
            curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
            curl_multi_add_handle(multi, e);
            easies.push_back(e);
        }
        plain.run(multi);
        int ok = 0, queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            ok += msg->msg == CURLMSG_DONE && msg->data.result == CURLE_OK && status == 200;
        }
        for (CURL* e : easies) {
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
        }
        curl_multi_cleanup(multi);
        if (ok != REQUESTS) state.SkipWithError("requests failed");
    }
    state.SetLabel("baseline: plain libcurl multi, in-process");
}

void curlHttpClient(benchmark::State& state) {
    const std::string& ca = testsupport::TestCertificates::get().caFile;
    std::vector<std::string> urls;
    for (int i = 0; i < REQUESTS; ++i)
        urls.push_back(url(i));
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    for (auto _ : state) {
        platform::CurlHttpClient http(
            loop, {.caFile = ca, .maxConnectionsPerHost = static_cast<int>(state.range(0))});
        int ok = 0;
        for (const auto& u : urls) {
            http.request({.url = u}, [&ok](const platform::HttpResponse& r) {
                ok += !r.isError && r.status == 200;
            });
        }
        if (!loop.settle(30000) || ok != REQUESTS) state.SkipWithError("requests failed");
    }
    state.SetLabel("vs libcurlMulti at the same cap, and curlParallel minus curlStart");
}

BENCHMARK(curlStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(curlParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libcurlMulti)
    ->ArgName("perHost")
    ->Arg(REQUESTS)
    ->Arg(platform::HttpOptions::MAX_CONNECTIONS_PER_HOST)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(curlHttpClient)
    ->ArgName("perHost")
    ->Arg(REQUESTS)
    ->Arg(platform::HttpOptions::MAX_CONNECTIONS_PER_HOST)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
