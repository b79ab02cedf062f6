/*
 * Checks the CSV and GPX exports of a timed outing by reading the text back and comparing it with
 * the outing it came from. A shared helper drives two stadium laps and spoils two fixes, which the
 * exports treat differently: the CSV keeps a row for each and names the reason, the GPX leaves
 * them out. CSV text goes through the line and field splitters here, GPX text through the
 * platform's parser and the conversion back to timing fixes.
 */
#include "tools/velmora-track/export.h"

#include "outings.h"
#include "platform/base/location/gpx_reader.h"
#include "platform/base/location/track_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Every field between the separators, the empty ones too.
std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> out;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(by, from);
        // With npos as the length, substr takes the rest of the text, so a last field is added
        // even when empty: "5,," gives "5" and two empty fields, and an empty text gives one.
        out.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

// The lines of a text that ends each with a line feed.
std::vector<std::string> lines(const std::string& text) {
    // EXPECT rather than ASSERT, which gtest allows only in functions returning void.
    EXPECT_TRUE(!text.empty() && text.back() == '\n');
    return split(std::string_view(text).substr(0, text.size() - 1), '\n');
}

// Two laps with one spike and one fix whose receiver doubts its speed.
velmora_track::TimedOuting outingWithBadFixes() {
    timing_test::Stadium st;
    auto fixes = tools_test::stadiumLaps(st, {40, 40});
    for (auto& f : fixes)
        f.speedError = 0.25;
    // Fixes lie 4 m apart (40 m/s at 10 Hz) and the line is at 200 m, so fixes 100 (400 m) and 300
    // (1,200 m) are both inside the first lap. Only the reported speed jumps; the position does
    // not.
    fixes[100].speed = 80;
    fixes[300].speedError = 2.5;
    fixes[301].altitude = 412.5;
    return velmora_track::timeOuting("a & b.gpx", fixes, st.circuit(), {});
}

TEST(ExportCsv, AHeaderThenOneRowPerFixThatReadsBack) {
    const auto outing = outingWithBadFixes();
    const auto rows = lines(velmora_track::outingCsv(outing));
    ASSERT_EQ(rows.size(), outing.fixes.size() + 1);
    EXPECT_EQ(rows[0],
              "time,latitude,longitude,speed_kmh,speed_error_kmh,lap,sector,distance_m,excluded");
    double lastDistance = -1;
    int lapsSeen = 0;
    for (std::size_t i = 0; i < outing.fixes.size(); ++i) {
        SCOPED_TRACE(i);
        const auto cells = split(rows[i + 1], ',');
        ASSERT_EQ(cells.size(), 9u);
        const auto& s = outing.fixes[i];
        EXPECT_EQ(cells[0], platform::gpxTime(std::llround(s.fix.timeS * 1000)));
        EXPECT_NEAR(std::stod(cells[1]), s.fix.latitude, 1e-9);
        EXPECT_NEAR(std::stod(cells[2]), s.fix.longitude, 1e-9);
        EXPECT_NEAR(std::stod(cells[3]), s.fix.speed * 3.6, 1e-4);
        EXPECT_NEAR(std::stod(cells[4]), s.fix.speedError * 3.6, 1e-4);
        const auto at = velmora_track::lapSectorAt(outing.laps, s.fix.timeS);
        EXPECT_EQ(cells[5], at ? std::to_string(at->lap) : "");
        EXPECT_EQ(cells[6], at ? std::to_string(at->sector) : "");
        if (at) lapsSeen = std::max(lapsSeen, at->lap);
        const double distance = std::stod(cells[7]);
        EXPECT_GE(distance, lastDistance);
        lastDistance = distance;
        EXPECT_EQ(cells[8], i == 100 ? "jump" : i == 300 ? "accuracy" : "");
    }
    // Guards the lap comparison above, which would also hold if no fix were in a lap.
    EXPECT_EQ(lapsSeen, 2);
}

TEST(ExportCsv, AbsentValuesAreEmptyFields) {
    timing::Fix bare;
    bare.timeS = 5;
    bare.speed = 10;
    const auto outing = velmora_track::timeOuting("bare.nmea", {bare}, std::nullopt, {});
    const auto rows = lines(velmora_track::outingCsv(outing));
    ASSERT_EQ(rows.size(), 2u);
    // 10 m/s is 36 km/h; the trailing comma leaves the ninth field, the exclusion, empty.
    EXPECT_EQ(rows[1], "1970-01-01T00:00:05Z,,,36.0000,,,,0.000,");
}

// The GPX of the kept fixes read back by the replay's own reader: the same times, places,
// speeds (to the bit) and speed errors, without the fixes the gates left out.
TEST(ExportGpx, KeptFixesReadBackAsTheyWere) {
    const auto outing = outingWithBadFixes();
    const std::string gpx = velmora_track::outingGpx(outing);
    EXPECT_NE(gpx.find("<name>a &amp; b.gpx</name>"), std::string::npos);
    const platform::Track back = platform::parseGpx(gpx);
    std::vector<const timing::SummarizedFix*> kept;
    for (const auto& s : outing.fixes)
        if (s.kept()) kept.push_back(&s);
    ASSERT_EQ(back.size(), kept.size());
    // Pins the number left out to the two spoiled fixes, since the filter above would agree with
    // any number of exclusions.
    ASSERT_EQ(back.size(), outing.fixes.size() - 2);
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        const timing::Fix f = timing::fromTrackPoint(back[i]);
        EXPECT_EQ(f.timeS, kept[i]->fix.timeS);
        EXPECT_EQ(f.speed, kept[i]->fix.speed);
        EXPECT_NEAR(f.latitude, kept[i]->fix.latitude, 1e-9);
        EXPECT_NEAR(f.longitude, kept[i]->fix.longitude, 1e-9);
        EXPECT_NEAR(f.speedError, kept[i]->fix.speedError, 1e-3);
        if (kept[i]->fix.hasAltitude()) {
            EXPECT_EQ(f.altitude, 412.5);
        }
    }
}

} // namespace
