// The app's lap timing: the band below the all-time record (its texts and colours), the laps
// screen's rows, a mark for the track log at each crossing, the best ever kept in the data
// folder across a restart and timed against, and nothing at all without a circuit.
#include "app_fixture.h"
#include "timing/stadium.h"

#include "app/best_store.h"
#include "app/lap_timing.h"
#include "support/temp_dir.h"
#include "timing/lap_text.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using timing_test::Stadium;

namespace {

class Laps : public app_test::AppTest {
protected:
    testsupport::TempDir dir;
    Stadium st;
    double clockS = 0; // the fixes' own clock
    double lastM = 0;  // where the last fix was

    app::Main& startWithCircuit(bool circuitNear = true) {
        app::Features f;
        if (circuitNear) {
            f.laps.circuit = st.circuit();
            f.laps.circuitPath = "stadium.json";
        } else {
            std::filesystem::create_directories(dir / "circuits");
            f.laps.circuitDirs = {dir / "circuits"};
        }
        f.laps.bestStorePath = dir / "best-laps.json";
        main = std::make_unique<app::Main>(rt, settings, std::move(f));
        main->start();
        acceptDisclaimer();
        return *main;
    }
    // Metres of the stadium from `from` at speed, fixes at 10 Hz, on the receiver's clock.
    void drive(double fromM, double toM, double speed) {
        for (double s = fromM; s < toM; s += speed / 10) {
            const timing::GeoPoint g = st.geo(s);
            location.push(platform::LocationEvent::fromSpeed(
                speed, {.timeMs = std::llround(clockS * 1000) + 1798020000000,
                        .latitude = g.latitude,
                        .longitude = g.longitude}));
            lastM = s;
            clockS += 0.1;
        }
    }
    std::string bandText(const char* which) {
        auto* band = main->laps()->band();
        const std::string w = which;
        return w == "lap"    ? band->lapText().text()
               : w == "last" ? band->lastText().text()
                             : band->deltaText().text();
    }
};

TEST_F(Laps, TheBandShowsTheRunningLapTheLastAndTheDelta) {
    startWithCircuit();
    std::vector<app::LapMark> marks;
    main->onLap = [&](const app::LapMark& m) { marks.push_back(m); };
    const int before = main->mainScreen().group().numChildren() - 1; // less the band
    ASSERT_NE(main->laps()->band(), nullptr);
    EXPECT_EQ(bandText("lap"), "LAP -  waiting for the line");
    // Two laps at 40 m/s from the start of the straight and 100 m into the third, then 20 m/s,
    // which puts the third lap behind the best by what the slower speed costs.
    const double third = Stadium::START_M + 2 * Stadium::LAP_M;
    drive(0, third + 100, 40);
    drive(third + 100, third + 300, 20);
    const timing::LiveTiming& live = main->laps()->timer()->live();
    EXPECT_EQ(bandText("lap"), "LAP 3  " + timing::lapTimeText(live.lapS));
    EXPECT_EQ(bandText("last"), "LAST 0:32.566");
    // The best lap took (metres past the line) / 40 m/s to where the last fix is.
    EXPECT_NEAR(std::stod(bandText("delta")), live.lapS - (lastM - third) / 40, 0.006);
    EXPECT_EQ(bandText("delta")[0], '+');
    const auto red = main->laps()->band()->deltaText().textColor();
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 120);
    // The band is the main screen's last child; its own objects before it did not move.
    EXPECT_EQ(main->mainScreen().group().child(before + 1)->name, "lapBand");
    EXPECT_EQ(main->mainScreen().readout(2).name, "allTimeReadout");
    // The readouts are the records' as ever.
    EXPECT_EQ(readout(0), "72.00");
    EXPECT_EQ(readout(1), "144.00");
    EXPECT_EQ(readout(2), "144.00");

    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "Lap 1 0:32.566");
    EXPECT_EQ(marks[1].name, "Lap 2 0:32.566");
    const double crossing = 1798020000000 + (Stadium::START_M + Stadium::LAP_M) / 40 * 1000;
    EXPECT_NEAR(double(marks[0].timeMs), crossing, 1);
    EXPECT_LT(
        timing::metresBetween({marks[0].latitude, marks[0].longitude}, st.geo(Stadium::START_M)),
        0.01);

    ASSERT_TRUE(main->showLapsScreen());
    const auto* screen = main->laps()->lapsScreen();
    ASSERT_TRUE(screen->isShown());
    EXPECT_EQ(screen->rows(),
              (std::vector<std::string>{"LAP TIME     S1       S2       S3",
                                        "1*  0:32.566 0:03.000 0:13.283 0:16.283",
                                        "2   0:32.566 0:03.000 0:13.283 0:16.283",
                                        "Theoretical best 0:32.566", "Best ever        0:32.566"}));
}

