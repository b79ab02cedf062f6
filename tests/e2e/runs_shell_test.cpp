// Performance runs through the velmora executable: the demo's runs live, from its recording
// replayed and from velmora-track on the recording are the same, with a waypoint each; the
// best of each kind survives a restart and a kill -9, and a slower run does not replace it.
#include "outing_shell.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {

using e2e::DEMO_TRACK;

// The demo's outing starts from rest and ends in a stop; its receiver gives 2 Hz, so each
// result is flagged, and the NMEA track has no height.
const std::vector<std::string> DEMO_RUNS = {
    "0-60 mph  4.33 s !  (2 Hz)",
    "0-100 km/h  4.54 s !  (2 Hz)",
    "1/8 mile  8.27 s !  154.5 km/h  (2 Hz)",
    "1/4 mile  12.38 s !  196.1 km/h  (2 Hz)",
    "100-200 km/h  8.41 s !  (2 Hz)",
    "0-200 km/h  12.95 s !  (2 Hz)",
    "100-0 km/h  2.51 s !  32.3 m  (2 Hz)",
};

// The results the log tells, in the order their marks were reached.
std::vector<std::string> runLines(const e2e::Run& run) {
    std::vector<std::string> out;
    for (const auto& l : run.lines)
        if (l.rfind("Runs: ", 0) == 0 && l.rfind("Runs: best ever ", 0) != 0)
            out.push_back(l.substr(6));
    return out;
}

// The texts under n with the top of each.
void texts(const platform::Json& n, std::vector<std::pair<double, std::string>>& out) {
    if (n.contains("text") && n.contains("bounds"))
        out.emplace_back(n["bounds"][1].get<double>(), n.value("text", ""));
    if (n.contains("children"))
        for (const auto& c : n["children"])
            texts(c, out);
}

// The texts of the runs screen's list, top to bottom.
std::vector<std::string> runsScreen(const std::string& dumpFile) {
    const auto dump = e2e::readJson(dumpFile);
    const auto* screen = e2e::node(dump["display"], "runsScreen");
    std::vector<std::pair<double, std::string>> found;
    if (screen) texts(*screen, found);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [y, text] : found)
        if (text != " Runs" && text != "BACK") out.push_back(text);
    return out;
}

TEST(RunsShell, TheDemosRunsLiveAndFromItsRecordingAreEqual) {
    const std::string root = e2e::scratch("run");
    const std::string data = root + "/data", recording = root + "/outing.gpx";
    std::filesystem::create_directories(data);
    const std::string script = "clock 2026-12-23T10:00:00\nalert 1\nwait 170000\nruns\ndump " +
                               root + "/runs.json\nquit\n";
    const auto live = e2e::velmora(data, script, {"--replay", DEMO_TRACK, "--record", recording});
    ASSERT_EQ(live.status, 0) << live.errors;
    // The rolling 100-200 km/h is over at 200 km/h, before the run from rest it lies in.
    const auto liveRuns = runLines(live);
    EXPECT_EQ(liveRuns,
              (std::vector<std::string>{DEMO_RUNS[4], DEMO_RUNS[0], DEMO_RUNS[1], DEMO_RUNS[2],
                                        DEMO_RUNS[3], DEMO_RUNS[5], DEMO_RUNS[6]}));
    // The screen lists them in the order their marks were reached, then the best of each kind.
    std::vector<std::string> screen = {"This outing"};
    screen.insert(screen.end(), DEMO_RUNS.begin(), DEMO_RUNS.end());
    screen.push_back("Best ever");
    for (const char* kind : {"0-100 km/h", "0-200 km/h", "100-200 km/h", "0-60 mph", "1/8 mile",
                             "1/4 mile", "100-0 km/h"})
        for (const auto& r : DEMO_RUNS)
            if (r.rfind(std::string(kind) + "  ", 0) == 0) screen.push_back(r);
    EXPECT_EQ(runsScreen(root + "/runs.json"), screen);

    // A waypoint each in the track log, "0-100 km/h 4.54 s".
    auto waypoints = e2e::waypointNames(e2e::readText(recording), "run");
    std::sort(waypoints.begin(), waypoints.end());
    EXPECT_EQ(waypoints,
              (std::vector<std::string>{"0-100 km/h 4.54 s", "0-200 km/h 12.95 s",
                                        "0-60 mph 4.33 s", "1/4 mile 12.38 s", "1/8 mile 8.27 s",
                                        "100-0 km/h 2.51 s", "100-200 km/h 8.41 s"}));

    // The recording replayed in a fresh data folder gives the same runs.
    const std::string again = root + "/again";
    std::filesystem::create_directories(again);
    const auto replayed = e2e::velmora(again, script, {"--replay", recording});
    ASSERT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(runLines(replayed), liveRuns);

    // And so does the outing tool on the recording.
    const auto tool = e2e::trackSummary(again, recording);
    const std::string& text = tool.out;
    EXPECT_EQ(tool.status, 0) << text;
    std::string rows = "\nRuns:\n";
    for (const auto& r : DEMO_RUNS)
        rows += r + "\n";
    EXPECT_NE(text.find(rows), std::string::npos) << text;
}

