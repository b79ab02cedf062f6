// velmora-track as a user runs it: what it writes and the exit statuses, user errors 2 with the
// file named, a track without a fix 1.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string TOOL = VELMORA_BINARY_DIR "/tools/velmora-track/velmora-track";
const std::string DEMO = VELMORA_SOURCE_DIR "/scripts/track/velmora-ring.nmea";

// A status of -1 means the tool did not exit by itself, for instance because a signal ended it; no
// case expects that value.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Reads the bytes unchanged, which the picture test needs too. A file that cannot be opened gives
// empty text.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments reach the shell unquoted, so that one string can hold several; a path in them must
// therefore contain no space or shell character. Each run replaces the out and err files in dir,
// while the returned Ran keeps copies. Input from /dev/null means a read of standard input ends at
// once instead of waiting.
Ran run(const testsupport::TempDir& dir, const std::string& args) {
    const std::string command =
        TOOL + " " + args + " >" + (dir / "out") + " 2>" + (dir / "err") + " </dev/null";
    const int raw = std::system(command.c_str());
    Ran r;
    // system() returns a wait status, not the exit code, so it has to be decoded first.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(dir / "out");
    r.err = readText(dir / "err");
    return r;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One failing command line. The table is built without knowing the scratch directory, hence the
// placeholder in args.
struct StatusCase {
    const char* name;
    std::string args; // FILES/ stands for the scratch directory
    int status;
    std::string named; // in the message on standard error
};

class TrackCommand : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TrackCommand, ExitStatusAndMessage) {
    testsupport::TempDir dir;
    write(dir / "notes.txt", "shopping list\nmilk\n");
    // RMC sentences whose receiver had no fix: a track, but nothing in it.
    write(dir / "void.nmea", "$GPRMC,120000.00,V,,,,,,,010126,,,N*7A\n");
    // The name is accepted; the missing start_finish is what makes parseCircuit refuse it.
    write(dir / "bad-circuit.json", "{\"name\": \"x\"}");
    const StatusCase& c = GetParam();
    std::string args = c.args;
    // Replaces each placeholder, six characters long, and searches again from the start. This ends
    // because the directory's own path does not contain the placeholder.
    for (std::size_t at; (at = args.find("FILES/")) != std::string::npos;)
        args.replace(at, 6, dir.path() + "/");
    const Ran r = run(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// The directory case can look only for a fixed part of the scratch path, as the whole is not known
// here. A size needs width and height, as in 1600x1000, so 1280 alone is refused.
INSTANTIATE_TEST_SUITE_P(
    All, TrackCommand,
    ::testing::Values(
        StatusCase{"missingFile", "export FILES/gone.gpx --csv", 2, "gone.gpx"},
        StatusCase{"notATrack", "export FILES/notes.txt --csv", 2, "notes.txt"},
        StatusCase{"aDirectory", "plot FILES/ --out FILES/x.png", 2, "velmora-test"},
        StatusCase{"noFix", "export FILES/void.nmea --gpx", 1, "void.nmea"},
        StatusCase{"badCircuit",
                   "plot " + DEMO + " --circuit FILES/bad-circuit.json --out FILES/x.png", 2,
                   "bad-circuit.json"},
        StatusCase{"pictureOfAnotherKind", "plot " + DEMO + " --out FILES/x.jpg", 2, "x.jpg"},
        StatusCase{"pictureCannotBeWritten", "plot " + DEMO + " --out FILES/no/x.png", 2,
                   "no/x.png"},
        StatusCase{"exportCannotBeWritten", "export " + DEMO + " --csv --out FILES/no/x.csv", 2,
                   "no/x.csv"},
        StatusCase{"badSize", "plot " + DEMO + " --out FILES/x.png --size 1280", 2, "--size"},
        StatusCase{"bothFormats", "export " + DEMO + " --csv --gpx", 2, "--csv"},
        StatusCase{"optionTwice", "plot " + DEMO + " --out FILES/a.png --out FILES/b.png", 2,
                   "--out"},
        StatusCase{"badGate", "export " + DEMO + " --csv --max-speed-error -1", 2,
                   "--max-speed-error"},
        StatusCase{"unknownCommand", "draw " + DEMO, 2, "draw"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackCommand, ExportsToStandardOutputOrAFile) {
    testsupport::TempDir dir;
    const Ran csv = run(dir, "export " + DEMO + " --csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(csv.out.rfind("time,latitude,longitude,speed_kmh,", 0), 0u);
    const Ran toFile = run(dir, "export " + DEMO + " --gpx --out " + (dir / "clean.gpx"));
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_NE(readText(dir / "clean.gpx").find("<gpx version=\"1.1\""), std::string::npos);
    // The clean track is a track the tool reads again, row for row.
    const Ran again = run(dir, "export " + (dir / "clean.gpx") + " --csv");
    ASSERT_EQ(again.status, 0) << again.err;
    // Counts the lines that end in the given text; an empty ending counts every line.
    const auto rows = [](const std::string& text, const std::string& ending) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(ending + "\n", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    // Left-out fixes stay in the CSV, with the reason as their last column.
    const std::size_t left = rows(csv.out, ",jump") + rows(csv.out, ",accuracy");
    EXPECT_GT(left, 0u); // the demo's multipath spike
    // Both counts include the header, so it cancels out. With 100 rows of which one is a jump, the
    // first export has 101 lines and the second must have 100.
    EXPECT_EQ(rows(again.out, ""), rows(csv.out, "") - left);
}

TEST(TrackCommand, PlotWritesThePicture) {
    testsupport::TempDir dir;
    const Ran r = run(dir, "plot " + DEMO + " --out " + (dir / "demo.png") + " --size 1600x1000");
    ASSERT_EQ(r.status, 0) << r.err;
    // A PNG file starts with one non-text byte followed by these three letters.
    EXPECT_EQ(readText(dir / "demo.png").substr(1, 3), "PNG");
}

} // namespace
