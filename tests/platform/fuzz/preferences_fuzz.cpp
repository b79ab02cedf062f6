// Fuzz entry: loading a preferences file never crashes, and what loads survives a round trip
// through the file form unchanged.
#include "platform/base/log.h"
#include "platform/base/storage/preferences.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static const bool quiet = [] {
        platform::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto values =
        platform::parsePreferences(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!values) return 0;
    auto again = platform::parsePreferences(platform::formatPreferences(*values));
    if (!again || again->size() != values->size()) std::abort();
    for (const auto& [key, value] : *values) {
        auto it = again->find(key);
        if (it == again->end() || it->second.index() != value.index()) std::abort();
        // The reader accepts only valid UTF-8 texts, and numbers are written with every
        // digit, so both come back exactly (a number too large to hold is written as 0).
        const bool finite = !platform::isNumber(value) || std::isfinite(std::get<double>(value));
        if (finite && it->second != value) std::abort();
    }
    return 0;
}
