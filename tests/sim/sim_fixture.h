// Headless shells running the demo scene in a scratch data directory, and a runner for the
// velmora executable, for the shell's tests.
#pragma once

#include "platform/base/log.h"
#include "sim/demo_scene.h"
#include "sim/script.h"
#include "sim/shell.h"
#include "support/scratch.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmora_test {

inline std::string scratch(const std::string& name) {
    return scratchDir(name);
}

class DemoShell : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch("run");
        previous = platform::setLogSink([this](std::string_view l) { logLines.emplace_back(l); });
    }
    void TearDown() override {
        shell.reset();
        platform::setLogSink(previous);
    }
    sim::Shell& start(double scale = 1) {
        sim::Options o;
        o.headless = true;
        o.dataDir = dir + "/data";
        o.scale = scale;
        shell = std::make_unique<sim::Shell>(o);
        sim::Shell* s = shell.get();
        shell->addScene("demo",
                        [s](platform::Runtime& rt) { sim::demoScene(rt, s->dirs().temporaryDir); });
        EXPECT_TRUE(shell->startScene(""));
        return *shell;
    }
    std::optional<sim::ScriptError> script(const std::string& text) {
        sim::ScriptRunner runner(*shell);
        return runner.runText(text);
    }
    // The first node of the dump's display tree with this name.
    static const platform::Json* node(const platform::Json& n, const std::string& name) {
        if (n.value("name", "") == name) return &n;
        if (n.contains("children"))
            for (const auto& c : n["children"])
                if (auto* f = node(c, name)) return f;
        return nullptr;
    }

    std::string dir;
    std::unique_ptr<sim::Shell> shell;
    std::vector<std::string> logLines;
    platform::LogSink previous;
};

// Runs a command line; gives the exit status, with standard output and error in out.
inline int runCommand(const std::string& command, std::string& out) {
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string velmora() {
    return std::string(VELMORA_BINARY_DIR) + "/sim/velmora";
}

} // namespace velmora_test
