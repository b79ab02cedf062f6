// velmora-track run as the installed command, for the outing tool's tests: its exit status,
// its standard output and what it wrote to standard error.
//
//   const tools_test::ToolRun run = tools_test::velmoraTrack({"summary", file, "--json"}, dir);
//   EXPECT_EQ(run.status, 0) << run.err;
#pragma once

#include "support/scratch.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tools_test {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// velmora-track ARGS..., its standard error kept in dir.
inline ToolRun velmoraTrack(const std::vector<std::string>& args, const std::string& dir) {
    std::string cmd = quote(VELMORA_BINARY_DIR "/tools/velmora-track/velmora-track");
    for (const auto& a : args) {
        cmd += ' ';
        cmd += quote(a);
    }
    cmd += " 2>";
    cmd += quote(dir + "/stderr");
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int rc = ::pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = velmora_test::readText(dir + "/stderr");
    return r;
}

} // namespace tools_test
