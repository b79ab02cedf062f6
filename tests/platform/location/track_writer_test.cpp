// The GPX track writer: a whole document after every write (points, waypoints, the rewrite
// when their region is full), after a kill -9 at any moment of a recording, and after a cut
// that completeTrackFile mends; the points read back exactly as written.
#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/track_writer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace platform;
using velmora_test::readText;

namespace {

constexpr std::int64_t START = 1798020000000; // 2026-12-23T10:00:00Z

FixDetails at(int i) {
    FixDetails fix;
    fix.latitude = 47.2 + i * 1e-5;
    fix.longitude = 8.8 + i * 1e-5;
    return fix;
}

// Speeds that only an exact text form gives back, below what the positions allow.
double speedOf(int i) {
    return 10.0 / 3.0 + (i % 64) * 0.01;
}

struct Read {
    Track track;
    std::size_t waypoints = 0;
    bool whole = false;
    std::string why; // the reader's lines
};

// The file through the replay's own GPX reader: whole when the reader met no break.
Read readBack(const std::string& path) {
    velmora_test::LogCapture log;
    const std::string text = readText(path);
    Read r;
    r.track = parseGpx(text);
    r.why = log.all();
    r.whole = std::none_of(log.lines.begin(), log.lines.end(), [](const std::string& l) {
        return l.find("not well-formed") != std::string::npos;
    });
    for (auto at = text.find("<wpt "); at != std::string::npos; at = text.find("<wpt ", at + 1))
        ++r.waypoints;
    // GPX wants the waypoints before the track.
    const auto lastWpt = text.rfind("</wpt>");
    if (lastWpt != std::string::npos && lastWpt > text.find("<trk>")) r.whole = false;
    return r;
}

TEST(GpxTrackWriter, EveryWriteLeavesAWholeDocument) {
    testsupport::TempDir dir;
    const std::string path = dir / "outing.gpx";
    auto writer = GpxTrackWriter::create(path, START);
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(readBack(path).whole);
    EXPECT_TRUE(readBack(path).track.empty());
    // Enough waypoints to fill the first region and the one after it.
    std::size_t waypoints = 0;
    for (int i = 0; i < 120; ++i) {
        FixDetails fix = at(i);
        fix.altitude = 412.5;
        fix.hdop = 0.9;
        fix.satellites = 9;
        fix.mode = 3;
        fix.horizontalError = 3.25;
        ASSERT_TRUE((*writer)->addPoint(START + i * 500, speedOf(i), fix));
        if (i % 2 == 0) {
            ASSERT_TRUE((*writer)->addWaypoint(
                {START + i * 500, 47.2, 8.8, "Top speed " + std::to_string(i) + " km/h", "<&>"}));
            ++waypoints;
        }
        const Read r = readBack(path);
        ASSERT_TRUE(r.whole) << "after point " << i;
        ASSERT_EQ(r.track.size(), std::size_t(i) + 1);
        ASSERT_EQ(r.waypoints, waypoints);
    }
    const Read r = readBack(path);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(r.track[std::size_t(i)].speed, speedOf(i)) << i;
        EXPECT_EQ(r.track[std::size_t(i)].timeMs - r.track[0].timeMs, i * 500) << i;
        EXPECT_NEAR(*r.track[std::size_t(i)].latitude, 47.2 + i * 1e-5, 1e-9) << i;
    }
    EXPECT_EQ((*writer)->points(), 120u);
    const std::string text = readText(path);
    EXPECT_NE(text.find("<wpt lat=\"47.200000000\" lon=\"8.800000000\"><time>2026-12-23T10:00:"
                        "00Z</time><name>Top speed 0 km/h</name><desc>&lt;&amp;&gt;</desc>"),
              std::string::npos);
    EXPECT_NE(text.find("<ele>412.50</ele><time>2026-12-23T10:00:00.500Z</time><fix>3d</fix>"
                        "<sat>9</sat><hdop>0.90</hdop>"),
              std::string::npos);
}

TEST(GpxTrackWriter, AFixWithoutAPlaceIsRefused) {
    testsupport::TempDir dir;
    auto writer = GpxTrackWriter::create(dir / "outing.gpx", START);
    ASSERT_TRUE(writer);
    EXPECT_FALSE((*writer)->addPoint(START, 1.0, FixDetails{}));
    EXPECT_EQ((*writer)->points(), 0u);
    EXPECT_FALSE(GpxTrackWriter::create(dir / "no-such-dir/outing.gpx", START));
}

