// Event scripts: one command per line (`wait 500`, `tap 50 65`, `screenshot out.png`, ...),
// run against a shell. The first line that fails stops the run with its line number.
//
//   sim::ScriptRunner runner(shell);
//   if (auto error = runner.runFile("demo.script"))
//       std::cerr << error->line << ": " << error->message << "\n";
#pragma once

#include "common/result.h"
#include "platform/base/net/curl_http.h"
#include "sim/script_commands.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct ScriptError {
    int line = 0;
    std::string message;
};

class ScriptRunner {
public:
    explicit ScriptRunner(Shell& shell) : _context{shell} {}

    // Far above any script a person writes; a larger file is a mistake, read at no cost.
    static constexpr std::uint64_t SCRIPT_FILE_LIMIT = 16 << 20;
    // The file as the user named it (a regular file of at most SCRIPT_FILE_LIMIT bytes), or a
    // ScriptError of line 0 naming it.
    [[nodiscard]] static common::Result<std::string> readFile(const std::string& path);
    [[nodiscard]] std::optional<ScriptError> runFile(const std::string& path);
    [[nodiscard]] std::optional<ScriptError> runText(const std::string& text);
    // One line; the error text, or nothing.
    [[nodiscard]] std::optional<std::string> runLine(const std::string& line);
    bool quitRequested() const { return _context.quit; }

    // How long `settle` waits in real time before it fails: longer than any request of the
    // shell's HTTP client may take, so a script fails only after a request has.
    static constexpr std::int64_t SETTLE_LIMIT_MS =
        platform::HttpOptions::DEADLINE_PER_STALL * platform::HttpOptions::STALL_TIMEOUT_MS + 10000;

private:
    ScriptContext _context;
};

} // namespace sim
