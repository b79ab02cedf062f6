// Replay paced by the track's time stamps on the virtual clock, and the scripted source.
#include "platform/base/event_loop.h"
#include "platform/base/location/replay_location.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace platform;

namespace {

// Checks when location sources call their listener. The replay source delivers from the event
// loop, so its tests step a virtual clock and compare arrival times; the scripted source needs no
// loop and is checked right after its pushes.
TEST(ReplaySource, PacedByTheTrackOnTheAppClock) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    ReplayLocationSource replay(loop, Track{{5000, 1.0}, {6000, 2.0}, {8500, 3.0}});
    std::vector<std::pair<std::int64_t, double>> got;
    // Time that passes without a listener uses up no fix: the first one still comes, at 1000.
    loop.advance(1000);
    EXPECT_TRUE(got.empty());
    replay.setListener([&](const LocationEvent& e) {
        ASSERT_FALSE(e.isError);
        got.emplace_back(loop.now(), e.speed);
    });
    EXPECT_TRUE(got.empty()) << "never inside setListener";
    loop.advance(0);
    loop.advance(999);
    loop.advance(1);
    // The third stamp is 3500 after the first, so it is due at 1000 + 3500 = 4500; this step ends
    // at 4499.
    loop.advance(2499);
    EXPECT_EQ(got.size(), 2u);
    loop.advance(1);
    EXPECT_EQ(
        got, (std::vector<std::pair<std::int64_t, double>>{{1000, 1.0}, {2000, 2.0}, {4500, 3.0}}));
    EXPECT_TRUE(replay.finished());
}

TEST(ReplaySource, DestroyedSourceDeliversNothingMore) {
    EventLoop loop(EventLoop::ClockMode::Virtual);
    int events = 0;
    {
        ReplayLocationSource replay(loop, Track{{0, 1.0}, {1000, 2.0}});
        replay.setListener([&](const LocationEvent&) { ++events; });
        // Enough for the fix at offset 0, while the one at 1000 is still to come when the source
        // goes.
        loop.advance(10);
    }
    // Passes the second fix's time; a callback left in the loop would raise the count to 2.
    loop.advance(5000);
    EXPECT_EQ(events, 1);
}

TEST(ScriptedSource, PushesReachTheListenerOnly) {
    ScriptedLocationSource source;
    source.pushSpeed(3.0); // no listener yet: dropped
    std::vector<LocationEvent> got;
    source.setListener([&](const LocationEvent& e) { got.push_back(e); });
    source.pushSpeed(12.5);
    source.pushError(LOCATION_UNAVAILABLE, "no fix");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].speed, 12.5);
    EXPECT_TRUE(got[1].isError);
    EXPECT_EQ(got[1].errorCode, LOCATION_UNAVAILABLE);
    EXPECT_EQ(got[1].errorMessage, "no fix");
}

} // namespace
