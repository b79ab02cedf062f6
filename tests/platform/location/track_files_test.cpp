// The track log's own files under attack: what --record may replace, a track of many waypoints
// (or an older one's huge room) that must still replay, a repair that reads from the file's end, the tracks cut before their
// first point, and a GPX nested without end.
#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/track_log.h"
#include "platform/base/location/track_writer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace platform;
using velmora_test::LogCapture;
using velmora_test::readText;

namespace {

constexpr std::int64_t START = 1798020000000; // 2026-12-23T10:00:00Z

FixDetails at(int i) {
    FixDetails fix;
    fix.latitude = 47.2 + i * 1e-5;
    fix.longitude = 8.8 + i * 1e-5;
    return fix;
}

long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What --record may write over: nothing but an empty file or a track; never through a link, a
// FIFO, a second name of another file. What is refused is left as it was.
TEST(TrackFiles, ARecordingReplacesOnlyATrack) {
    testsupport::TempDir dir;
    std::ofstream(dir / "notes.txt") << "my notes\n";
    std::ofstream(dir / "old.gpx") << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"></gpx>\n";
    std::ofstream(dir / "empty.gpx");
    std::filesystem::create_symlink(dir / "notes.txt", dir / "link.gpx");
    std::ofstream(dir / "other.txt") << "other notes\n";
    std::filesystem::create_hard_link(dir / "other.txt", dir / "second-name.gpx");
    ASSERT_EQ(::mkfifo((dir / "pipe.gpx").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* why; // empty: written
    };
    const Case cases[] = {
        {"new.gpx", ""},
        {"old.gpx", ""},
        {"empty.gpx", ""},
        {"notes.txt", "is there and is no GPX track; refusing to replace it"},
        {"link.gpx", "is a symbolic link; refusing to write through it"},
        {"second-name.gpx", "has other names (hard links); refusing to replace it"},
        {"pipe.gpx", "is not a regular file; refusing to replace it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        auto writer = GpxTrackWriter::create(path, START);
        if (!*c.why) {
            ASSERT_TRUE(writer) << writer.error();
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "a track holds where and when a person drove";
            continue;
        }
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error(), "the track " + path + " " + c.why);
        EXPECT_FALSE(std::filesystem::exists(openMarker(path)));
    }
    EXPECT_EQ(readText(dir / "notes.txt"), "my notes\n");
    EXPECT_EQ(readText(dir / "other.txt"), "other notes\n");
}

// Every track the app writes replays, whatever its waypoints: their room grows as blank lines
// that the reader streams past, not as one piece of markup it must hold.
TEST(TrackFiles, ATrackOfManyRisesReplays) {
    testsupport::TempDir dir;
    const std::string path = dir / "rises.gpx";
    constexpr int RISES = 200000;
    {
        auto writer = GpxTrackWriter::create(path, START);
        ASSERT_TRUE(writer) << writer.error();
        for (int i = 0; i < RISES; ++i) {
            if (i % 1000 == 0) {
                ASSERT_TRUE((*writer)->addPoint(START + i * 10, 20.0 + i * 1e-4, at(i)));
            }
            ASSERT_TRUE((*writer)->addWaypoint(
                {START + i * 10, 47.2, 8.8, "Top speed " + std::to_string(i) + " km/h", {}}));
        }
    }
    LogCapture log;
    auto track = readTrackFile(path);
    ASSERT_TRUE(track) << track.error() << log.all();
    EXPECT_EQ(track->size(), std::size_t(RISES / 1000));
    EXPECT_EQ(log.all().find("skipped"), std::string::npos) << log.all();
    // Cut in the write of its last waypoint (the rest of it still the room's blanks) and
    // mended, it still replays.
    std::ofstream(openMarker(path)).flush();
    const std::string text = readText(path);
    const auto lastWaypoint = text.rfind("</wpt>");
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(std::streamoff(lastWaypoint - 40))
        .write(std::string(47, ' ').data(), 47);
    auto mended = completeTrackFile(path);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_TRUE(*mended);
    track = readTrackFile(path);
    ASSERT_TRUE(track) << track.error();
    EXPECT_EQ(track->size(), std::size_t(RISES / 1000));
}

// A track of an older writer kept its waypoints' room as one comment of blanks, tens of
// megabytes after many waypoints: it replays, the comment passed over in bounded memory.
TEST(TrackFiles, AWaypointRoomOfOneHugeCommentReplays) {
    testsupport::TempDir dir;
    const std::string path = dir / "old-room.gpx";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n"
               "<wpt lat=\"47.2\" lon=\"8.8\"><time>2026-12-23T10:00:00Z</time>"
               "<name>Top speed 80 km/h</name></wpt>\n<!--";
        const std::string blanks(1 << 20, ' ');
        for (int i = 0; i < 35; ++i)
            out << blanks;
        out << "-->\n<trk><trkseg>\n";
        for (int i = 0; i < 5; ++i)
            out << "<trkpt lat=\"47.2\" lon=\"8.8\"><time>2026-12-23T10:00:0" << i
                << "Z</time><speed>2" << i << "</speed></trkpt>\n";
        out << "</trkseg></trk>\n</gpx>\n";
    }
    const long before = peakKilobytes();
    LogCapture log;
    const auto track = loadTrack(path);
    EXPECT_LT(peakKilobytes() - before, 16 * 1024) << "the reader held the comment";
    ASSERT_TRUE(track) << log.all();
    ASSERT_EQ(track->size(), 5u);
    EXPECT_EQ(track->back().speed, 24);
    EXPECT_TRUE(log.lines.empty()) << log.all();
}

// A planted sparse file of gigabytes with the marker of a cut track: the repair reads from its
// end, in pieces, finds no track of ours, and the file goes aside once.
TEST(TrackFiles, ARepairReadsFromTheEndInBoundedMemory) {
    testsupport::TempDir dir;
    const std::string tracks = dir / "tracks";
    std::filesystem::create_directories(tracks);
    const std::string planted = tracks + "/2026-12-20T08-00-00.gpx";
    {
        std::ofstream out(planted);
        out << "<?xml version=\"1.0\"?>\n<gpx><metadata><time>2026-12-20T08:00:00Z</time>"
               "</metadata>\n<trk><trkseg>\n";
    }
    std::filesystem::resize_file(planted, std::uintmax_t(1500) << 20);
    std::ofstream(openMarker(planted)).flush();
    // A real track cut in its last point, beside it.
    const std::string cut = tracks + "/2026-12-21T08-00-00.gpx";
    {
        auto writer = GpxTrackWriter::create(cut, START);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE((*writer)->addPoint(START + i * 1000, 1.0, at(i)));
        std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 60);
        std::ofstream(openMarker(cut)).flush();
    }
    const long before = peakKilobytes();
    LogCapture log;
    completeCutTracks(tracks);
    EXPECT_LT(peakKilobytes() - before, 64 * 1024) << "the repair held the file in memory";
    EXPECT_TRUE(log.contains("Track log: the track " + planted +
                             " ends in more than a cut point: no track of ours; moved aside to " +
                             planted + ".corrupt-1"))
        << log.all();
    EXPECT_TRUE(log.contains("Track log: completed the track 2026-12-21T08-00-00.gpx, which a cut "
                             "had left open"))
        << log.all();
    EXPECT_EQ(parseGpx(readText(cut)).size(), 49u);
    EXPECT_FALSE(std::filesystem::exists(openMarker(planted)));
    EXPECT_EQ(trackFiles(tracks), std::vector<std::string>{"2026-12-21T08-00-00.gpx"});
}

