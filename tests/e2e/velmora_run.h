// Runs the velmora executable headless on a script in a scratch data directory and reads back
// what the script wrote (dump, preferences) and the debug log, for the end-to-end tests.
#pragma once

#include "platform/base/json.h"
#include "support/scratch.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace e2e {

using velmora_test::readText;

inline std::string scratch(const std::string& name) {
    return velmora_test::scratchDir(name);
}

struct Run {
    int status = -1;
    std::vector<std::string> lines; // standard output: the debug log
    std::string errors;
    bool logged(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
};

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One run of the shell: velmora --headless --data-dir DATA --script (the text) EXTRA...,
// started through the command in front (such as setpriv and its options) when one is given.
// A --script among EXTRA takes the place of the text's.
inline Run velmora(const std::string& dataDir, const std::string& script,
                   const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& front = {}) {
    const std::string scriptFile = dataDir + "/../run.script";
    std::ofstream(scriptFile) << script;
    std::string cmd;
    for (const auto& f : front)
        cmd += quote(f) + ' ';
    cmd += quote(VELMORA_BINARY_DIR "/sim/velmora") + " --headless --data-dir " + quote(dataDir);
    if (std::find(extra.begin(), extra.end(), "--script") == extra.end())
        cmd += " --script " + quote(scriptFile);
    for (const auto& e : extra) {
        cmd += ' ';
        cmd += quote(e);
    }
    cmd += " 2>";
    cmd += quote(dataDir + "/../stderr");
    Run run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    std::string out;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);)
        run.lines.push_back(l);
    run.errors = readText(dataDir + "/../stderr");
    return run;
}

// The first node of a dump's display tree with this name.
inline const platform::Json* node(const platform::Json& n, const std::string& name) {
    if (n.value("name", "") == name) return &n;
    if (n.contains("children"))
        for (const auto& c : n["children"])
            if (auto* f = node(c, name)) return f;
    return nullptr;
}

inline platform::Json readJson(const std::string& path) {
    auto v = platform::decodeJson(readText(path));
    return v ? *v : platform::Json();
}

} // namespace e2e
