// 100 concurrent GET requests to a loopback HTTPS server: the CurlHttpClient on the event loop
// beside the same 100 requests made by `curl --parallel --parallel-max 100`, in the same run.
// Each iteration starts without open connections, as the command does.
#include "https_test_server.h"
#include "platform/base/curl_http.h"
#include "platform/base/event_loop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

constexpr int REQUESTS = 100;

testsupport::HttpsServer& server() {
    static std::unique_ptr<testsupport::HttpsServer> s = [] {
        const auto& certs = testsupport::TestCertificates::get();
        auto srv = std::make_unique<testsupport::HttpsServer>(certs.serverCert, certs.serverKey);
        srv->http.new_task_queue = [] { return new httplib::ThreadPool(2 * REQUESTS); };
        const std::string body(2048, 'v');
        srv->http.Get(R"(/item/(\d+))", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        srv->start();
        return srv;
    }();
    return *s;
}

void curlHttpClient(benchmark::State& state) {
    auto& srv = server();
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    for (auto _ : state) {
        platform::CurlHttpClient http(loop,
                                      {.caFile = testsupport::TestCertificates::get().caFile});
        int ok = 0;
        for (int i = 0; i < REQUESTS; ++i) {
            http.request({.url = srv.url("/item/" + std::to_string(i))},
                         [&ok](const platform::HttpResponse& r) { ok += !r.isError; });
        }
        if (!loop.settle(30000) || ok != REQUESTS) state.SkipWithError("requests failed");
    }
}

void curlCommandParallel(benchmark::State& state) {
    auto& srv = server();
    const auto& certs = testsupport::TestCertificates::get();
    const std::string config = certs.dir + "/bench-urls.txt";
    {
        std::ofstream out(config);
        for (int i = 0; i < REQUESTS; ++i) {
            out << "url = \"" << srv.url("/item/" + std::to_string(i))
                << "\"\noutput = /dev/null\n";
        }
    }
    const std::string command = "curl --silent --show-error --fail --parallel --parallel-max " +
                                std::to_string(REQUESTS) + " --cacert " + certs.caFile + " -K " +
                                config;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
}

BENCHMARK(curlCommandParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(curlHttpClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace
