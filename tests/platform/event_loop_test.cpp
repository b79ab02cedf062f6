/*
 * Exercises EventLoop in both clock modes. The VirtualLoop tests queue timers, frames, posted
 * tasks or descriptors, move time by hand with advance or run one turn with runOnce, and compare
 * what the callbacks recorded. The tests on a real clock measure true elapsed time, with a pipe
 * and a writer thread to end a wait that has no limit of its own. Callbacks capture test locals by
 * reference, so the locals have to live until the loop has finished running them.
 */
#include "platform/base/event_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::EventLoop;

// Gives each test its own loop, with the clock at 0, and a list the callbacks append to, so that
// both the order and the number of calls can be compared.
class VirtualLoop : public ::testing::Test {
protected:
    EventLoop loop{EventLoop::ClockMode::Virtual};
    std::vector<std::string> fired;
};

// The clock stops at 29, one millisecond short of c30, then reaches 30 exactly. a10 and b10 share
// a due time, so creation order decides between them, while z0 was created last and still runs
// first.
TEST_F(VirtualLoop, TimersFireInDueThenCreationOrder) {
    loop.addTimer(30, [&] { fired.push_back("c30"); });
    loop.addTimer(10, [&] { fired.push_back("a10"); });
    loop.addTimer(10, [&] { fired.push_back("b10"); });
    loop.addTimer(0, [&] { fired.push_back("z0"); });
    loop.advance(29);
    EXPECT_EQ(fired, (std::vector<std::string>{"z0", "a10", "b10"}));
    loop.advance(1);
    EXPECT_EQ(fired.back(), "c30");
    EXPECT_EQ(loop.now(), 30);
}

// The second cancel returns false because the first one used up the id.
TEST_F(VirtualLoop, CancelledTimerNeverCallsBack) {
    auto id = loop.addTimer(5, [&] { fired.push_back("x"); });
    EXPECT_TRUE(loop.cancelTimer(id));
    EXPECT_FALSE(loop.cancelTimer(id));
    loop.advance(100);
    EXPECT_TRUE(fired.empty());
}