// A track cut before its first point has nothing to keep: it is moved aside once, and the next
// start says nothing of it.
TEST(TrackFiles, ATrackCutBeforeItsFirstPointIsMovedAsideOnce) {
    testsupport::TempDir dir;
    const std::string tracks = dir / "tracks";
    std::filesystem::create_directories(tracks);
    const std::string path = tracks + "/2026-12-20T08-00-00.gpx";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<gpx><metadata><time>2026";
    std::ofstream(openMarker(path)).flush();
    {
        LogCapture log;
        completeCutTracks(tracks);
        EXPECT_TRUE(log.contains("Track log: the track " + path +
                                 " was cut before its first point; moved aside to " + path +
                                 ".corrupt-1"))
            << log.all();
    }
    EXPECT_TRUE(std::filesystem::exists(path + ".corrupt-1"));
    EXPECT_FALSE(std::filesystem::exists(openMarker(path)));
    LogCapture again;
    completeCutTracks(tracks);
    EXPECT_TRUE(again.lines.empty()) << again.all();
}

// Elements nested without end: the reading stops at the bound with one line, keeping the
// points before, instead of growing the parser's stack of open elements.
TEST(TrackFiles, AGpxNestedWithoutEndStopsAtTheBound) {
    std::string gpx = "<gpx><trk><trkseg>"
                      "<trkpt lat=\"47.2\" lon=\"8.8\"><time>2026-12-23T10:00:00Z</time>"
                      "<extensions><speed>20</speed></extensions></trkpt>"
                      "<trkpt lat=\"47.2\" lon=\"8.8\"><time>2026-12-23T10:00:01Z</time>"
                      "<extensions><speed>21</speed></extensions></trkpt>";
    for (int i = 0; i < 100000; ++i)
        gpx += "<a>";
    LogCapture log;
    const Track track = parseGpx(gpx);
    EXPECT_EQ(track.size(), 2u);
    EXPECT_TRUE(log.contains("Replay: GPX elements at line 1 are nested more than " +
                             std::to_string(GPX_DEPTH_LIMIT) + " deep; the rest is skipped"))
        << log.all();
}

} // namespace
