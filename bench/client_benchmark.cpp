// Building one request of every client operation (parameter text, URL, headers, completion;
// debug log off) through a double that keeps only the last request, against a baseline that
// only concatenates the URL, the Authorization value and the body of the same request.
//
//   build/release/bench/client_benchmark --benchmark_filter='getScores'
#include "operation_table.h"

#include "platform/base/device_info.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class KeepLastHttp : public platform::HttpClient {
public:
    void request(platform::HttpRequest request, platform::HttpCompletion done) override {
        last = std::move(request);
        lastDone = std::move(done);
    }
    void download(std::string, std::string, std::string,
                  platform::DownloadCompletion done) override {
        done(common::fail(""));
    }
    platform::HttpRequest last;
    platform::HttpCompletion lastDone;
};

void clientBuild(benchmark::State& state, const table::OperationCase* op) {
    KeepLastHttp http;
    client::cloudClient cloud(http, table::HOST);
    table::prepareClient(cloud, [](const client::cloudEvent&) {});
    for (auto _ : state) {
        op->call(cloud);
        benchmark::DoNotOptimize(http.last.url.data());
    }
    platform::device().model = "Linux";
}

void baselineConcat(benchmark::State& state, const table::OperationCase* op) {
    // The same pieces, already known: only the concatenation is left.
    const std::string host = table::HOST;
    const std::string pathAndQuery = op->url.substr(("https://" + host + "/").size());
    const std::string base64 = table::AUTH_HEADER.substr(6);
    const std::string body = op->body.value_or("");
    for (auto _ : state) {
        std::string url = "https://" + host + "/" + pathAndQuery;
        std::string authorization = "Basic " + base64;
        std::string copy = body;
        benchmark::DoNotOptimize(url.data());
        benchmark::DoNotOptimize(authorization.data());
        benchmark::DoNotOptimize(copy.data());
    }
}

const bool registered = [] {
    for (const table::OperationCase& op : table::operationTable()) {
        benchmark::RegisterBenchmark(("client/" + op.title).c_str(), clientBuild, &op)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("baseline/" + op.title).c_str(), baselineConcat, &op)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    return true;
}();

} // namespace
