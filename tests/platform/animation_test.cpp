/*
 * Checks the easing curves at points worked out by hand, then the transitions that apply them to
 * display objects. Each transition test starts moves on one object or group, steps the virtual
 * clock and reads the object back. Changes arrive with frames, so the waits run a little past the
 * nominal end of a move, and a completion may come up to a frame late. Cancelling, removal of the
 * target and moves started from a completion callback are covered as well.
 */
#include "display_fixture.h"

#include "platform/display/animation.h"
#include "support/param_name.h"

#include <functional>
#include <ostream>

namespace {

using velmora_test::StageTest;
namespace easing = platform::easing;

struct EaseCase {
    const char* name;
    double t, expected;
};

std::ostream& operator<<(std::ostream& os, const EaseCase& c) {
    return os << c.name << "@" << c.t;
}

class Easings : public ::testing::TestWithParam<EaseCase> {};

TEST_P(Easings, HaveTheirValueAtKnownPoints) {
    const EaseCase c = GetParam();
    auto e = easing::byName(c.name);
    // Stops the test here for an unknown name, since the next line dereferences the result.
    ASSERT_TRUE(e) << c.name;
    // For example, outQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and inOutQuad at 0.75 is 1 - 2 *
    // 0.25 * 0.25 = 0.875.
    EXPECT_NEAR((*e)(c.t), c.expected, 1e-9) << c.name << " at " << c.t;
}

INSTANTIATE_TEST_SUITE_P(
    All, Easings,
    ::testing::Values(EaseCase{"linear", 0.25, 0.25}, EaseCase{"inQuad", 0.5, 0.25},
                      EaseCase{"outQuad", 0.5, 0.75}, EaseCase{"outQuad", 0.25, 0.4375},
                      EaseCase{"inOutQuad", 0.25, 0.125}, EaseCase{"inOutQuad", 0.75, 0.875},
                      EaseCase{"inCubic", 0.5, 0.125}, EaseCase{"outCubic", 0.5, 0.875},
                      EaseCase{"inOutCubic", 0.25, 0.0625}, EaseCase{"inOutCubic", 0.75, 0.9375},
                      EaseCase{"outQuad", 1, 1}, EaseCase{"inOutCubic", 0, 0},
                      EaseCase{"outExpo", 1, 1}, EaseCase{"inExpo", 0, 0}),
    velmora_test::PrintedName());

TEST(Easings, UnknownNameGivesNothing) {
    EXPECT_FALSE(easing::byName("bounce"));
}

class Animations : public StageTest {
protected:
    // The base SetUp comes first because makeStage hands its scratch directory to the stage. The
    // top-left reference point lets x and y start at 0; with the centre that newRect uses they
    // would name (5, 5).
    void SetUp() override {
        StageTest::SetUp();
        makeStage();
        obj = stage->root().newRect(0, 0, 10, 10);
        obj->setReferencePoint(platform::ReferencePoint::TopLeft);
        obj->setPosition(0, 0);
    }
    std::shared_ptr<platform::Rect> obj;
};

TEST_F(Animations, MoveFollowsItsEasingAndCompletesOnTime) {
    int done = 0;
    std::int64_t doneAt = -1;
    stage->transitions().to(
        obj, {.time = 400, .y = 100, .transition = easing::outQuad, .onComplete = [&] {
                  ++done, doneAt = loop.now();
              }});
    // Halfway, outQuad gives 0.75, so y should be about 75. It moves 0.25 units per millisecond
    // there, so the tolerance of 0.5 allows for a frame up to 2 ms early.
    loop.advance(200);
    // The frame at 200 ms is the last one at or before it.
    EXPECT_NEAR(obj->y(), 100 * easing::outQuad(200.0 / 400), 0.5);
    EXPECT_EQ(done, 0);
    // Brings the clock to 410 ms. The completion runs on a frame, so its time may be past 400 but
    // by less than one 17 ms step.
    loop.advance(210);
    EXPECT_DOUBLE_EQ(obj->y(), 100);
    EXPECT_EQ(done, 1);
    EXPECT_GE(doneAt, 400);
    EXPECT_LT(doneAt, 400 + 17);
    EXPECT_EQ(stage->transitions().running(), 0u);
}

TEST_F(Animations, DefaultMoveTakesFiveHundredMs) {
    bool done = false;
    stage->transitions().to(obj, {.x = 50, .onComplete = [&] { done = true; }});
    // Checks at 490 and 520 ms bracket the default of 500 and leave 20 ms for the closing frame.
    loop.advance(490);
    EXPECT_FALSE(done);
    loop.advance(30);
    EXPECT_TRUE(done);
}

TEST_F(Animations, CancelledAnimationNeverCallsBackAndStopsMoving) {
    bool done = false;
    auto id =
        stage->transitions().to(obj, {.time = 100, .alpha = 0, .onComplete = [&] { done = true; }});
    loop.advance(50);
    const double alpha = obj->alpha();
    EXPECT_TRUE(stage->transitions().cancel(id));
    // The id no longer names a running move, so a second cancel reports false.
    EXPECT_FALSE(stage->transitions().cancel(id));
    loop.advance(200);
    EXPECT_FALSE(done);
    EXPECT_DOUBLE_EQ(obj->alpha(), alpha);
}

TEST_F(Animations, AllChannelsAndFrom) {
    stage->transitions().to(
        obj, {.time = 100, .x = 10, .y = 20, .alpha = 0.5, .xScale = 2, .yScale = 3});
    loop.advance(120);
    EXPECT_DOUBLE_EQ(obj->x(), 10);
    EXPECT_DOUBLE_EQ(obj->y(), 20);
    EXPECT_DOUBLE_EQ(obj->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(obj->xScale(), 2);
    EXPECT_DOUBLE_EQ(obj->yScale(), 3);
    // Unlike to(), from() puts the object at the given value at once, before any frame, and moves
    // it back to the value it had, here 10.
    stage->transitions().from(obj, {.time = 100, .x = -100});
    EXPECT_DOUBLE_EQ(obj->x(), -100);
    loop.advance(120);
    EXPECT_DOUBLE_EQ(obj->x(), 10);
}

TEST_F(Animations, CompletionMayStartTheNextAndAGoneObjectEndsSilently) {
    int chain = 0;
    // The second move is started on the same object from inside the first one's callback, so the
    // list of running moves changes while a completion is being handled.
    stage->transitions().to(obj, {.time = 50, .x = 10, .onComplete = [&] {
                                      ++chain;
                                      stage->transitions().to(
                                          obj,
                                          {.time = 50, .x = 20, .onComplete = [&] { ++chain; }});
                                  }});
    loop.advance(200);
    EXPECT_EQ(chain, 2);
    EXPECT_DOUBLE_EQ(obj->x(), 20);

    bool called = false;
    stage->transitions().to(obj, {.time = 50, .x = 0, .onComplete = [&] { called = true; }});
    // The object leaves the stage and the test gives up its reference while the move still runs;
    // the move must end without its callback.
    obj->removeSelf();
    obj.reset();
    loop.advance(200);
    EXPECT_FALSE(called);
    EXPECT_EQ(stage->transitions().running(), 0u);
}

TEST_F(Animations, DelayHoldsTheStart) {
    stage->transitions().to(obj, {.time = 100, .delay = 100, .x = 100});
    // The move spans 100 to 200 ms: still at 0 after 90 ms, and finished by 220 ms.
    loop.advance(90);
    EXPECT_DOUBLE_EQ(obj->x(), 0);
    loop.advance(130);
    EXPECT_DOUBLE_EQ(obj->x(), 100);
}

// A group moved as one is drawn from its picture while any such move of it runs, and straight
// again however the last one ended.
TEST_F(Animations, APictureMoveHoldsThePictureUntilItsLastOneEnds) {
    auto& t = stage->transitions();
    struct Case {
        const char* what;
        std::function<void(platform::Transitions::Id first, platform::Transitions::Id second,
                           const platform::Group& g)>
            end;
    };
    const Case cases[] = {
        {"both complete", [&](auto, auto, auto&) { loop.advance(250); }},
        {"first cancelled, then the second",
         [&](auto a, auto b, auto&) { t.cancel(a), t.cancel(b); }},
        {"all of the group's cancelled", [&](auto, auto, auto& g) { t.cancelAll(&g); }},
    };
    for (const auto& c : cases) {
        auto g = stage->root().newGroup();
        g->newRect(0, 0, 10, 10);
        // A move without the picture flag must not switch the picture on. It also runs for 300 ms,
        // so in the second case it is still going when the picture is expected to be off.
        const auto plain = t.to(g, {.time = 300, .alpha = 0.5});
        EXPECT_FALSE(g->cachedPicture()) << c.what;
        const auto first = t.to(g, {.time = 100, .x = 40, .cachedPicture = true});
        const auto second = t.to(g, {.time = 200, .y = 40, .cachedPicture = true});
        EXPECT_TRUE(g->cachedPicture()) << c.what;
        loop.advance(120); // the first one has completed
        EXPECT_TRUE(g->cachedPicture()) << c.what << ": the second still moves it";
        // The first move is over by now, so in the second case cancelling the second is what ends
        // the last picture move.
        c.end(first, second, *g);
        // Read without stepping the clock, so a cancel has to give the picture up at once, not at
        // the next frame.
        EXPECT_FALSE(g->cachedPicture()) << c.what;
        (void)t.cancel(plain);
        g->removeSelf();
    }
    // Only a group has a picture: another object moves as always.
    t.to(obj, {.time = 50, .x = 5, .cachedPicture = true});
    loop.advance(100);
    EXPECT_DOUBLE_EQ(obj->x(), 5);
}

} // namespace
