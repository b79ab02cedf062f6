// What the end-to-end tests of laps and runs share: the demo's outing, the waypoints of a
// recorded track by type, velmora-track's summary of a track, and a run killed (SIGKILL) once
// its log says a line.
//
//   const auto killed = e2e::killOnceLogged(root, data, "Runs: best ever 100-0 km/h 2.51 s");
//   ASSERT_TRUE(killed.logged) << killed.log;
#pragma once

#include "velmora_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {

inline const std::string DEMO_TRACK = VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea";

// The names of a recorded track's waypoints of type ("lap", "run", "record"), in order.
inline std::vector<std::string> waypointNames(const std::string& gpx, const std::string& type) {
    const std::string typed = "<type>" + type + "</type>";
    std::vector<std::string> names;
    for (auto at = gpx.find("<wpt "); at != std::string::npos; at = gpx.find("<wpt ", at + 1)) {
        const auto end = gpx.find("</wpt>", at);
        if (gpx.substr(at, end - at).find(typed) == std::string::npos) continue;
        const auto from = gpx.find("<name>", at) + 6;
        names.push_back(gpx.substr(from, gpx.find("</name>", from) - from));
    }
    return names;
}

struct ToolRun {
    int status = -1; // pclose's
    std::string out; // standard output and error
};

// velmora-track summary --data-dir DATA TRACK.
inline ToolRun trackSummary(const std::string& dataDir, const std::string& track) {
    ToolRun run;
    FILE* p = ::popen((quote(VELMORA_BINARY_DIR "/tools/velmora-track/velmora-track") +
                       " summary --data-dir " + quote(dataDir) + " " + quote(track) + " 2>&1")
                          .c_str(),
                      "r");
    if (!p) return run;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        run.out.append(buf, n);
    run.status = ::pclose(p);
    return run;
}

struct KilledRun {
    bool logged = false; // the line was logged before the kill
    std::string log;     // standard output up to the kill
    int status = 0;      // waitpid's
    // The log's end, for a failure's message.
    std::string tail() const { return log.substr(log.size() > 2000 ? log.size() - 2000 : 0); }
};

// The demo's outing replayed into dataDir on a wait far beyond it, which keeps the run busy
// until it is killed once its log has the line, or after a minute.
inline KilledRun killOnceLogged(const std::string& root, const std::string& dataDir,
                                const std::string& line) {
    KilledRun run;
    const std::string script = root + "/long.script";
    std::ofstream(script) << "clock 2026-12-23T10:00:00\nalert 1\nwait 500000000\n";
    int out[2];
    if (::pipe(out) != 0) return run;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(VELMORA_BINARY_DIR "/sim/velmora", "velmora", "--headless", "--data-dir",
                dataDir.c_str(), "--script", script.c_str(), "--replay", DEMO_TRACK.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!run.logged && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.log.append(buf, static_cast<std::size_t>(n));
        run.logged = run.log.find(line + "\n") != std::string::npos;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    ::close(out[0]);
    return run;
}

} // namespace e2e
