#include "sim/script.h"

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/display/picture_files.h"
#include "platform/window/window.h"
#include "sim/shell.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// Splits off the first `count` words; the rest of the line (spaces kept) is the last part.
std::vector<std::string> split(const std::string& line, std::size_t count, std::string& rest) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (words.size() < count) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size()) break;
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    if (at < line.size() && line[at] == ' ') ++at;
    rest = at < line.size() ? line.substr(at) : std::string();
    return words;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Words as `words` splits them, where a double-quoted run is part of one word ("First Lap"
// is one argument) and, inside quotes, \" and \\ stand for a quote and a backslash.
common::Result<std::vector<std::string>> quotedWords(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                word += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) out.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"') {
                quoted = true;
            } else {
                word += c;
            }
        }
    }
    if (quoted) return common::fail("a quote is not closed", common::ErrorKind::Invalid);
    if (inWord) out.push_back(std::move(word));
    return out;
}

// The system's reason, when the write fails, after the command's own words.
common::Status writeFile(const std::string& path, const std::string& text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return {};
    if (errno == 0) return common::fail("cannot write \"" + path + "\"");
    return common::failErrno("cannot write \"" + path + "\"");
}

std::string jsonText(const platform::Json& j) {
    return j.dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n";
}

} // namespace

std::optional<ScriptError> ScriptRunner::runFile(const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ScriptError{0, errno ? "cannot read the script: " + std::string(std::strerror(errno))
                                    : "cannot read the script"};
    std::stringstream text;
    text << in.rdbuf();
    return runText(text.str());
}

std::optional<ScriptError> ScriptRunner::runText(const std::string& text) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto error = runLine(line)) return ScriptError{number, *error};
        if (_quit || _shell.windowClosed()) break;
    }
    return std::nullopt;
}

