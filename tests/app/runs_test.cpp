// The app's performance runs: results from live fixes, a track-log mark each where its mark
// was reached, the best of each kind kept in the data folder across a restart and not replaced
// by a slower one, the store's form of a result, and the runs screen's rows.
#include "app_fixture.h"
#include "timing/drive.h"

#include "app/run_timing.h"
#include "support/temp_dir.h"
#include "timing/run_text.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using velmora_test::Drive;
using velmora_test::kmh;

namespace {

constexpr std::int64_t EPOCH_MS = 1798020000000;
constexpr double METRES_PER_DEGREE = 111320;

class Runs : public app_test::AppTest {
protected:
    testsupport::TempDir dir;
    std::vector<app::RunMark> marks;

    app::Main& startWithRuns() {
        app::Features f;
        f.runs.enabled = true;
        f.runs.bestStorePath = dir / "best-runs.json";
        main = std::make_unique<app::Main>(rt, settings, std::move(f));
        main->start();
        acceptDisclaimer();
        main->onRun = [this](const app::RunMark& m) { marks.push_back(m); };
        return *main;
    }
    // The drive north along a meridian at 10 Hz, each fix with the receiver's time.
    void drive(const Drive& d) {
        for (const timing::Fix& f : d.sample(10)) {
            location.push(platform::LocationEvent::fromSpeed(
                f.speed, {.timeMs = EPOCH_MS + std::llround(f.timeS * 1000),
                          .latitude = 48 + d.distance(f.timeS) / METRES_PER_DEGREE,
                          .longitude = 11.0}));
        }
    }
    std::vector<std::string> outingKinds() {
        std::vector<std::string> out;
        for (const auto& r : main->runs()->outing())
            out.emplace_back(timing::runKindName(r.kind));
        return out;
    }
};

Drive quick() {
    Drive d;
    d.hold(2).accelerate(5, kmh(150)).brake(9, 0).hold(2);
    return d;
}

TEST_F(Runs, LiveFixesGiveResultsMarksAndBests) {
    startWithRuns();
    const Drive d = quick();
    drive(d);
    // 150 km/h at 5 m/s^2 is 174 m from rest: short of the eighth mile.
    EXPECT_EQ(outingKinds(), (std::vector<std::string>{"0-60 mph", "0-100 km/h", "100-0 km/h"}));
    const auto& zeroTo100 = main->runs()->outing()[1];
    EXPECT_NEAR(zeroTo100.timeS, 100 / 3.6 / 5, 1e-6);
    // A mark each, at the moment and the place its mark was reached.
    ASSERT_EQ(marks.size(), 3u);
    const auto mark = std::find_if(marks.begin(), marks.end(),
                                   [](const auto& m) { return m.name == "0-100 km/h 5.56 s"; });
    ASSERT_NE(mark, marks.end());
    const double reachedS = 2 + 100 / 3.6 / 5;
    EXPECT_EQ(mark->timeMs, EPOCH_MS + std::llround(reachedS * 1000));
    EXPECT_NEAR((mark->latitude - 48) * METRES_PER_DEGREE, d.distance(reachedS), 0.05);
    // Every kind reached is the best ever now.
    EXPECT_EQ(main->runs()->bestsEver().size(), 3u);
}

TEST_F(Runs, BestsOutliveARestartAndAreNotReplacedBySlowerRuns) {
    startWithRuns();
    drive(quick());
    main.reset();
    app::Features f;
    f.runs.enabled = true;
    f.runs.bestStorePath = dir / "best-runs.json";
    main = std::make_unique<app::Main>(rt, settings, std::move(f));
    main->start();
    acceptDisclaimer();
    ASSERT_TRUE(main->runs());
    const auto before = main->runs()->bestsEver();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_TRUE(main->runs()->outing().empty());

    // Slower from rest, but a shorter braking: only the braking's best changes.
    Drive slow;
    slow.hold(2).accelerate(3, kmh(120)).brake(11, 0).hold(2);
    drive(slow);
    const auto after = main->runs()->bestsEver();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(std::string(timing::runKindName(after[i].kind)));
        if (after[i].kind == timing::RunKind::From100KmhToStop) {
            EXPECT_LT(after[i].distanceM, before[i].distanceM);
        } else {
            EXPECT_DOUBLE_EQ(after[i].timeS, before[i].timeS);
        }
    }
    const auto rows = main->runs()->rows();
    EXPECT_EQ(rows.front(), "This outing");
    EXPECT_THAT(rows, ::testing::Contains("Best ever"));
    EXPECT_THAT(rows, ::testing::Contains(timing::runRowText(after.back())));
}

// Fixes without a place are not in the track log, so they are not timed either: a replay of
// the log gives what the live run gave.
TEST_F(Runs, UnplacedFixesAreNotTimed) {
    startWithRuns();
    for (const timing::Fix& f : quick().sample(10))
        location.push(platform::LocationEvent::fromSpeed(
            f.speed, {.timeMs = EPOCH_MS + std::llround(f.timeS * 1000)}));
    EXPECT_TRUE(main->runs()->outing().empty());
    EXPECT_TRUE(marks.empty());
}

TEST(RunStoreForm, RoundTripsAndRefusesWhatIsNoResult) {
    timing::RunResult r;
    r.kind = timing::RunKind::QuarterMile;
    r.timeS = 12.5;
    r.distanceM = 402.336;
    r.trapKmh = 190.5;
    r.rateHz = 10;
    r.lowRate = false;
    r.steep = true; // slope absent, but the flag as it was
    const auto back = app::runFromJson(r.kind, app::runJson(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->timeS, 12.5);
    EXPECT_EQ(back->trapKmh, 190.5);
    EXPECT_TRUE(std::isnan(back->slopePct));
    EXPECT_TRUE(back->steep);
    for (const char* bad :
         {"3", "[]", "{}", R"({"time_s": -1})", R"({"time_s": "4.5"})", R"({"time_s": null})"}) {
        auto json = platform::decodeJson(bad);
        ASSERT_TRUE(json) << bad;
        EXPECT_FALSE(app::runFromJson(r.kind, *json)) << bad;
    }
}

TEST(RunStoreForm, BrakingIsJudgedByItsDistance) {
    timing::RunResult shortStop, quickStop;
    shortStop.kind = quickStop.kind = timing::RunKind::From100KmhToStop;
    shortStop.timeS = 3.0;
    shortStop.distanceM = 38;
    quickStop.timeS = 2.9;
    quickStop.distanceM = 40;
    EXPECT_TRUE(app::betterRun(shortStop, quickStop));
    EXPECT_FALSE(app::betterRun(quickStop, shortStop));
    shortStop.kind = quickStop.kind = timing::RunKind::ZeroTo100Kmh;
    EXPECT_TRUE(app::betterRun(quickStop, shortStop));
}

TEST(RunRows, HeadingsAndEmptyOuting) {
    EXPECT_EQ(app::runRows({}, {}), (std::vector<std::string>{"This outing", "No run yet"}));
}

} // namespace