// Both timers are due at 10, so the second is already due when the first cancels it. A loop that
// collected all due callbacks and ran them without looking again would still call it.
TEST_F(VirtualLoop, TimerCancelledByAnEarlierOneOfTheSamePass) {
    // Declared ahead of the first timer because that callback needs an id which is assigned after
    // the callback is created; the capture by reference picks up the later value.
    EventLoop::Id second = 0;
    loop.addTimer(10, [&] {
        fired.push_back("first");
        loop.cancelTimer(second);
    });
    second = loop.addTimer(10, [&] { fired.push_back("second"); });
    loop.advance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

// During a long advance the clock stops at each due time before the callback runs, so the callback
// reads 123 and not the 1000 the advance ends on.
TEST_F(VirtualLoop, TimerSeesItsDueTimeOnTheClock) {
    std::int64_t seen = -1;
    loop.addTimer(123, [&] { seen = loop.now(); });
    loop.advance(1000);
    EXPECT_EQ(seen, 123);
}

// The shell's `wait 9223372036854775807`, and timers as long: the clock stops at its end
// instead of wrapping round to the past, and a timer that far away never fires early.
TEST_F(VirtualLoop, HugeDelaysAndWaitsStopAtTheEndOfTime) {
    // The clock first moves to before, then a timer of delay is added and the clock moves on by
    // wait; fires tells whether the timer must have run by then.
    struct Case {
        const char* what;
        std::int64_t before, delay, wait;
        bool fires;
    };
    // In the first case the timer's due time, 1 + INT64_MAX, is held at the end of time, while the
    // clock gets to 1001, so nothing fires. In the last, both 1000 and 10 from one millisecond
    // before the end are held at the end, so the timer is due exactly where the wait stops.
    const Case cases[] = {
        {"timer of the largest delay, short wait", 1, INT64_MAX, 1000, false},
        {"timer of the largest delay, largest wait", 1, INT64_MAX, INT64_MAX, true},
        {"short timer, largest wait", 5, 10, INT64_MAX, true},
        {"timer and wait past the end, from near it", EventLoop::END_OF_TIME_MS - 1, 1000, 10,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new loop for each case, since a clock that has reached the end cannot be used again
        // for a case starting at 1.
        EventLoop l{EventLoop::ClockMode::Virtual};
        l.advance(c.before);
        bool fired = false;
        l.addTimer(c.delay, [&] { fired = true; });
        l.advance(c.wait);
        EXPECT_EQ(fired, c.fires);
        EXPECT_GE(l.now(), c.before) << "the clock went backwards";
        EXPECT_LE(l.now(), EventLoop::END_OF_TIME_MS);
    }
}

TEST_F(VirtualLoop, AtTheEndOfTimeAWaitWithFramesWantedEnds) {
    // Puts the clock at its end before a listener asks for frames. The second advance then has
    // frames wanted but no time left for one, and must return instead of looping.
    loop.advance(INT64_MAX);
    int frames = 0;
    loop.addFrameListener([&](std::int64_t) { ++frames; });
    loop.advance(INT64_MAX);
    EXPECT_EQ(loop.now(), EventLoop::END_OF_TIME_MS);
    EXPECT_EQ(frames, 0) << "no frame fits after the end";
}

TEST(EventLoopTime, TimeAfterHoldsAtTheEnd) {
    EXPECT_EQ(EventLoop::timeAfter(10, 5), 15);
    // A negative delay counts as none: 10 with -5 stays 10.
    EXPECT_EQ(EventLoop::timeAfter(10, -5), 10);
    EXPECT_EQ(EventLoop::timeAfter(10, INT64_MAX), EventLoop::END_OF_TIME_MS);
    EXPECT_EQ(EventLoop::timeAfter(EventLoop::END_OF_TIME_MS, 1), EventLoop::END_OF_TIME_MS);
}

// Stamps are taken from a 60 Hz grid and cut to whole milliseconds: the first is 1000/60 = 16 and
// the sixtieth is exactly 1000. Adding 16 each time would drift and fit 62 frames into the second.
TEST_F(VirtualLoop, FramesRunAtSixtyPerSecondOnlyWhileWanted) {
    std::vector<std::int64_t> stamps;
    auto id = loop.addFrameListener([&](std::int64_t t) { stamps.push_back(t); });
    loop.advance(1000);
    EXPECT_EQ(stamps.size(), 60u);
    EXPECT_EQ(stamps.front(), 16);
    EXPECT_EQ(stamps.back(), 1000);
    loop.removeFrameListener(id);
    // With the listener gone no frame is wanted, so another second of time must leave the count as
    // it is.
    const auto frames = loop.frameCount();
    loop.advance(1000);
    EXPECT_EQ(loop.frameCount(), frames);
}

// 500 ms has room for 30 frames, so a removal that did not take effect would show as many more
// calls.
TEST_F(VirtualLoop, ListenerRemovingItselfIsNotCalledAgain) {
    int calls = 0;
    EventLoop::Id id = 0;
    id = loop.addFrameListener([&](std::int64_t) {
        ++calls;
        loop.removeFrameListener(id);
    });
    loop.advance(500);
    EXPECT_EQ(calls, 1);
}

// 200 ms has room for 12 frames, yet a single request is used up by the first one.
TEST_F(VirtualLoop, RequestedFrameRunsOnceAndCallsTheEndHook) {
    int ends = 0;
    loop.setFrameEndHook([&](std::int64_t) { ++ends; });
    loop.requestFrame();
    loop.advance(200);
    EXPECT_EQ(ends, 1);
}

TEST_F(VirtualLoop, WorkAfterAFrameRunsOnceItIsDrawnInTheOrderAsked) {
    loop.setFrameEndHook([&](std::int64_t) { fired.push_back("drawn"); });
    loop.requestFrame();
    loop.runAfterFrame([&] {
        fired.push_back("save 1");
        loop.runAfterFrame([&] { fired.push_back("next frame"); });
    });
    loop.runAfterFrame([&] { fired.push_back("save 2"); });
    // The first frame is due at 16 ms: 10 ms falls short of it and the next 10 ms passes it.
    loop.advance(10);
    EXPECT_TRUE(fired.empty()) << "ran before its frame";
    loop.advance(10);
    // Asked with no frame to come, the last one ran at the end of the turn.
    EXPECT_EQ(fired, (std::vector<std::string>{"drawn", "save 1", "save 2", "next frame"}));
}

// The work was queued while a listener wanted frames. Removing that listener leaves no frame to
// wait for, so the turn itself has to run the work or it would be lost.
TEST_F(VirtualLoop, WorkAfterAFrameThatIsNoLongerComingStillRuns) {
    auto id = loop.addFrameListener([](std::int64_t) {});
    loop.runAfterFrame([&] { fired.push_back("save"); });
    loop.removeFrameListener(id);
    loop.runOnce(0);
    EXPECT_EQ(fired, (std::vector<std::string>{"save"}));
}

// A task posted by a running task waits for the next turn, so a task that keeps posting itself
// cannot hold one turn for ever.
TEST_F(VirtualLoop, PostedTasksRunInOrder) {
    loop.post([&] {
        fired.push_back("1");
        loop.post([&] { fired.push_back("3"); });
    });
    loop.post([&] { fired.push_back("2"); });
    loop.runOnce(0);
    EXPECT_EQ(fired, (std::vector<std::string>{"1", "2"}));
    loop.runOnce(0);
    EXPECT_EQ(fired.back(), "3");
}

TEST_F(VirtualLoop, FileDescriptorWakesItsHandler) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    auto id = loop.watchFd(fds[0], EventLoop::Readable, [&](int fd, int ready) {
        ASSERT_TRUE(ready & EventLoop::Readable);
        char buf[16];
        auto n = ::read(fd, buf, sizeof buf);
        got.append(buf, n > 0 ? n : 0);
    });
    // Written before the turn starts, so the descriptor is ready at once and the 1000 ms is just
    // an upper bound.
    ASSERT_EQ(::write(fds[1], "hi", 2), 2);
    loop.runOnce(1000);
    EXPECT_EQ(got, "hi");
    // Unwatched before the descriptors are closed, so the loop does not go on watching a closed
    // number.
    loop.unwatchFd(id);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(VirtualLoop, SettleWaitsForWorkInFlightWithinItsLimit) {
    loop.beginWork();
    // A real timer runs on true time even though the loop's clock is virtual, which lets the work
    // end while settle is waiting.
    loop.addRealTimer(20, [&] { loop.endWork(); });
    EXPECT_TRUE(loop.settle(5000));
    EXPECT_EQ(loop.workInFlight(), 0);
    EXPECT_EQ(loop.now(), 0) << "settle must not move the virtual clock";

    // Nothing ends this second piece of work, so settle gives up after 30 ms and returns false.
    loop.beginWork();
    EXPECT_FALSE(loop.settle(30));
}

// Wall time is in seconds and the clock in milliseconds: 61,000 ms adds 61.
TEST_F(VirtualLoop, WallTimeMovesWithTheVirtualClock) {
    loop.setWallTime(1'700'000'000);
    loop.advance(61'000);
    EXPECT_EQ(loop.wallTime(), 1'700'000'061);
}

TEST(RealLoop, RunsTimersAndQuits) {
    EventLoop loop{EventLoop::ClockMode::Real};
    int calls = 0;
    loop.addTimer(5, [&] {
        ++calls;
        loop.quit();
    });
    // Records a failure if the loop is still running after five seconds.
    loop.addRealTimer(5000, [&] { FAIL() << "the loop did not quit"; });
    loop.run();
    EXPECT_EQ(calls, 1);
}

// An idle window: nothing due, one descriptor. The loop sleeps until the descriptor is
// ready, and what the hook finds before the wait (events a library queued) cuts the wait.
class IdleRealLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(fds), 0);
        watch = loop.watchFd(fds[0], EventLoop::Readable, [this](int fd, int) {
            char c;
            if (::read(fd, &c, 1) == 1) got += c;
        });
    }
    void TearDown() override {
        // Joined first, because the thread writes to fds[1] and must be done before that is
        // closed. Destroying a std::thread that is still joinable would also end the whole
        // program.
        if (writer.joinable()) writer.join();
        loop.unwatchFd(watch);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Writes c after ms from another thread, the bound of every wait below.
    void writeLater(int ms, char c) {
        // Use once per test: assigning over a thread that is still joinable ends the program.
        writer = std::thread([this, ms, c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            EXPECT_EQ(::write(fds[1], &c, 1), 1);
        });
    }
    // Runs a single turn with no time limit and returns how long it took by the steady clock.
    // Something must be arranged to wake the loop first, normally through writeLater.
    std::int64_t runOnceMs() {
        const auto t0 = std::chrono::steady_clock::now();
        loop.runOnce(EventLoop::WAIT_FOREVER);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - t0)
            .count();
    }

    EventLoop loop{EventLoop::ClockMode::Real};
    int fds[2] = {-1, -1};
    EventLoop::Id watch = 0;
    std::string got;
    std::thread writer;
};

TEST_F(IdleRealLoop, SleepsUntilADescriptorIsReady) {
    // The thread starts sleeping before the measurement begins, so the check below allows 200 ms
    // less than the delay.
    writeLater(1200, 'x');
    EXPECT_GE(runOnceMs(), 1000) << "woke before anything was due";
    EXPECT_EQ(got, "x");
}

TEST_F(IdleRealLoop, FirstFrameAfterIdleRunsInTheTurnThatAsksForIt) {
    std::vector<std::string> seen;
    loop.setFrameEndHook([&](std::int64_t) { seen.push_back("frame"); });
    for (const char* how : {"requestFrame", "addFrameListener", "saveBeforeTheChange"}) {
        seen.clear();
        // Idle for longer than a frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // What an event of this turn asks for is drawn before the loop waits again.
        loop.post([&, how] {
            // The app's order: its saves are asked for before the readouts change.
            if (std::string(how) == "saveBeforeTheChange") {
                loop.runAfterFrame([&] { seen.push_back("after"); });
                loop.requestFrame();
                return;
            }
            if (std::string(how) == "requestFrame") {
                loop.requestFrame();
            } else {
                // The listener runs after this task has returned, so its id lives in a shared
                // pointer that the listener holds by value; a local variable would be gone by
                // then.
                auto id = std::make_shared<EventLoop::Id>();
                *id =
                    loop.addFrameListener([&, id](std::int64_t) { loop.removeFrameListener(*id); });
            }
            loop.runAfterFrame([&] { seen.push_back("after"); });
        });
        loop.runOnce(0);
        EXPECT_EQ(seen, (std::vector<std::string>{"frame", "after"})) << how;
    }
}

// The first frame runs at once after idling. The second is asked for straight away and must wait
// its turn, with two seconds as the limit for the loop below. The gap is compared with 16 because
// stamps are whole milliseconds.
TEST_F(IdleRealLoop, FramesAskedForRightAfterOneWaitForTheGrid) {
    std::vector<std::int64_t> at;
    loop.setFrameEndHook([&](std::int64_t t) { at.push_back(t); });
    loop.requestFrame();
    loop.runOnce(0);
    ASSERT_EQ(at.size(), 1u);
    loop.requestFrame();
    const auto t0 = std::chrono::steady_clock::now();
    while (at.size() == 1 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2))
        loop.runOnce(100);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 16) << "two frames within one frame's time";
}

// The hook posts a task just before an unlimited wait, and the loop must notice it and run it in
// the same turn. The write after 3000 ms ends the wait if it does not, so a failure shows as a
// long time and not as a hang.
TEST_F(IdleRealLoop, WorkFoundBeforeTheWaitCutsIt) {
    int hooks = 0;
    bool ran = false;
    loop.setBeforeWaitHook([&] {
        if (++hooks == 1) loop.post([&] { ran = true; });
    });
    writeLater(3000, 'x');
    EXPECT_LT(runOnceMs(), 1000);
    EXPECT_TRUE(ran);
    EXPECT_EQ(hooks, 1);
}

} // namespace
