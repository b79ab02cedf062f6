/*
 * Runs an event script line by line on one shared context: a file is read whole and handed on as
 * text, and the first line that fails ends the run.
 */
#include "sim/script.h"

#include "common/result.h"
#include "sim/shell.h"

#include "platform/base/storage/named_file.h"

#include <sstream>

namespace sim {

common::Result<std::string> ScriptRunner::readFile(const std::string& path) {
    return platform::readNamedFile(path, SCRIPT_FILE_LIMIT, "the script");
}

std::optional<ScriptError> ScriptRunner::runFile(const std::string& path) {
    auto text = readFile(path);
    if (!text) return ScriptError{0, text.error()};
    return runText(*text);
}

std::optional<ScriptError> ScriptRunner::runText(const std::string& text) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline leaves the carriage return of a CRLF file in place, and it would become part of
        // the command's last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto error = runLine(line)) return ScriptError{number, *error};
        // Tested after the line has run, so a quit stops the script before its next line and still
        // counts as success.
        if (_context.quit || _context.shell.windowClosed()) break;
    }
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::runLine(const std::string& raw) {
    std::size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') return std::nullopt;
    if (auto done = runScriptCommand(_context, raw.substr(first)); !done) return done.error();
    return std::nullopt;
}

} // namespace sim
