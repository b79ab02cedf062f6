// What real receivers send, replayed: each log of receiver_shapes.h read and played on the
// virtual clock gives every fix once, at its speed and at the receiver's rate.
#include "platform/base/event_loop.h"
#include "platform/base/location/nmea_reader.h"
#include "platform/base/location/replay_location.h"
#include "receiver_shapes.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace platform;
using velmora_test::ReceiverShape;

namespace {

// Feeds a shape's text through parseNmea into a replay source, whose listener notes the loop's
// time and the speed of each event. The shape itself states the expected log lines, fix count,
// interval and speed.
class ReceiverShapes : public ::testing::TestWithParam<ReceiverShape> {};

TEST_P(ReceiverShapes, ReplayEveryFixAtTheReceiversRate) {
    const ReceiverShape& shape = GetParam();
    velmora_test::LogCapture log;
    Track track = parseNmea(shape.text);
    EXPECT_EQ(log.lines.size(), shape.logLines) << ::testing::PrintToString(log.lines);

    EventLoop loop(EventLoop::ClockMode::Virtual);
    ReplayLocationSource replay(loop, std::move(track));
    std::vector<std::pair<std::int64_t, double>> got;
    replay.setListener([&](const LocationEvent& e) { got.emplace_back(loop.now(), e.speed); });
    // One step more than there are fixes: 3 fixes get 4 intervals, though the last lies only 2
    // after the first.
    for (std::size_t i = 0; i <= shape.fixes; ++i)
        loop.advance(shape.intervalMs);
    EXPECT_TRUE(replay.finished());
    ASSERT_EQ(got.size(), shape.fixes);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Measured from the first event, so the start of the replay does not matter.
        EXPECT_EQ(got[i].first - got[0].first, std::int64_t(i) * shape.intervalMs) << i;
        EXPECT_NEAR(got[i].second, shape.speed, 1e-9) << i;
    }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Logs, ReceiverShapes, ::testing::ValuesIn(velmora_test::receiverShapes()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
