// The services of a run, as the shell makes them from its options.
#include "platform/base/event_loop.h"
#include "platform/base/host_platform.h"
#include "platform/display/runtime.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace platform;

namespace {

TEST(HostPlatformTest, HeadlessRunKeepsEverythingUnderTheDataDir) {
    testsupport::TempDir dir;
    EventLoop loop(EventLoop::ClockMode::Virtual);
    auto services = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
    ASSERT_TRUE(services) << services.error();
    Runtime rt{loop};
    fill(rt, *services);
    ASSERT_TRUE(rt.preferences && rt.credentials && rt.files && rt.http && rt.location);
    ASSERT_TRUE(services->scripted);

    EXPECT_TRUE(rt.preferences->save({{"maxSpeedEverPreference", 3.5}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "run/preferences.json"));
    EXPECT_TRUE(rt.files->write(FileDir::Documents, "cData", "{}"));
    EXPECT_TRUE(std::filesystem::exists(dir / "run/documents/cData"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "run/tmp"));

    double speed = -1;
    rt.location->setListener([&](const LocationEvent& e) { speed = e.speed; });
    services->scripted->pushSpeed(12.5);
    EXPECT_DOUBLE_EQ(speed, 12.5);
}

TEST(HostPlatformTest, ReplayFileBecomesTheLocationSource) {
    testsupport::TempDir dir;
    EventLoop loop(EventLoop::ClockMode::Virtual);
    auto services = makeHostPlatform(
        loop, {.dataDir = dir.path(),
               .replayFile = VELMORA_SOURCE_DIR "/tests/platform/fixtures/lap.nmea"});
    ASSERT_TRUE(services) << services.error();
    EXPECT_FALSE(services->scripted);
    int events = 0;
    services->location->setListener([&](const LocationEvent&) { ++events; });
    loop.advance(40000);
    EXPECT_EQ(events, 41);

    // Headless, the script's events arrive beside the replayed ones.
    auto headless = makeHostPlatform(
        loop, {.dataDir = dir.path(),
               .replayFile = VELMORA_SOURCE_DIR "/tests/platform/fixtures/lap.nmea",
               .headless = true});
    ASSERT_TRUE(headless) << headless.error();
    ASSERT_TRUE(headless->scripted);
    std::vector<double> speeds;
    headless->location->setListener([&](const LocationEvent& e) { speeds.push_back(e.speed); });
    headless->scripted->pushSpeed(99.0);
    loop.advance(40000);
    ASSERT_EQ(speeds.size(), 42u);
    EXPECT_DOUBLE_EQ(speeds[0], 99.0);

    auto missing = makeHostPlatform(loop, {.dataDir = dir.path(), .replayFile = dir / "none"});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none"), std::string::npos);
}

// The start's message says which directory could not be made and why.
TEST(HostPlatformTest, DataDirectoriesThatCannotBeMadeSayWhy) {
    testsupport::TempDir dir;
    ASSERT_TRUE(std::ofstream(dir / "file") << "x");
    EventLoop loop(EventLoop::ClockMode::Virtual);
    velmora_test::LogCapture log;
    auto services = makeHostPlatform(loop, {.dataDir = dir / "file/run", .headless = true});
    ASSERT_FALSE(services);
    EXPECT_EQ(services.error(), "cannot create the data directories under " + dir / "file/run" +
                                    ": cannot create " + dir / "file/run" + ": Not a directory");
}

// The HTTP client is made on its first request: a start reads no certificate authority (an
// unreadable one is reported then, and that request fails), and a readable one serves at once.
TEST(HostPlatformTest, HttpClientIsMadeOnItsFirstRequest) {
    const auto& certs = testsupport::TestCertificates::get();
    testsupport::HttpsServer server(certs.serverCert, certs.serverKey);
    server.http.Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    server.start();
    testsupport::TempDir dir;
    struct Case {
        std::string caFile;
        bool fails;
    };
    for (const Case& c : {Case{dir / "none.pem", true}, Case{certs.caFile, false}}) {
        EventLoop loop(EventLoop::ClockMode::Virtual);
        velmora_test::LogCapture log;
        auto services =
            makeHostPlatform(loop, {.dataDir = dir / "run", .caFile = c.caFile, .headless = true});
        ASSERT_TRUE(services) << services.error();
        EXPECT_EQ(log.all(), "") << c.caFile;
        std::optional<HttpResponse> got;
        services->http->request({.url = server.url("/x")}, [&](const HttpResponse& r) { got = r; });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!got && std::chrono::steady_clock::now() < until)
            loop.runOnce(10);
        ASSERT_TRUE(got) << c.caFile;
        EXPECT_EQ(got->isError, c.fails);
        EXPECT_EQ(log.contains("HTTP: cannot read the certificate authority " + c.caFile +
                               ": No such file or directory"),
                  c.fails)
            << log.all();
        EXPECT_EQ(got->text == "hi", !c.fails) << got->text;
    }
}

} // namespace
