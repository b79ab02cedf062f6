// The live delta: against a lap at a known constant speed, the running lap at another one is
// ahead or behind by exactly what the two speeds give at every point; the reference becomes
// the outing's best lap as it improves, or the best ever given; off the path there is none.
#include "stadium.h"
#include "timing/lap_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using timing_test::Stadium;

namespace {

// The reference's path is its fixes joined by chords: on a curve a fix of the running lap lies
// up to a few centimetres off it, a fraction of a millisecond.
constexpr double DELTA_S = 1e-3;

// Lap speeds in turn, each lap from the start/finish line, fixes at hz and one more exactly
// where the speed changes (on the line), so each segment is driven at one speed.
std::vector<timing::Fix> lapsAt(const Stadium& st, const std::vector<double>& speeds, double hz) {
    // The times the line is reached: the first at speeds[0] from 0 m, then lap by lap.
    std::vector<double> at = {Stadium::START_M / speeds[0]};
    for (double v : speeds)
        at.push_back(at.back() + Stadium::LAP_M / v);
    auto place = [&](double t) {
        if (t <= at[0]) return std::pair{speeds[0] * t, speeds[0]};
        for (std::size_t i = 0; i < speeds.size(); ++i)
            if (t <= at[i + 1])
                return std::pair{Stadium::START_M + double(i) * Stadium::LAP_M +
                                     speeds[i] * (t - at[i]),
                                 speeds[i]};
        return std::pair{0.0, 0.0};
    };
    std::vector<timing::Fix> out;
    std::size_t next = 0;
    for (long k = 0; double(k) / hz <= at.back(); ++k) {
        const double t = double(k) / hz;
        while (next < at.size() - 1 && at[next] < t) {
            const auto [s, v] = place(at[next]);
            out.push_back(st.fix(at[next], s, v));
            ++next;
        }
        if (next < at.size() && at[next] == t) ++next;
        const auto [s, v] = place(t);
        out.push_back(st.fix(t, s, v));
    }
    return out;
}

TEST(LiveDelta, AgainstTheOutingsBestLap) {
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    // Lap 1 at 40 m/s; lap 2 at 50 (ahead of lap 1); lap 3 at 45 (behind lap 2, the new best).
    const std::vector<double> speeds = {40, 50, 45, 45};
    const auto fixes = lapsAt(st, speeds, 10);
    int checked[4] = {};
    for (const auto& f : fixes) {
        (void)timer.feed(f);
        const timing::LiveTiming& live = timer.live();
        if (!live.inLap || live.lap > 3) continue;
        if (live.lap == 1) {
            EXPECT_TRUE(std::isnan(live.deltaS)) << "no reference in the first lap";
            continue;
        }
        const double v = speeds[std::size_t(live.lap - 1)];
        const double ref = live.lap == 2 ? 40 : 50;
        // Near the line the lap's first and last fixes may match either end of the path.
        if (live.lapS < 0.5 || live.lapS * v > Stadium::LAP_M - 20) continue;
        ASSERT_FALSE(std::isnan(live.deltaS)) << live.lap << " " << live.lapS;
        EXPECT_NEAR(live.deltaS, live.lapS - live.lapS * v / ref, DELTA_S)
            << "lap " << live.lap << " at " << live.lapS;
        ++checked[live.lap];
    }
    EXPECT_GT(checked[2], 200);
    EXPECT_GT(checked[3], 200);
    ASSERT_TRUE(timer.reference());
    EXPECT_NEAR(timer.reference()->timeS, Stadium::LAP_M / 50, 1e-6);
}

// The same lap again at another rate and phase of the fixes: a delta of zero all the way; and
// a best ever given to the timer is the reference from the first lap on.
TEST(LiveDelta, AgainstTheBestEverGiven) {
    const Stadium st;
    timing::LapTimer first(st.circuit());
    for (const auto& f : lapsAt(st, {40, 40}, 25))
        (void)first.feed(f);
    ASSERT_TRUE(first.reference());
    const timing::ReferenceLap best = *first.reference();

    for (double v : {40.0, 32.0}) {
        timing::LapTimer timer(st.circuit(), best);
        int checked = 0;
        for (const auto& f : st.drive({.speed = v, .hz = 3, .laps = 1.9, .phaseS = 0.123})) {
            (void)timer.feed(f);
            const auto& live = timer.live();
            if (!live.inLap || live.lapS < 0.5) continue;
            ASSERT_FALSE(std::isnan(live.deltaS)) << live.lapS;
            EXPECT_NEAR(live.deltaS, live.lapS - live.lapS * v / 40, DELTA_S) << live.lapS;
            ++checked;
        }
        EXPECT_GT(checked, 50) << v;
    }
}

// Away from the reference's path (the pits) there is no delta; back on it, there is again.
TEST(LiveDelta, NoneOffThePath) {
    const Stadium st;
    timing::LapTimer timer(st.circuit());
    auto fixes = lapsAt(st, {40, 40, 40}, 10);
    const double awayFrom = Stadium::LAP_M + Stadium::SECTOR2_M - 100;
    bool sawNone = false, sawAfter = false;
    for (auto f : fixes) {
        const double s = f.timeS * 40;
        const bool away = s > awayFrom && s < awayFrom + 200;
        if (away) {
            const auto p = st.at(s);
            const auto g = st.plane.toGeo({p.east, p.north + 60});
            f.latitude = g.latitude;
            f.longitude = g.longitude;
        }
        (void)timer.feed(f);
        if (timer.live().lap != 2) continue;
        if (away && s > awayFrom + 20) {
            sawNone = true;
            EXPECT_TRUE(std::isnan(timer.live().deltaS)) << s;
        }
        if (s > awayFrom + 300 && s < Stadium::LAP_M * 2) {
            sawAfter = true;
            EXPECT_NEAR(timer.live().deltaS, 0, DELTA_S) << s;
        }
    }
    EXPECT_TRUE(sawNone);
    EXPECT_TRUE(sawAfter);
}

} // namespace
