// An outing on the live path recorded and replayed: gpsfake plays a lap through a real gpsd
// into the app, whose track log writes it; the recording replayed into a fresh app gives the
// same readouts and the same stored records, and the track's last record waypoint is the top
// speed the outing stored.
#include "app/main.h"

#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/base/location/gpsd_location.h"
#include "platform/base/location/replay_location.h"
#include "platform/base/location/track_log.h"
#include "platform/base/log.h"
#include "platform/display/native_ui.h"
#include "platform/display/stage.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"
#include "support/gpsfake.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/scratch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The app on its own stores, fed by the given location source.
struct Outing {
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, platform::StageConfig{320, 568, 1, {VELMORA_BINARY_DIR "/assets"}}};
    platform::NativeUi ui{stage};
    platform::FakeHttpClient http{&loop};
    platform::MemoryPreferenceStore prefs;
    platform::MemoryCredentialStore credentials;
    std::unique_ptr<platform::LocationService> location;
    std::unique_ptr<platform::Runtime> rt;
    std::unique_ptr<app::Main> main;

    void start(std::unique_ptr<platform::LocationService> source) {
        location = std::move(source);
        rt = std::make_unique<platform::Runtime>(platform::Runtime{
            loop, &stage, &ui, &http, &prefs, &credentials, nullptr, location.get()});
        app::Settings settings;
        settings.HC_URL = "127.0.0.1:1";
        main = std::make_unique<app::Main>(*rt, settings);
    }
    std::array<std::string, 3> readouts() const {
        return {main->mainScreen().readout(0).text(), main->mainScreen().readout(1).text(),
                main->mainScreen().readout(2).text()};
    }
    double record(const char* key) {
        auto v = prefs.read(key);
        return v ? platform::numberOr(*v, -1) : -1;
    }
    ~Outing() { main.reset(); }
};

TEST(RecordedOuting, ReplaysToTheSameReadoutsAndRecords) {
    if (!velmora_test::GpsFake::installed()) GTEST_SKIP() << "gpsfake or gpsd is not installed";
    velmora_test::LogCapture log; // the app's and the sources' lines stay out of the output
    testsupport::TempDir dir;
    const std::string tracks = dir / "tracks";
    const int port = testsupport::unusedPort();
    velmora_test::GpsFake gpsfake;
    ASSERT_TRUE(gpsfake.start(VELMORA_SOURCE_DIR "/tests/platform/fixtures/lap.nmea", port))
        << "gpsd did not start";

    Outing live;
    auto gpsd = std::make_unique<platform::GpsdLocationSource>(live.loop, "127.0.0.1",
                                                               std::to_string(port), 100);
    const platform::GpsdLocationSource& source = *gpsd;
    auto recorded = std::make_unique<platform::RecordedLocationSource>(
        live.loop, std::move(gpsd), platform::TrackLogOptions{.directory = tracks});
    platform::RecordedLocationSource* track = recorded.get();
    live.start(std::move(recorded));
    live.main->onRecordRise = [track](const app::RecordRise& rise) {
        track->markRecord(rise.text, {});
    };
    live.main->start();
    // The lap is played once the source watches, so that it reaches the source whole.
    const auto connectBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!source.connected() && std::chrono::steady_clock::now() < connectBy) {
        live.loop.runOnce(10);
        live.loop.advance(10);
    }
    ASSERT_TRUE(source.connected()) << "the source did not reach gpsd";
    ASSERT_TRUE(gpsfake.play()) << "gpsd did not open the device for the watch";
    int fixes = 0; // writes seen: the file grows with each fix
    auto lastFix = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    // Until the lap has been played: no new fix for five seconds after the first ones.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        live.loop.runOnce(10);
        live.loop.advance(10);
        const std::string path = track->path();
        const std::size_t now = path.empty() ? 0 : velmora_test::readText(path).size();
        if (now != seen) {
            seen = now;
            ++fixes;
            lastFix = std::chrono::steady_clock::now();
        }
        if (fixes > 1 && std::chrono::steady_clock::now() - lastFix > std::chrono::seconds(5))
            break;
    }
    const std::string recording = track->path();
    ASSERT_FALSE(recording.empty()) << "nothing recorded";
    const auto liveReadouts = live.readouts();
    const double today = live.record("maxSpeedTodayPreference");
    const double ever = live.record("maxSpeedEverPreference");
    ASSERT_GT(ever, 0) << "the lap set no record";

    auto played = platform::loadTrack(recording);
    ASSERT_TRUE(played);
    EXPECT_GE(played->size(), 12u) << "enough of the lap's 41 fixes to fill the smoothing";
    Outing replayed;
    replayed.start(std::make_unique<platform::ReplayLocationSource>(replayed.loop, *played));
    replayed.main->start();
    replayed.loop.advance(played->back().timeMs - played->front().timeMs + 1000);
    EXPECT_EQ(replayed.readouts(), liveReadouts);
    EXPECT_EQ(replayed.record("maxSpeedTodayPreference"), today);
    EXPECT_EQ(replayed.record("maxSpeedEverPreference"), ever);

    const std::string gpx = velmora_test::readText(recording);
    const auto lastWaypoint = gpx.rfind("</wpt>");
    ASSERT_NE(lastWaypoint, std::string::npos) << "no record waypoint";
    const auto last = gpx.rfind("<name>", lastWaypoint);
    char top[64];
    std::snprintf(top, sizeof top, "<name>Top speed %s km/h</name>",
                  app::formatSpeed(ever * app::KMH_PER_MS).c_str());
    EXPECT_EQ(gpx.substr(last, std::string(top).size()), top);
}

} // namespace