std::optional<std::string> ScriptRunner::runLine(const std::string& raw) {
    std::size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') return std::nullopt;
    const std::string line = raw.substr(first);
    const std::vector<std::string> w = words(line);
    const std::string& cmd = w[0];
    auto argc = [&](std::size_t n) -> std::optional<std::string> {
        if (w.size() != n + 1)
            return cmd + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return std::nullopt;
    };
    auto number = [&](std::size_t i, const char* what, double& out) -> std::optional<std::string> {
        auto v = parseNumber(w[i]);
        if (!v) return cmd + ": bad " + what + " \"" + w[i] + "\"";
        out = *v;
        return std::nullopt;
    };
    auto integer = [&](const std::string& text, const char* what,
                       long long& out) -> std::optional<std::string> {
        auto v = parseInteger(text);
        if (!v) return cmd + ": bad " + what + " \"" + text + "\"";
        out = *v;
        return std::nullopt;
    };

    if (cmd == "clock") {
        if (auto e = argc(1)) return e;
        std::tm tm{};
        std::istringstream in(w[1]);
        in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
        if (in.fail() || in.peek() != EOF)
            return "clock: bad date and time \"" + w[1] + "\" (YYYY-MM-DDTHH:MM:SS)";
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        if (t == -1) return "clock: bad date and time \"" + w[1] + "\"";
        _shell.loop().setWallTime(t);
        return std::nullopt;
    }
    if (cmd == "wait") {
        if (auto e = argc(1)) return e;
        long long ms = 0;
        if (auto e = integer(w[1], "duration", ms)) return e;
        if (ms < 0) return "wait: bad duration \"" + w[1] + "\"";
        _shell.wait(ms);
        return std::nullopt;
    }
    if (cmd == "settle") {
        if (auto e = argc(0)) return e;
        if (!_shell.loop().settle(SETTLE_LIMIT_MS))
            return "settle: " + std::to_string(_shell.loop().workInFlight()) +
                   " requests still in flight after " + std::to_string(SETTLE_LIMIT_MS / 1000) +
                   " s";
        return std::nullopt;
    }
    if (cmd == "location") {
        if (auto e = argc(1)) return e;
        double speed = 0;
        if (auto e = number(1, "speed", speed)) return e;
        if (speed < 0) return "location: bad speed \"" + w[1] + "\"";
        if (!_shell.deliverLocation(speed))
            return std::string("location: this run's locations are not scripted");
        return std::nullopt;
    }
    if (cmd == "location-error") {
        std::string message;
        const auto parts = split(line, 2, message);
        if (parts.size() < 2) return std::string("location-error takes a code and a message");
        long long code = 0;
        if (auto e = integer(parts[1], "code", code)) return e;
        if (!_shell.deliverLocationError(int(code), message))
            return std::string("location-error: this run's locations are not scripted");
        return std::nullopt;
    }
    if (cmd == "touch") {
        if (auto e = argc(3)) return e;
        const auto phase = platform::touchPhaseNamed(w[1]);
        if (!phase) return "touch: bad phase \"" + w[1] + "\"";
        double x = 0, y = 0;
        if (auto e = number(2, "x", x)) return e;
        if (auto e = number(3, "y", y)) return e;
        _shell.touch(*phase, x, y);
        return std::nullopt;
    }
    if (cmd == "tap") {
        if (auto e = argc(2)) return e;
        double x = 0, y = 0;
        if (auto e = number(1, "x", x)) return e;
        if (auto e = number(2, "y", y)) return e;
        _shell.touch(platform::TouchPhase::Began, x, y);
        _shell.touch(platform::TouchPhase::Ended, x, y);
        return std::nullopt;
    }
    if (cmd == "alert") {
        if (auto e = argc(1)) return e;
        long long n = 0;
        if (auto e = integer(w[1], "button", n)) return e;
        if (_shell.ui().alerts().empty()) return std::string("alert: no alert is open");
        if (n < 1 || n > 3 || !_shell.ui().press(int(n)))
            return "alert: the alert \"" + _shell.ui().alerts().back().title + "\" has no button " +
                   w[1];
        return std::nullopt;
    }
    if (cmd == "type") {
        std::string text;
        const auto parts = split(line, 2, text);
        if (parts.size() < 2) return std::string("type takes a field number and a text");
        long long n = 0;
        if (auto e = integer(parts[1], "field", n)) return e;
        if (n < 1 || n > 100000 || !_shell.ui().type(int(n), text))
            return "type: there is no text field " + parts[1];
        return std::nullopt;
    }
    if (cmd == "orientation") {
        if (auto e = argc(1)) return e;
        if (!platform::Stage::isOrientationName(w[1]))
            return "orientation: unknown orientation \"" + w[1] + "\"";
        _shell.stage().setOrientation(w[1]);
        return std::nullopt;
    }
    if (cmd == "provider") {
        const auto q = quotedWords(line);
        if (!q) return "provider: " + q.error();
        if (q->size() < 2) return std::string("provider takes a name");
        if (!_shell.provider) {
            platform::log("provider: no provider is loaded");
            return std::nullopt;
        }
        const std::vector<std::string> args(q->begin() + 2, q->end());
        if (common::Status shown = _shell.provider((*q)[1], args); !shown)
            return "provider: " + shown.error();
        return std::nullopt;
    }
    if (cmd == "screenshot") {
        if (auto e = argc(1)) return e;
        if (!_shell.stage().writePng(w[1])) return "screenshot: cannot write \"" + w[1] + "\"";
        return std::nullopt;
    }
    if (cmd == "window-screenshot") {
        // What the window shows, read back through the window's renderer.
        if (auto e = argc(1)) return e;
        platform::Window* window = _shell.window();
        if (!window) return std::string("window-screenshot: this run has no window");
        window->present();
        platform::Picture p{_shell.stage().pixelWidth(), _shell.stage().pixelHeight(),
                            window->readBack()};
        if (!platform::writePicture(w[1], p))
            return "window-screenshot: cannot write \"" + w[1] + "\"";
        return std::nullopt;
    }
    if (cmd == "dump") {
        if (auto e = argc(1)) return e;
        if (common::Status written = writeFile(w[1], jsonText(_shell.dump())); !written)
            return "dump: " + written.error();
        return std::nullopt;
    }
    if (cmd == "preferences") {
        if (auto e = argc(1)) return e;
        if (common::Status written = writeFile(w[1], jsonText(_shell.preferences())); !written)
            return "preferences: " + written.error();
        return std::nullopt;
    }
    if (cmd == "quit") {
        if (auto e = argc(0)) return e;
        _quit = true;
        return std::nullopt;
    }
    return "unknown command \"" + cmd + "\"";
}

} // namespace sim
