/*
 * Reads a script whole, then hands its lines in turn to runScriptCommand with one shared context,
 * through which a command can end the run. Error lines count from 1, blank and comment lines
 * included; 0 means the file could not be read.
 */
#include "sim/script.h"

#include "common/result.h"
#include "sim/shell.h"

#include <fstream>
#include <sstream>

namespace sim {

std::optional<ScriptError> ScriptRunner::runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ScriptError{0, common::failErrno("cannot read the script " + path).message};
    std::stringstream text;
    text << in.rdbuf();
    return runText(text.str());
}

std::optional<ScriptError> ScriptRunner::runText(const std::string& text) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline leaves the carriage return of a CRLF file on the line, where it would stick to
        // the last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto error = runLine(line)) return ScriptError{number, *error};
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
