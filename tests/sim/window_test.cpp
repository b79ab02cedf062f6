// The window mode under a virtual X server: the window must show what the headless renderer
// draws. Skipped when Xvfb is not installed or does not start.
#include "sim_fixture.h"

#include <signal.h>
#include <unistd.h>

namespace {

class Xvfb {
public:
    explicit Xvfb(std::string screen = "1280x1280x24") : _screen(std::move(screen)) {}
    bool start() {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
        for (int n = 70 + int(::getpid() % 200), tries = 0; tries < 20; ++n, ++tries) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            _display = n;
            _pid = ::fork();
            if (_pid == 0) {
                const std::string d = ":" + std::to_string(n);
                if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
                ::execl("/usr/bin/Xvfb", "Xvfb", d.c_str(), "-screen", "0", _screen.c_str(),
                        "-nolisten", "tcp", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Ready once its socket is there; bounded to five seconds of real time.
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100; ++i) {
                if (std::filesystem::exists(socket)) return true;
                int status = 0;
                if (::waitpid(_pid, &status, WNOHANG) == _pid) break;
                ::usleep(50 * 1000);
            }
            stop();
        }
        return false;
    }
    void stop() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
    }
    ~Xvfb() { stop(); }
    int display() const { return _display; }

private:
    std::string _screen;
    pid_t _pid = -1;
    int _display = -1;
};

cairo_surface_t* load(const std::string& path) {
    return cairo_image_surface_create_from_png(path.c_str());
}

TEST(WindowMode, ShowsWhatTheHeadlessRendererDraws) {
    Xvfb x;
    if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
    const std::string dir = velmora_test::scratch("run");
    {
        std::ofstream s(dir + "/w.script");
        s << "wait 400\ntap 250 80\nwait 100\nscreenshot " << dir
          << "/stage.png\nwindow-screenshot " << dir << "/window.png\nquit\n";
    }
    std::string out;
    // The X and GL libraries keep allocations to the end of the process: not ours to chase.
    const int status = velmora_test::runCommand(
        "DISPLAY=:" + std::to_string(x.display()) +
            " ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " + velmora_test::velmora() +
            " --scale 1.5 --data-dir " + dir + "/data --script " + dir + "/w.script",
        out);
    ASSERT_EQ(status, 0) << out;
    // The same steps headless, on the virtual clock.
    {
        std::ofstream s(dir + "/h.script");
        s << "wait 400\ntap 250 80\nwait 100\nscreenshot " << dir << "/headless.png\nquit\n";
    }
    ASSERT_EQ(velmora_test::runCommand(velmora_test::velmora() +
                                           " --headless --scale 1.5 --data-dir " + dir +
                                           "/hdata --script " + dir + "/h.script",
                                       out),
              0)
        << out;
    cairo_surface_t* a = load(dir + "/stage.png");
    cairo_surface_t* b = load(dir + "/window.png");
    cairo_surface_t* h = load(dir + "/headless.png");
    for (auto* s : {a, b, h}) {
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(s), 480);
        ASSERT_EQ(cairo_image_surface_get_height(s), 852);
    }
    auto row = [](cairo_surface_t* s, int y) {
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                      std::ptrdiff_t(y) *
                                                          cairo_image_surface_get_stride(s));
    };
    long windowDiff = 0, headlessDiff = 0;
    for (int y = 0; y < 852; ++y) {
        // The demo's marker moves with the clock, which is real in the window: its bar
        // (content y 466 to 490) is left out of the comparison with the headless run.
        const bool bar = y >= 466 * 1.5 && y < 490 * 1.5;
        for (int x = 0; x < 480; ++x) {
            if ((row(a, y)[x] & 0xFFFFFF) != (row(b, y)[x] & 0xFFFFFF)) ++windowDiff;
            if (!bar && (row(h, y)[x] & 0xFFFFFF) != (row(b, y)[x] & 0xFFFFFF)) ++headlessDiff;
        }
    }
    for (auto* s : {a, b, h})
        cairo_surface_destroy(s);
    EXPECT_EQ(windowDiff, 0);
    EXPECT_EQ(headlessDiff, 0);
}

// A window run with no display at all (as from a terminal without X) ends at once and names
// --headless, instead of running on with a window that SDL draws nowhere. The timeout only
// bounds the test: a run that does not end fails it.
TEST(WindowMode, WithoutADisplayEndsAtOnceNamingHeadless) {
    const std::string dir = velmora_test::scratch("run");
    std::string out;
    const int status = velmora_test::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 "
        "SDL_AUDIODRIVER=dummy timeout 60 " +
            velmora_test::velmora() + " --data-dir " + dir + "/data",
        out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("velmora: no window (no display: neither DISPLAY nor WAYLAND_DISPLAY is "
                       "set); use --headless without a display"),
              std::string::npos)
        << out;
}

// A window larger than the display is scaled down to its usable area, says so on the log, and
// shows the whole picture scaled.
TEST(WindowMode, ScalesDownToFitTheDisplayAndSaysSo) {
    Xvfb x("800x600x24");
    if (!x.start()) GTEST_SKIP() << "Xvfb is not available";
    const std::string dir = velmora_test::scratch("run");
    {
        std::ofstream s(dir + "/w.script");
        s << "wait 400\nwindow-screenshot " << dir << "/window.png\nquit\n";
    }
    std::string out;
    const int status = velmora_test::runCommand(
        "DISPLAY=:" + std::to_string(x.display()) +
            " ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy " + velmora_test::velmora() +
            " --scene demo --scale 2 --data-dir " + dir + "/data --script " + dir + "/w.script",
        out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Window: 640 x 1136 pixels are more than the display's usable 800 x 600; "
                       "shown at 338 x 600"),
              std::string::npos)
        << out;
    cairo_surface_t* shown = load(dir + "/window.png");
    ASSERT_EQ(cairo_surface_status(shown), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(shown), 338);
    EXPECT_EQ(cairo_image_surface_get_height(shown), 600);
    cairo_surface_destroy(shown);
}

} // namespace
