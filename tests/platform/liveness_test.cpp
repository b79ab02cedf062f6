// The liveness watch that callbacks test before they touch their owner: a task posted by an
// object runs only while the object lives, and end() stops it before the object is gone.
#include "platform/base/event_loop.h"
#include "platform/base/liveness.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Owner {
    explicit Owner(platform::EventLoop& loop, int& calls) : _loop(loop), _calls(calls) {}
    void postCall() {
        _loop.post([this, alive = _liveness.watch()] {
            if (alive) ++_calls;
        });
    }
    platform::EventLoop& _loop;
    int& _calls;
    platform::Liveness _liveness;
};

TEST(Liveness, APostedTaskReachesItsOwnerOnlyWhileItLives) {
    platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
    int calls = 0;
    auto owner = std::make_unique<Owner>(loop, calls);
    owner->postCall();
    loop.advance(1);
    EXPECT_EQ(calls, 1);

    owner->postCall();
    owner.reset();
    loop.advance(1);
    EXPECT_EQ(calls, 1) << "the task ran after its owner was gone";
}

TEST(Liveness, EveryWatchEndsAtOnceAndAWatchTakenLaterIsEndedToo) {
    platform::Liveness liveness;
    const auto early = liveness.watch();
    const auto copy = early;
    EXPECT_TRUE(early);
    liveness.end();
    EXPECT_FALSE(early);
    EXPECT_FALSE(copy);
    EXPECT_FALSE(liveness.watch());
}

} // namespace