// A scratch directory in /dev/shm, else in /tmp.
class MemoryDir {
public:
    MemoryDir() {
        std::string pattern =
            std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/velmora-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        _path = pattern;
    }
    ~MemoryDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    std::string operator/(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// A recorder killed at random moments: once the next start has looked at it, the file parses
// as a whole document and holds every point the recorder had written, with its waypoints,
// whatever the moment (a waypoint every second point, so the kills also fall into rewrites of
// a full region).
TEST(GpxTrackWriter, AKillAtAnyMomentLeavesAWholeTrack) {
    // In memory where the machine has it: a kill is no power cut, and the disk's flushes
    // would make each round slow.
    MemoryDir dir;
    std::mt19937 random(20261223);
    for (int round = 0; round < 100; ++round) {
        const std::string path = dir / ("round-" + std::to_string(round) + ".gpx");
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            auto writer = GpxTrackWriter::create(path, START);
            if (!writer) ::_exit(2);
            // Bounded: the parent kills it long before the end.
            for (std::int32_t i = 0; i < 1000000; ++i) {
                if (!(*writer)->addPoint(START + i * 100, speedOf(i), at(i))) ::_exit(3);
                if (i % 2 == 0 &&
                    !(*writer)->addWaypoint({START + i * 100, 47.2, 8.8, "Top speed", {}}))
                    ::_exit(4);
                if (::write(pipeFds[1], &i, sizeof i) != sizeof i) ::_exit(5);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        const std::int32_t killAfter = std::uniform_int_distribution<std::int32_t>(0, 200)(random);
        std::int32_t written = -1, i = 0;
        while (written < killAfter && ::read(pipeFds[0], &i, sizeof i) == sizeof i)
            written = i;
        ::kill(child, SIGKILL);
        while (::read(pipeFds[0], &i, sizeof i) == sizeof i)
            written = i; // what it wrote before the kill reached it
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself: " << status;

        // What the next start does with a file a kill left open.
        auto mended = completeTrackFile(path);
        ASSERT_TRUE(mended) << mended.error();
        EXPECT_FALSE(std::filesystem::exists(openMarker(path)));
        const Read r = readBack(path);
        ASSERT_TRUE(r.whole) << "round " << round << " after point " << written << ": " << r.why;
        const std::size_t reported = std::size_t(written + 1);
        ASSERT_GE(r.track.size(), reported) << "round " << round;
        ASSERT_LE(r.track.size(), reported + 1) << "round " << round;
        for (std::size_t k = 0; k < r.track.size(); ++k)
            ASSERT_EQ(r.track[k].speed, speedOf(int(k))) << "round " << round << " point " << k;
        ASSERT_GE(r.waypoints, (reported + 1) / 2) << "round " << round;
    }
}

// A file cut anywhere (a power cut before its last write reached the disk) is mended to the
// points before the cut; a file cut before its track began cannot be.
TEST(CompleteTrackFile, KeepsThePointsBeforeTheCut) {
    testsupport::TempDir dir;
    const std::string path = dir / "outing.gpx";
    {
        auto writer = GpxTrackWriter::create(path, START);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE((*writer)->addPoint(START + i * 1000, speedOf(i), at(i)));
        ASSERT_TRUE((*writer)->addWaypoint({START, 47.2, 8.8, "Top speed 1.00 km/h", {}}));
    }
    const std::string whole = readText(path);
    EXPECT_EQ(completeTrackFile(path).value(), false) << "a whole file is left as it is";
    EXPECT_EQ(readText(path), whole);

    const std::size_t firstPoint = whole.find("<trkpt");
    for (std::size_t cut = whole.find("<trkseg>") + 9; cut < whole.size(); cut += 23) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        auto mended = completeTrackFile(path);
        ASSERT_TRUE(mended) << cut << ": " << mended.error();
        const Read r = readBack(path);
        ASSERT_TRUE(r.whole) << "cut at " << cut;
        const std::string kept = whole.substr(0, cut);
        std::size_t before = 0;
        for (auto at = kept.find("</trkpt>"); at != std::string::npos;
             at = kept.find("</trkpt>", at + 1))
            ++before;
        EXPECT_EQ(r.track.size(), before) << "cut at " << cut;
        EXPECT_EQ(r.waypoints, 1u);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, firstPoint / 2);
    EXPECT_FALSE(completeTrackFile(path));
    EXPECT_FALSE(completeTrackFile(dir / "missing.gpx"));
}

// The height and the speed error that the writer keeps come back through the replay's reader;
// a point without them reads without them.
TEST(GpxTrackWriter, HeightAndSpeedErrorReadBack) {
    testsupport::TempDir dir;
    const std::string path = dir / "outing.gpx";
    auto writer = GpxTrackWriter::create(path, START);
    ASSERT_TRUE(writer) << writer.error();
    FixDetails full = at(0);
    full.altitude = -12.25;
    full.speedError = 0.375;
    ASSERT_TRUE((*writer)->addPoint(START, speedOf(0), full));
    ASSERT_TRUE((*writer)->addPoint(START + 500, speedOf(1), at(1)));
    const Read r = readBack(path);
    ASSERT_EQ(r.track.size(), 2u) << r.why;
    EXPECT_EQ(r.track[0].altitude, -12.25);
    EXPECT_EQ(r.track[0].speedError, 0.375);
    EXPECT_FALSE(r.track[1].altitude);
    EXPECT_FALSE(r.track[1].speedError);
}

} // namespace
