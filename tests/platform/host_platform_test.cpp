// The services of a run, as the shell makes them from its options.
#include "platform/base/event_loop.h"
#include "platform/base/host_platform.h"
#include "platform/display/runtime.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/scratch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

    // Headless, the script's events arrive beside the replayed ones (a run of its own: the
    // first one holds its data directory).
    auto headless = makeHostPlatform(
        loop, {.dataDir = dir / "headless",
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

    auto missing = makeHostPlatform(loop, {.dataDir = dir / "missing", .replayFile = dir / "none"});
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

// --- directories that are not only ours, and a second run ----------------------------------

constexpr uid_t NOBODY = 65534;

// A directory made beforehand by someone else, or open to others, is refused by name before
// anything is read from it or written to it.
TEST(HostPlatformTest, DirectoriesThatAreNotOnlyOursAreRefusedByName) {
    struct Case {
        const char* what;
        const char* dir; // under the data directory; "" for the data directory itself
        std::function<void(const std::string& dir)> plant;
        const char* why;
        bool needsRoot; // giving a directory to another user needs root
    };
    const Case cases[] = {
        {"a data directory open to all", "", [](const std::string& d) { ::chmod(d.c_str(), 0777); },
         "can be written by others (mode 0777)", false},
        {"a temporary directory open to its group", "tmp",
         [](const std::string& d) { ::chmod(d.c_str(), 0770); },
         "can be written by others (mode 0770)", false},
        {"a credential directory of another user", "credentials",
         [](const std::string& d) { ASSERT_EQ(::chown(d.c_str(), NOBODY, NOBODY), 0); },
         "belongs to another user (uid 65534)", true},
        {"a FIFO in place of the documents directory", "documents",
         [](const std::string& d) { ASSERT_EQ(::mkfifo(d.c_str(), 0600), 0); },
         "is not a directory", false},
        {"a link of another user in place of the documents", "documents",
         [](const std::string& d) {
             ASSERT_EQ(::symlink("/tmp", d.c_str()), 0);
             ASSERT_EQ(::lchown(d.c_str(), NOBODY, NOBODY), 0);
         },
         "is a link of another user (uid 65534)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << "needs root to give a directory to another user";
            continue;
        }
        testsupport::TempDir root;
        const std::string data = root / "data";
        std::filesystem::create_directories(data);
        const std::string dir = *c.dir ? data + "/" + c.dir : data;
        if (*c.dir && std::string(c.dir) != "documents") std::filesystem::create_directories(dir);
        c.plant(dir);
        EventLoop loop(EventLoop::ClockMode::Virtual);
        auto services = makeHostPlatform(loop, {.dataDir = data, .headless = true});
        ASSERT_FALSE(services);
        const std::string& reason = services.error();
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        if (std::string(c.why).find("cannot create") == std::string::npos) {
            EXPECT_NE(reason.find("directory " + dir + " "), std::string::npos) << reason;
        }
        EXPECT_FALSE(std::filesystem::exists(data + "/preferences.json"));
        // A data folder refused as shared gets nothing made inside it.
        if (!*c.dir) {
            EXPECT_TRUE(std::filesystem::is_empty(data));
        }
    }
}

// Without HOME the data goes under the account's own home, never under /tmp.
TEST(DataPlacesHome, WithoutHomeTheAccountsHomeStandsIn) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        // The value is copied into a string before unsetenv, since the pointer from getenv need
        // not stay valid afterwards. An empty optional keeps "not set" apart from "set to
        // nothing".
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        ::unsetenv(name);
    }
    const auto places = DataPlaces::resolve(std::nullopt, "/res");
    // The environment is put back right after resolve and before the first check, so a fatal
    // failure below cannot leave later tests without HOME.
    for (const auto& s : saved)
        s.value ? ::setenv(s.name, s.value->c_str(), 1) : ::unsetenv(s.name);
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    EXPECT_EQ(places.dataDir, std::string(pw->pw_dir) + "/.local/share/velmora");
    EXPECT_EQ(places.temporaryDir, std::string(pw->pw_dir) + "/.cache/velmora");

    // With no home at all there is no place, and the check says so.
    DataPlaces none;
    // Only the temporary directory is filled in, so the check has to object to the data directory
    // that has no place.
    none.temporaryDir = "/c/velmora";
    const auto why = checkOwnDirectories(none);
    ASSERT_FALSE(why);
    EXPECT_NE(why.error().find("HOME is not set"), std::string::npos) << why.error();
}

TEST(HostPlatformTest, ASecondRunOnTheDataDirectoryIsRefusedUntilTheFirstEnds) {
    testsupport::TempDir dir;
    EventLoop loop(EventLoop::ClockMode::Virtual);
    {
        auto first = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
        ASSERT_TRUE(first) << first.error();
        auto second = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "the data directory " + dir / "run" +
                                      " is in use by another run (process " +
                                      std::to_string(::getpid()) + ")");
    } // the first run ends
    auto third = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
    EXPECT_TRUE(third) << third.error();
}

// A lock file that is a second name of another file: the run's process id would be written over
// that file. It is refused, and the other file is left as it was.
TEST(HostPlatformTest, ALockFileThatIsAHardLinkIsRefused) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    std::ofstream(dir / "precious") << "keep me\n";
    std::filesystem::create_hard_link(dir / "precious", dir / "run/velmora.lock");
    EventLoop loop(EventLoop::ClockMode::Virtual);
    auto run = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "the lock file " + dir / "run/velmora.lock" +
                               " has other names (hard links); refusing to write into it");
    EXPECT_EQ(velmora_test::readText(dir / "precious"), "keep me\n");
}

// A download killed before its rename leaves NAME.part-XXXXXX; the next start removes it.
TEST(HostPlatformTest, AStartRemovesWhatKilledDownloadsLeft) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "run/tmp");
    ::chmod((dir / "run").c_str(), 0700);
    ::chmod((dir / "run/tmp").c_str(), 0700);
    for (const char* name :
         {"gameLogo.png.part-Ab12Cd", "gameLogo.png.part-zz99zz", "gameLogo.png"})
        std::ofstream(dir / "run/tmp/" + name) << "x";
    EventLoop loop(EventLoop::ClockMode::Virtual);
    auto services = makeHostPlatform(loop, {.dataDir = dir / "run", .headless = true});
    ASSERT_TRUE(services) << services.error();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "run/tmp"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"gameLogo.png"});
}

} // namespace
