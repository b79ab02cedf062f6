// The app on a virtual clock with in-memory stores, a recording HTTP double, a scripted
// location source, the real stage and native UI over the generated artwork, and the debug
// log captured; a recording feature set notes where each start-up hook ran.
#pragma once

#include "app/main.h"

#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/display/native_ui.h"
#include "platform/display/stage.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace app_test {

// Writes "hook NAME" into the log at each call, and remembers what the app looked like then.
class RecordingFeature final : public app::RecordsFeature {
public:
    std::vector<std::string>* log = nullptr;
    // Runs inside a hook after its log line is written. It is empty by default, and note() then
    // skips it.
    std::function<void(const std::string&, app::Main&)> onCall;
    // Logs through platform::log, so under AppTest the line lands in `lines` among the app's own
    // lines and its position shows when the hook ran.
    void note(const char* name, app::Main& m) {
        platform::log(std::string("hook ") + name);
        if (onCall) onCall(name, m);
    }
    void startAdvertising(app::Main& m) override { note("startAdvertising", m); }
    void startFacebookLogin(app::Main& m) override { note("startFacebookLogin", m); }
    void registerScoresListener(app::Main& m) override { note("registerScoresListener", m); }
    void createRecordsScreen(app::Main& m) override { note("createRecordsScreen", m); }
    // Besides the note, this marks the app as signed in, so a later tap on RECORDS opens the
    // records screen instead of the login prompt.
    void simulatorLogin(app::Main& m) override {
        note("simulatorLogin", m);
        m.setFbLoggedIn(true);
    }
    void fillRecordsScreen(app::Main& m) override { note("fillRecordsScreen", m); }
    void getSpeedRecordsForCurrentUnit(app::Main& m) override { note("getSpeedRecords", m); }
    void showRecordsScreen(app::Main& m) override { note("showRecordsScreen", m); }
};

// Keeps what init received so that a test can compare it once start-up is over.
class RecordingProvider final : public app::ProviderFeature {
public:
    std::string id;
    app::ProviderSettings settings;
    void init(app::Main&, const std::string& providerId, const app::ProviderSettings& s) override {
        platform::log("hook providerInit");
        id = providerId;
        settings = s;
    }
};

// Runs the app against test doubles that belong to the fixture, not to the app. They therefore
// keep their contents when `main` is destroyed, which is what makes restart() possible.
class AppTest : public ::testing::Test {
protected:
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, platform::StageConfig{320, 568, 1, {VELMORA_BINARY_DIR "/assets"}}};
    platform::NativeUi ui{stage};
    platform::FakeHttpClient http{&loop};
    platform::MemoryPreferenceStore prefs;
    platform::MemoryCredentialStore credentials;
    platform::ScriptedLocationSource location;
    // Declared after the parts it points at and before `main`, so members are destroyed in an
    // order that never leaves it pointing at something gone.
    platform::Runtime rt{loop, &stage, &ui, &http, &prefs, &credentials, nullptr, &location};
    app::Settings settings;
    std::vector<std::string> lines;
    // Not owned: the object belongs to the Features moved into Main. It stays null after
    // startApp(false) and must not be used once `main` is reset.
    RecordingFeature* feature = nullptr;
    RecordingProvider* provider = nullptr;
    std::unique_ptr<app::Main> main;
    platform::LogSink previous;
    platform::DeviceInfo savedDevice;

    // The device record and the log sink are shared by the whole process, so both are saved here
    // and put back in TearDown. A test changes device or settings after this and before
    // startApp().
    void SetUp() override {
        savedDevice = platform::device();
        platform::device() = platform::DeviceInfo{};
        previous = platform::setLogSink([this](std::string_view l) { lines.emplace_back(l); });
        settings.kmhLeaderboardId = "kmhboard";
        settings.mphLeaderboardId = "mphboard";
        settings.HC_URL = "127.0.0.1:1";
        // 2026-12-23 12:00 local time.
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so 126 is 2026 and 11 is December.
        tm.tm_year = 126;
        tm.tm_mon = 11;
        tm.tm_mday = 23;
        tm.tm_hour = 12;
        // A negative value makes mktime work out for itself whether daylight saving time applies.
        tm.tm_isdst = -1;
        loop.setWallTime(std::mktime(&tm));
    }
    // The app goes first, while its log lines still reach `lines`. The sink holds `this`, so it
    // has to be replaced before the fixture is destroyed.
    void TearDown() override {
        main.reset();
        platform::setLogSink(previous);
        platform::device() = savedDevice;
    }

    // The raw pointers are taken before the unique_ptrs are moved away. A Main still held would
    // live until its successor is built, so restart() resets it beforehand.
    app::Main& startApp(bool withFeatures = true) {
        app::Features f;
        if (withFeatures) {
            auto r = std::make_unique<RecordingFeature>();
            feature = r.get();
            f.records = std::move(r);
            auto p = std::make_unique<RecordingProvider>();
            provider = p.get();
            f.provider = std::move(p);
        }
        main = std::make_unique<app::Main>(rt, settings, std::move(f));
        main->start();
        return *main;
    }
    // Stops the app and starts it again on the same stores (a restart of the app).
    app::Main& restart() {
        main.reset();
        // Alerts outlive the app because `ui` is the fixture's. Buttons count from 1, so size() is
        // the last one, such as 3 for Cancel in the reset alert.
        while (!ui.alerts().empty())
            (void)ui.press(int(ui.alerts().back().buttons.size()));
        // Makes lines[0] the first line of the new run.
        lines.clear();
        return startApp();
    }
    // The check for a single button tells the disclaimer from the login and reset alerts, which
    // have two and three.
    void acceptDisclaimer() {
        ASSERT_FALSE(ui.alerts().empty());
        ASSERT_EQ(ui.alerts().back().buttons.size(), 1u);
        ASSERT_TRUE(ui.press(1));
    }
    // 0 is the current speed, 1 today's record and 2 the all-time record.
    std::string readout(int i) { return main->mainScreen().readout(i).text(); }
    std::optional<platform::PreferenceValue> pref(const char* key) { return prefs.read(key); }
    // Pushes the same speed n times, in metres per second. Eleven samples are needed before a
    // fresh app shows a speed.
    void speeds(double v, int n) {
        for (int i = 0; i < n; ++i)
            location.pushSpeed(v);
    }
    void tapScreen(double x, double y) {
        stage.dispatchTouch(platform::TouchPhase::Began, x, y);
        stage.dispatchTouch(platform::TouchPhase::Ended, x, y);
    }
};

} // namespace app_test
