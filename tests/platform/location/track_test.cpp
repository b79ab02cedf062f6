// Reading a track file: the reader picked by content, long files read in pieces, and the same
// points and lines when the readers write straight into the replay's store.
#include "platform/base/location/track.h"
#include "platform/base/location/track_store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

using namespace platform;
using velmora_test::LogCapture;
using velmora_test::readFixture;
using velmora_test::TRACK_FIXTURES;

namespace {

TEST(LoadTrack, PicksTheReaderByContent) {
    auto nmea = loadTrack(TRACK_FIXTURES + "lap.nmea");
    auto gpx = loadTrack(TRACK_FIXTURES + "lap.gpx");
    ASSERT_TRUE(nmea);
    ASSERT_TRUE(gpx);
    EXPECT_EQ(nmea->size(), 41u);
    EXPECT_EQ(gpx->size(), 39u);
    LogCapture log;
    EXPECT_FALSE(loadTrack(TRACK_FIXTURES + "no-such-track.nmea"));
    EXPECT_FALSE(loadTrack(TRACK_FIXTURES + "lap.expected")); // readable, but no fix in it
    // The 41 lines that are no sentence: the first few, then their count.
    EXPECT_EQ(log.lines.size(), 2u + detail::LineNotes::SHOWN + 1);
    EXPECT_TRUE(log.contains("Replay: " + std::to_string(41 - detail::LineNotes::SHOWN) +
                             " more lines skipped or adjusted (41 in all)"))
        << log.all();
}

// The file is read in pieces: a line of many megabytes among the sentences, and blanks before
// a GPX document, come through as they would from memory.
TEST(LoadTrack, ReadsLongFilesInPieces) {
    testsupport::TempDir dir;
    const std::string lap = readFixture("lap.nmea");
    const std::string half = lap.substr(0, lap.find('\n', lap.size() / 2) + 1);
    {
        std::ofstream out(dir / "long.nmea", std::ios::binary);
        out << half << "$GPRMC" << std::string(5000000, ',') << "\r\n" << lap.substr(half.size());
        std::ofstream gpx(dir / "blank.gpx", std::ios::binary);
        // Blanks may stand before the document only when it has no XML declaration.
        const std::string doc = readFixture("lap.gpx");
        gpx << std::string(100000, '\n') << doc.substr(doc.find("?>") + 2);
    }
    LogCapture log;
    auto track = loadTrack(dir / "long.nmea");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->size(), 41u);
    const auto line = std::count(half.begin(), half.end(), '\n') + 1;
    EXPECT_EQ(
        std::count(log.lines.begin(), log.lines.end(),
                   "Replay: line " + std::to_string(line) + " skipped: longer than 1024 bytes"),
        1);
    auto gpx = loadTrack(dir / "blank.gpx");
    ASSERT_TRUE(gpx);
    EXPECT_EQ(gpx->size(), 39u);
    EXPECT_FALSE(loadTrack(dir.path())) << "a directory is no track";
}

// A value as the replay's store keeps it: in single precision.
std::optional<double> single(const std::optional<double>& v) {
    if (!v) return std::nullopt;
    return static_cast<double>(static_cast<float>(*v));
}

