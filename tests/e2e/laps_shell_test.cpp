// Laps through the velmora executable: the demo's outing finds the demo's circuit by itself,
// its laps live, from its recording replayed and from velmora-track on the recording are the
// same; the best ever survives a kill -9; a --circuit is timed on from the start, and a bad one
// stops the run naming the file.
#include "outing_shell.h"

#include <sys/wait.h>

#include <fstream>

namespace {

using e2e::DEMO_TRACK;

std::vector<std::string> lapLines(const e2e::Run& run) {
    std::vector<std::string> out;
    for (const auto& l : run.lines)
        if (l.rfind("Laps: Lap ", 0) == 0) out.push_back(l.substr(6));
    return out;
}

bool hasText(const platform::Json& n, const std::string& text) {
    if (n.value("text", "") == text) return true;
    if (n.contains("children"))
        for (const auto& c : n["children"])
            if (hasText(c, text)) return true;
    return false;
}

TEST(LapsShell, TheDemosLapsLiveAndFromItsRecordingAreEqual) {
    const std::string root = e2e::scratch("run");
    const std::string data = root + "/data", recording = root + "/outing.gpx";
    std::filesystem::create_directories(data);
    const std::string script = "clock 2026-12-23T10:00:00\nalert 1\nwait 170000\ndump " + root +
                               "/band.json\nlaps\ndump " + root + "/laps.json\nquit\n";
    const auto live = e2e::velmora(data, script, {"--replay", DEMO_TRACK, "--record", recording});
    ASSERT_EQ(live.status, 0) << live.errors;
    const std::vector<std::string> laps = {"Lap 1 1:11.508", "Lap 2 1:09.788"};
    EXPECT_EQ(lapLines(live), laps);
    EXPECT_EQ(e2e::waypointNames(e2e::readText(recording), "lap"), laps);
    const auto band = e2e::readJson(root + "/band.json");
    const auto* last = e2e::node(band["display"], "lapBandLast");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value("text", ""), "LAST 1:09.788");
    const auto lapsDump = e2e::readJson(root + "/laps.json");
    EXPECT_TRUE(hasText(lapsDump["display"], "2*  1:09.788 0:17.751 0:26.265 0:25.772"));
    EXPECT_TRUE(hasText(lapsDump["display"], "Theoretical best 1:09.778"));

    // The recording replayed in a fresh data folder.
    const std::string again = root + "/again";
    std::filesystem::create_directories(again);
    const auto replayed = e2e::velmora(again, script, {"--replay", recording});
    ASSERT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(lapLines(replayed), laps);

    // And the outing tool on the recording.
    const auto tool = e2e::trackSummary(again, recording);
    const std::string& out = tool.out;
    EXPECT_EQ(tool.status, 0) << out;
    EXPECT_NE(out.find("\n1    1:11.508"), std::string::npos) << out;
    EXPECT_NE(out.find("\n2    1:09.788"), std::string::npos) << out;
}

// The run is killed (SIGKILL) once its log says the best lap is kept; the next run shows it.
TEST(LapsShell, TheBestEverSurvivesAKill) {
    const std::string root = e2e::scratch("kill");
    const std::string data = root + "/data";
    std::filesystem::create_directories(data);
    const auto killed =
        e2e::killOnceLogged(root, data, "Laps: best ever on Velmora Ring: 1:09.788");
    ASSERT_TRUE(killed.logged) << killed.tail();
    EXPECT_TRUE(WIFSIGNALED(killed.status));

    const auto next = e2e::velmora(data,
                                   "clock 2026-12-23T10:00:00\nalert 1\nwait 10000\nlaps\ndump " +
                                       root + "/laps.json\nquit\n",
                                   {"--replay", DEMO_TRACK});
    ASSERT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(
        hasText(e2e::readJson(root + "/laps.json")["display"], "Best ever        1:09.788"));
}

TEST(LapsShell, ABadCircuitFileStopsTheRunNamingIt) {
    const std::string root = e2e::scratch("bad");
    const std::string data = root + "/data";
    std::filesystem::create_directories(data);
    std::ofstream(root + "/bad.json") << R"({"name": "X", "start_finish": 3})";
    const auto r = e2e::velmora(data, "quit\n", {"--circuit", root + "/bad.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("--circuit " + root + "/bad.json: \"start_finish\""), std::string::npos)
        << r.errors;
    // Without a circuit nearby, `laps` says so.
    const auto none = e2e::velmora(data, "laps\n", {});
    EXPECT_EQ(none.status, 1);
}

// The circuit named is the one read when the run started: active before any fix, where no
// circuit file lies in the data folder.
TEST(LapsShell, TheCircuitNamedIsActiveFromTheStart) {
    const std::string root = e2e::scratch("named");
    const std::string data = root + "/data", file = root + "/ring.json";
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.circuit.json", file);
    const auto r =
        e2e::velmora(data, "laps\ndump " + root + "/laps.json\nquit\n", {"--circuit", file});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.logged("Laps: circuit Velmora Ring (" + file + ")"));
    EXPECT_TRUE(hasText(e2e::readJson(root + "/laps.json")["display"], "No lap yet"));
}

} // namespace