// A lap faster than the best ever is kept in the data folder; after a restart the laps screen
// shows it and the first lap is timed against it.
TEST_F(Laps, TheBestEverIsKeptAcrossARestart) {
    startWithCircuit();
    drive(0, Stadium::START_M + Stadium::LAP_M + 50, 50);
    EXPECT_TRUE(std::filesystem::exists(dir / "best-laps.json"));
    main.reset();
    while (!ui.alerts().empty())
        (void)ui.press(int(ui.alerts().back().buttons.size()));
    clockS = 1000;
    startWithCircuit();
    EXPECT_NEAR(main->laps()->bestEverS(), Stadium::LAP_M / 50, 1e-6);
    drive(0, Stadium::START_M + 300, 40);
    // 296 m into the first lap at 40 m/s against 50 m/s: 1.48 s behind.
    EXPECT_EQ(bandText("delta"), "+1.48");
    ASSERT_TRUE(main->showLapsScreen());
    EXPECT_EQ(main->laps()->lapsScreen()->rows().back(), "Best ever        0:26.053");
    // A slower lap leaves the best ever as it was.
    drive(Stadium::START_M + 300, Stadium::START_M + Stadium::LAP_M + 50, 40);
    EXPECT_NEAR(main->laps()->bestEverS(), Stadium::LAP_M / 50, 1e-6);
    app::BestStore again(dir / "best-laps.json", "Best laps");
    const auto stored = again.read("Stadium");
    ASSERT_TRUE(stored);
    const auto ref = app::referenceFromJson(*stored);
    ASSERT_TRUE(ref);
    EXPECT_NEAR(ref->timeS, Stadium::LAP_M / 50, 1e-6);
    EXPECT_GT(ref->points.size(), 200u);
}

TEST_F(Laps, NothingWithoutACircuitNearby) {
    startWithCircuit(false);
    drive(0, 500, 40);
    ASSERT_NE(main->laps(), nullptr);
    EXPECT_EQ(main->laps()->band(), nullptr);
    EXPECT_FALSE(main->showLapsScreen());
    EXPECT_THAT(lines, ::testing::Contains("Laps: no circuit within 2 km of the first fix"));
    EXPECT_EQ(readout(0), "144.00");
}

// A store file that does not parse is moved aside and the store starts empty; a save that
// cannot be written is refused and the store keeps what it had.
TEST(BestStore, AnUnreadableFileIsKeptAsideAndAFailedSaveKeepsTheValues) {
    testsupport::TempDir dir;
    std::ofstream(dir / "best-laps.json") << "{not json";
    {
        app::BestStore store(dir / "best-laps.json", "Best laps");
        EXPECT_FALSE(store.read("A"));
        EXPECT_TRUE(std::filesystem::exists(dir / "best-laps.json.corrupt-1"));
        ASSERT_TRUE(store.save("A", {{"time_s", 61.5}}));
        ASSERT_TRUE(store.save("B", {{"time_s", 70.0}}));
    }
    app::BestStore store(dir / "best-laps.json", "Best laps");
    EXPECT_EQ((*store.read("A"))["time_s"], 61.5);
    EXPECT_EQ((*store.read("B"))["time_s"], 70.0);
    app::BestStore nowhere(dir / "no-such-dir/best-laps.json", "Best laps");
    EXPECT_FALSE(nowhere.save("A", {{"time_s", 1.0}}));
    EXPECT_FALSE(nowhere.read("A"));
}

TEST(BestStore, AReferenceLapGoesThereAndBack) {
    timing::ReferenceLap lap;
    lap.timeS = 83.456;
    lap.sectorsS = {20, timing::ABSENT, 33.456};
    lap.points = {{0, {46.5, 6.6}}, {41.7, {46.51, 6.61}}, {83.456, {46.5, 6.6}}};
    const auto back = app::referenceFromJson(app::referenceJson(lap));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeS, 83.456);
    EXPECT_TRUE(std::isnan(back->sectorsS[1]));
    EXPECT_EQ(back->points[1].at.longitude, 6.61);
    for (const char* bad : {R"({"time_s": 1})", R"({"time_s": -1, "points": []})",
                            R"({"time_s": 1, "points": [[0, 1]]})", R"([1])"})
        EXPECT_FALSE(app::referenceFromJson(*platform::decodeJson(bad))) << bad;
}

} // namespace