// The run is killed (SIGKILL) once its log says the last of the demo's bests is kept; the next
// run shows every best, and an outing that is slower leaves them as they were.
TEST(RunsShell, TheBestsSurviveAKillAndAreKeptAgainstSlowerRuns) {
    const std::string root = e2e::scratch("kill");
    const std::string data = root + "/data";
    std::filesystem::create_directories(data);
    const auto killed = e2e::killOnceLogged(root, data, "Runs: best ever 100-0 km/h 2.51 s");
    ASSERT_TRUE(killed.logged) << killed.tail();
    EXPECT_TRUE(WIFSIGNALED(killed.status));

    // A slower outing from rest: 0-100 km/h in 6.94 s at 4 m/s^2, 10 Hz, then a long stop.
    std::ofstream slow(root + "/slow.nmea");
    auto nmea = [&](double t, double kmh) {
        char body[160];
        const int s = static_cast<int>(t);
        std::snprintf(body, sizeof body,
                      "GPRMC,1000%02d.%02d,A,4713.1040,N,00848.2520,E,%.3f,,231226,,,A", s,
                      static_cast<int>(std::lround((t - s) * 100)), kmh / 1.852);
        unsigned char sum = 0;
        for (const char* c = body; *c; ++c)
            sum ^= static_cast<unsigned char>(*c);
        char line[200];
        std::snprintf(line, sizeof line, "$%s*%02X\n", body, sum);
        slow << line;
    };
    for (int k = 0; k <= 300; ++k) {
        const double t = k / 10.0;
        const double v = t < 2 ? 0 : std::min(4 * (t - 2), 110 / 3.6);
        const double braked = t < 20 ? v : std::max(0.0, 110 / 3.6 - 8 * (t - 20));
        nmea(t, braked * 3.6);
    }
    slow.close();
    const auto next = e2e::velmora(data,
                                   "clock 2026-12-23T10:00:00\nalert 1\nwait 40000\nruns\ndump " +
                                       root + "/runs.json\nquit\n",
                                   {"--replay", root + "/slow.nmea"});
    ASSERT_EQ(next.status, 0) << next.errors;
    const auto slower = runLines(next);
    ASSERT_FALSE(slower.empty()) << next.errors;
    EXPECT_EQ(slower.front().rfind("0-60 mph  ", 0), 0u) << slower.front();
    const auto rows = runsScreen(root + "/runs.json");
    const auto best = std::find(rows.begin(), rows.end(), "Best ever");
    ASSERT_NE(best, rows.end());
    EXPECT_EQ(std::vector<std::string>(best + 1, rows.end()),
              (std::vector<std::string>{DEMO_RUNS[1], DEMO_RUNS[5], DEMO_RUNS[4], DEMO_RUNS[0],
                                        DEMO_RUNS[2], DEMO_RUNS[3], DEMO_RUNS[6]}));
    // The file is whole JSON after the kill and the second run.
    EXPECT_TRUE(e2e::readJson(data + "/best-runs.json").is_object());
}

} // namespace
