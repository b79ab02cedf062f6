#include "platform/base/log.h"

#include <cstdio>

namespace platform {
namespace {
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}
} // namespace

LogSink setLogSink(LogSink sink) {
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void log(std::string_view message) {
    const LogSink& sink = currentSink();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = message.find('\n', start);
        const std::string_view line = message.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (sink) {
            sink(line);
        } else {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!sink) std::fflush(stdout);
}

} // namespace platform