// Each file read into the replay's store gives the points of the Track, the heights and speed
// errors in single precision, and the same log lines; a file that fails fails alike.
TEST(ReplayStore, HoldsWhatTheTrackHolds) {
    testsupport::TempDir dir;
    {
        // Heights that single precision rounds, a dropped point and a contradicted speed.
        std::ofstream(dir / "heights.gpx", std::ios::binary)
            << "<gpx><trk><trkseg>\n"
               "<trkpt lat=\"46.5\" lon=\"6.6\"><ele>412.37</ele><time>2026-01-01T12:00:00Z"
               "</time><speed>1</speed></trkpt>\n"
               "<trkpt lat=\"46.5\" lon=\"6.6\"><time>2026-01-01T12:00:00Z</time></trkpt>\n"
               "<trkpt lat=\"46.50001\" lon=\"6.6\"><ele>413.01</ele><time>2026-01-01T12:00:01Z"
               "</time><speed>90</speed><extensions><speedError>0.3</speedError></extensions>"
               "</trkpt>\n"
               "<trkpt lat=\"46.50002\" lon=\"6.6\"><time>2026-01-01T12:00:02Z</time></trkpt>\n"
               "</trkseg></trk></gpx>\n";
    }
    const std::string files[] = {
        TRACK_FIXTURES + "lap.nmea",           TRACK_FIXTURES + "lap.gpx",
        TRACK_FIXTURES + "logger.gpx",         TRACK_FIXTURES + "two-sessions.nmea",
        TRACK_FIXTURES + "gga-vtg-rmc.nmea",   TRACK_FIXTURES + "lap.expected",
        TRACK_FIXTURES + "no-such-track.nmea", dir / "heights.gpx"};
    for (const std::string& file : files) {
        LogCapture trackLog;
        const auto track = readTrackFile(file);
        const std::vector<std::string> trackLines = trackLog.lines;
        trackLog.lines.clear();
        TrackStore store;
        const auto stored = readTrackFile(file, store);
        EXPECT_EQ(trackLog.lines, trackLines) << file;
        ASSERT_EQ(bool(stored), bool(track)) << file;
        if (!track) {
            EXPECT_EQ(stored.error(), track.error()) << file;
            continue;
        }
        ASSERT_EQ(store.size(), track->size()) << file;
        for (std::size_t i = 0; i < store.size(); ++i) {
            const TrackPoint& want = (*track)[i];
            const TrackPoint got = store.at(i);
            EXPECT_EQ(got.timeMs, want.timeMs) << file << " at " << i;
            EXPECT_EQ(got.speed, want.speed) << file << " at " << i;
            EXPECT_EQ(got.latitude, want.latitude) << file << " at " << i;
            EXPECT_EQ(got.longitude, want.longitude) << file << " at " << i;
            EXPECT_EQ(got.altitude, single(want.altitude)) << file << " at " << i;
            EXPECT_EQ(got.speedError, single(want.speedError)) << file << " at " << i;
        }
    }
}

// A GPX track longer than a few of the store's blocks, with every seventh point a repeat of
// the time before: the points after each one move back across the blocks, and the store ends
// with the others, in order, and nothing behind them.
TEST(ReplayStore, ALongTrackRewrittenAcrossItsBlocks) {
    testsupport::TempDir dir;
    constexpr int POINTS = 20000;
    {
        std::ofstream out(dir / "long.gpx", std::ios::binary);
        out << "<gpx><trk><trkseg>\n";
        int second = 0;
        for (int i = 0; i < POINTS; ++i) {
            if (i % 7 != 6) ++second;
            char point[200];
            std::snprintf(point, sizeof point,
                          "<trkpt lat=\"0\" lon=\"%.6f\"><time>2026-06-14T%02d:%02d:%02dZ</time>"
                          "<speed>%d</speed></trkpt>\n",
                          i * 1e-4, second / 3600, second / 60 % 60, second % 60, 10 + i % 5);
            out << point;
        }
        out << "</trkseg></trk></gpx>\n";
    }
    LogCapture log;
    TrackStore store;
    ASSERT_TRUE(readTrackFile(dir / "long.gpx", store));
    std::size_t at = 0;
    int second = 0;
    for (int i = 0; i < POINTS; ++i) {
        if (i % 7 == 6) continue;
        ++second;
        ASSERT_LT(at, store.size());
        EXPECT_EQ(store[at].timeMs - store[0].timeMs, (second - 1) * 1000LL) << i;
        EXPECT_EQ(store[at].speed, 10 + i % 5) << i;
        ++at;
    }
    EXPECT_EQ(store.size(), at);
    const std::size_t skipped = POINTS / 7;
    EXPECT_TRUE(log.contains("Replay: " + std::to_string(skipped - detail::LineNotes::SHOWN) +
                             " more lines skipped or adjusted (" + std::to_string(skipped) +
                             " in all)"))
        << log.all();
}

} // namespace
