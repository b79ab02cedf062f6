// Reading a track file: the reader picked by content, long files read in pieces.
#include "platform/base/location/track.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "track_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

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

} // namespace
