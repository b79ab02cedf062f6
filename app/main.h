// The app's entry module: runs the start-up once, in its fixed order, then lives on events:
// location updates (smoothing and records), the main screen's buttons and the alerts. It owns
// the main screen, the records and the app's back-end client `cloud`.
//
//   app::Main main(runtime, settings, std::move(features));
//   main.start();                // up to the location listener; then events drive it
#pragma once

#include "app/features.h"
#include "app/lap_timing.h"
#include "app/main_screen.h"
#include "app/record_doubt.h"
#include "app/run_timing.h"
#include "app/settings.h"
#include "app/speed_records.h"

#include "client/cloud_client.h"
#include "platform/base/liveness.h"
#include "platform/base/location/location.h"
#include "platform/display/native_ui.h"
#include "platform/display/runtime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// A location event that raised today's or the all-time record, with the speed as the main
// screen shows it: "Top speed 244.02 km/h".
struct RecordRise {
    std::string text;
    bool today = false;
    bool allTime = false;
    // Why the fixes it rests on are doubtful (the quality gates'), empty when they are sound.
    std::string doubt{};
};

class Main {
public:
    // rt needs loop, stage, ui, http, preferences, credentials and location.
    Main(platform::Runtime& rt, Settings settings, Features features = {});
    ~Main();
    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    // The start-up; it runs once (a second call does nothing).
    void start();

    // What the features and the shell reach.
    platform::Runtime& runtime() const { return _rt; }
    const Settings& settings() const { return _settings; }
    client::cloudClient& cloud() { return _cloud; }
    MainScreen& mainScreen() const { return *_screen; }
    const std::string& languageCode() const { return _languageCode; }
    bool kmhSelected() const { return _kmhSelected; }
    double currentSpeed() const { return _records.currentSpeed(); }
    double maxSpeedTodayFloat() const { return _records.maxSpeedTodayFloat(); }
    double maxSpeedEverSpeedFloat() const { return _records.maxSpeedEverSpeedFloat(); }
    // Record saves that wait for the frame showing them (window runs).
    bool savesWaiting() const { return _records.savesWaiting(); }
    bool fbLoggedIn() const { return _fbLoggedIn; }
    void setFbLoggedIn(bool v) { _fbLoggedIn = v; }
    const std::string& access_token() const { return _accessToken; }
    // Keeps the token in the protected credential storage (never in the log).
    void setAccessToken(const std::string& token);
    const std::string& facebookID() const { return _facebookID; }
    // Saves it under facebookIDPreference.
    void setFacebookID(const std::string& id);
    // Today's record to both leaderboards: km/h first, then mph.
    void submitTodaysRecord();

    // Called after the readouts of each event that raised a record (the shell's track log).
    std::function<void(const RecordRise&)> onRecordRise;
    // Called at each lap's end with its mark for the track log.
    std::function<void(const LapMark&)> onLap;
    // The lap timing of a run with a circuit; null without one.
    LapTiming* laps() const { return _laps.get(); }
    // The laps screen (the band's tap, F8, the script's `laps`); false without a circuit.
    bool showLapsScreen();
    // Called at each performance run's result with its mark for the track log.
    std::function<void(const RunMark&)> onRun;
    // The performance runs; null when the run does not time them.
    RunTiming* runs() const { return _runs.get(); }
    // The runs screen (F9, the script's `runs`, the laps screen's RUNS); false without run timing.
    bool showRunsScreen();

    // Event handlers (the shell's scripts and the tests drive them through the platform).
    void locationListener(const platform::LocationEvent& event);
    void updateSpeedLabels();
    void onUnitButtonRelease();
    void onResetButtonRelease();
    void onRecordsButtonRelease();
    void onDeleteRecordsAlertViewComplete(const platform::AlertEvent& event);
    void onShowNotLoggedInAlertViewComplete(const platform::AlertEvent& event);

private:
    void _loadFacebookIdentity();
    void _readStoredUnit();
    void _showDisclaimer();
    void _startFacebookLogin();
    // An alert whose listener reaches this object only while it lives.
    void _alert(const std::string& title, const std::string& message,
                std::vector<std::string> buttons,
                void (Main::*handler)(const platform::AlertEvent&));

    platform::Runtime& _rt;
    Settings _settings;
    Features _features;
    client::cloudClient _cloud;
    SpeedRecords _records;
    RecordDoubt _doubt;
    std::unique_ptr<MainScreen> _screen;
    std::unique_ptr<LapTiming> _laps;
    std::unique_ptr<RunTiming> _runs;
    std::string _languageCode = "en";
    bool _kmhSelected = true;
    bool _fbLoggedIn = false;
    std::string _accessToken = "-";
    std::string _facebookID = "-";
    bool _started = false;
    bool _listening = false;
    platform::Liveness _liveness;
};

} // namespace app
