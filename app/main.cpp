/*
 * Brings the app up in a fixed order and afterwards turns each location event, button press and
 * alert answer into changes of the records, the readouts and the stored preferences. start() loads
 * the records before it builds the screen that shows them, and connects the location source last,
 * so that events find everything in place. Speeds stay in metres per second in the records and are
 * converted when they are shown or submitted. Callbacks handed to longer-lived objects carry a
 * liveness watch and test it before they touch this object.
 */
#include "app/main.h"

#include "app/translations.h"
#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/storage/credentials.h"
#include "platform/base/storage/preferences.h"

namespace app {
namespace detail {

platform::HttpClient& httpOf(platform::Runtime& rt) {
    // The client needs a transport; a runtime without one gets a client whose requests fail.
    struct NoNetwork final : platform::HttpClient {
        void request(platform::HttpRequest, platform::HttpCompletion done) override {
            // The completion runs inside request() itself, so a caller must be ready for its
            // answer before the call returns.
            done({true, "no network", 0});
        }
        void download(std::string, std::string, std::string,
                      platform::DownloadCompletion done) override {
            done(common::fail("no network"));
        }
    };
    // Static, because the cloud client is built on the returned reference; the object holds no
    // state, so runtimes can share it.
    static NoNetwork none;
    return rt.http ? *rt.http : none;
}

// Gives up to 14 significant digits without trailing zeros: 12.50 becomes "12.5" and 0 becomes
// "0".
std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

} // namespace detail

// _cloud reads HC_URL from the member _settings, not from the moved-from parameter, so _settings
// must stay declared before _cloud. rt.preferences is dereferenced here and must not be null. The
// records' callback ignores its argument, as submitTodaysRecord() reads today's value back from
// _records.
Main::Main(platform::Runtime& rt, Settings settings, Features features)
    : _rt(rt), _settings(std::move(settings)), _features(std::move(features)),
      _cloud(detail::httpOf(rt), _settings.HC_URL, &rt.loop),
      _records(*rt.preferences, [this](double) { submitTodaysRecord(); }) {}

Main::~Main() {
    // The location source belongs to the runtime and can outlive this object, so its listener is
    // replaced by an empty one, but only if start() had set it.
    if (_listening && _rt.location) _rt.location->setListener({});
    // The features reach `cloud` and the screen: they go before either.
    _features.records.reset();
    _features.provider.reset();
    // LapTiming was given a reference to *_screen, so it goes while the screen still exists.
    _laps.reset();
    _runs.reset();
}

void Main::start() {
    // The flag is set before any work, so a call made from within the start-up returns at once
    // too.
    if (_started) return;
    _started = true;
    // 1. The display configuration (320 x 568, "zoom", image variants) is the stage's, made
    //    by the shell before the app runs.
    // 2.
    _kmhSelected = true;
    // 3.
    _languageCode = translations::chooseLanguageCode(std::nullopt, platform::device().uiLanguage);
    // 4. and 5.
    _records.load();
    if (_rt.loop.mode() == platform::EventLoop::ClockMode::Real) {
        // A rising record's saves (each synced to disk) wait until the frame that shows the
        // new readouts is on screen. Headless runs show nothing and their scripts read the
        // store right after an event, so there the saves stay at once.
        _records.setSaveScheduler([this, alive = _liveness.watch()](std::function<void()> write) {
            _rt.loop.runAfterFrame([alive, write = std::move(write)] {
                // This object may be destroyed between the scheduling and the frame; the write is
                // then not run from here.
                if (alive) write();
            });
        });
    }
    platform::log("maxSpeedTodayFloat = " + detail::numberText(_records.maxSpeedTodayFloat()));
    platform::log("maxSpeedEverSpeedFloat = " +
                  detail::numberText(_records.maxSpeedEverSpeedFloat()));
    // 6.
    const std::string& model = platform::device().model;
    // The model must match one of these names exactly.
    if ((model == "iPad" || model == "iPhone" || model == "iPod") && _features.records)
        _features.records->startAdvertising(*this);
    // 7. The keys are in _settings; `cloud` receives them when a login starts.
    // 8.
    if (_features.provider)
        _features.provider->init(
            *this, "halvane",
            {_settings.HC_Access_Key, _settings.HC_Secret_Key, _settings.fbAppId});
    // 9.
    _loadFacebookIdentity();
    // 10.
    if (_features.records) _features.records->registerScoresListener(*this);
    // 11.
    platform::device().statusBarStyle = "dark";
    platform::device().idleTimerEnabled = false;
    // 12.
    _screen = std::make_unique<MainScreen>(*_rt.stage, _languageCode);
    // Each callback below copies this watch, which turns false once this object is gone.
    auto alive = _liveness.watch();
    _screen->onReset = [this, alive] {
        if (alive) onResetButtonRelease();
    };
    _screen->onRecords = [this, alive] {
        if (alive) onRecordsButtonRelease();
    };
    _screen->onUnit = [this, alive] {
        if (alive) onUnitButtonRelease();
    };
    // Needs _screen for the switch image and the loaded records for the first readouts, so it
    // cannot move above either.
    _readStoredUnit();
    // 13.
    if (_features.records) _features.records->createRecordsScreen(*this);
    // 14. The sample window is empty since construction.
    // 15.
    _showDisclaimer();
    // 16.
    if (platform::device().environment == "simulator") {
        _screen->showSimulatorNote();
        if (_features.records) _features.records->simulatorLogin(*this);
    }
    // 17.
    if (_features.records) _features.records->fillRecordsScreen(*this);
    // Lap timing lies beside the Parts' start-up: its band and screen come after theirs.
    if (_features.laps.enabled() && _rt.stage) {
        // _features.laps is moved from here, so enabled() has to be asked before and the member
        // not used afterwards.
        _laps = std::make_unique<LapTiming>(*_rt.stage, *_screen, std::move(_features.laps));
        // The public onLap is looked up at each lap rather than copied, so the shell may set it
        // after start().
        _laps->onLap = [this, alive](const LapMark& mark) {
            if (alive && onLap) onLap(mark);
        };
    }
    if (_features.runs.enabled && _rt.stage) {
        _runs = std::make_unique<RunTiming>(*_rt.stage, std::move(_features.runs));
        _runs->onRun = [this, alive](const RunMark& mark) {
            if (alive && onRun) onRun(mark);
        };
        // Connected only when both timings exist, which is why _laps is made before _runs.
        if (_laps)
            _laps->onRuns = [this, alive] {
                if (alive) (void)showRunsScreen();
            };
    }
    // 18. Last: no sample is taken before both screens exist.
    if (_rt.location) {
        _rt.location->setListener([this, alive](const platform::LocationEvent& e) {
            if (alive) locationListener(e);
        });
        _listening = true;
    }
}

// A token in the credential storage wins over one in the preferences; with neither, _accessToken
// keeps its initial "-", the mark for "none".
void Main::_loadFacebookIdentity() {
    platform::PreferenceStore& prefs = *_rt.preferences;
    const auto stored = _rt.credentials ? _rt.credentials->get(fbAccess_tokenPreference)
                                        : std::optional<std::string>{};
    const auto old = prefs.read(fbAccess_tokenPreference);
    const std::string oldToken = old ? platform::textOr(*old, "-") : "-";
    if (stored) {
        _accessToken = *stored;
    } else if (oldToken != "-" && !oldToken.empty()) {
        // Taken over from where earlier releases kept it. The preference is cleared only once
        // the protected storage holds the token, so a failed move loses nothing.
        _accessToken = oldToken;
        if (!_rt.credentials || !_rt.credentials->put(fbAccess_tokenPreference, oldToken)) {
            platform::log(
                "the Facebook token stays where it was: the credential storage refused it");
        }
    }
    // The storage is read again instead of relying on put()'s result. If the old preference holds
    // "abc" and the move fails, secured is false and "abc" stays; once the storage holds a token,
    // the preference becomes "-". A preference that did not exist is created as "-".
    const bool secured = _rt.credentials && _rt.credentials->get(fbAccess_tokenPreference);
    if (!old || (secured && oldToken != "-")) (void)prefs.save({{fbAccess_tokenPreference, "-"}});

    if (!prefs.read(facebookIDPreference)) (void)prefs.save({{facebookIDPreference, "-"}});
    const auto id = prefs.read(facebookIDPreference);
    _facebookID = id ? platform::textOr(*id, "-") : "-";
    platform::log("facebookID = " + _facebookID);
    if (_facebookID == "-") {
        platform::log("facebookIDPreference not set yet");
    } else {
        _startFacebookLogin();
    }
}

// With a stored id this runs during start() before _screen is made, so a feature's
// startFacebookLogin must not reach for mainScreen() at once.
void Main::_startFacebookLogin() {
    platform::log("facebook.login called");
    if (_features.records) _features.records->startFacebookLogin(*this);
}

void Main::setAccessToken(const std::string& token) {
    // Set first, so the token serves this session even when the storage refuses it.
    _accessToken = token;
    if (!_rt.credentials || !_rt.credentials->put(fbAccess_tokenPreference, token))
        platform::log("the Facebook token could not be kept in the credential storage");
}

void Main::setFacebookID(const std::string& id) {
    _facebookID = id;
    (void)_rt.preferences->save({{facebookIDPreference, id}});
}

// Sends one speed twice, unrounded: 10 m/s goes out as 36 km/h and as about 22.37 mph, whichever
// unit is selected.
void Main::submitTodaysRecord() {
    const double today = _records.maxSpeedTodayFloat();
    _cloud.leaderboards.submitHighScore(_settings.kmhLeaderboardId, KMH_PER_MS * today);
    _cloud.leaderboards.submitHighScore(_settings.mphLeaderboardId, MPH_PER_MS * today);
}

void Main::_readStoredUnit() {
    platform::PreferenceStore& prefs = *_rt.preferences;
    if (!prefs.read(defaultSegmentUserPreference))
        (void)prefs.save({{defaultSegmentUserPreference, 1.0}});
    const auto unit = prefs.read(defaultSegmentUserPreference);
    // 1 means km/h and any other number mph, matching the 1.0 and 2.0 that onUnitButtonRelease()
    // saves. A value that is not a number counts as 0 and so gives mph.
    _kmhSelected = unit && platform::numberOr(*unit, 0) == 1;
    _screen->showUnit(_kmhSelected);
    platform::log(_kmhSelected ? "saved unit was: km/h" : "saved unit was: mph");
    updateSpeedLabels();
}

void Main::updateSpeedLabels() {
    // This method is public and may be called before start() has made the screen.
    if (!_screen) return;
    const double factor = _kmhSelected ? KMH_PER_MS : MPH_PER_MS;
    _screen->setReadouts({formatSpeed(factor * _records.currentSpeed()),
                          formatSpeed(factor * _records.maxSpeedTodayFloat()),
                          formatSpeed(factor * _records.maxSpeedEverSpeedFloat())},
                         _kmhSelected ? "km/h" : "mph");
}

void Main::locationListener(const platform::LocationEvent& event) {
    if (event.isError) {
        if (_rt.ui) _rt.ui->showAlert("GPS Location Error", event.errorMessage, {"OK"}, {});
        platform::log("Location error: " + event.errorMessage);
        // An error carries no speed, so it reaches neither the records, the doubt window nor the
        // lap and run timing.
        return;
    }
    // Taken before onSpeed(), as a rise is found by comparing the values on both sides of it.
    const double today = _records.maxSpeedTodayFloat(), ever = _records.maxSpeedEverSpeedFloat();
    _records.onSpeed(event.speed, localDate(_rt.loop.wallTime()));
    // Fed before doubt() is asked below, so that the window already includes the fix that caused
    // the rise. The loop's time stands in only when the fix has no finite time.
    _doubt.feed(event, _rt.loop.now());
    updateSpeedLabels();
    const bool todayRose = _records.maxSpeedTodayFloat() > today;
    const bool everRose = _records.maxSpeedEverSpeedFloat() > ever;
    if (onRecordRise && (todayRose || everRose)) {
        const double factor = _kmhSelected ? KMH_PER_MS : MPH_PER_MS;
        // Today's record is named whenever it rose. If today goes from 10 to 12 m/s while the
        // all-time record is 20, the text gives 12 m/s, as 43.20 km/h.
        const double top =
            todayRose ? _records.maxSpeedTodayFloat() : _records.maxSpeedEverSpeedFloat();
        onRecordRise({"Top speed " + formatSpeed(factor * top) + (_kmhSelected ? " km/h" : " mph"),
                      todayRose, everRose, _doubt.doubt().value_or("")});
    }
    if (_laps) _laps->onLocation(event, _rt.loop.wallTimeMs());
    if (_runs) _runs->onLocation(event, _rt.loop.wallTimeMs());
}

bool Main::showRunsScreen() {
    if (!_runs) return false;
    _runs->showRunsScreen();
    return true;
}

bool Main::showLapsScreen() {
    // False also when the lap timing exists but itself declines to show the screen.
    return _laps && _laps->showLapsScreen();
}

void Main::onUnitButtonRelease() {
    _kmhSelected = !_kmhSelected;
    _screen->showUnit(_kmhSelected);
    (void)_rt.preferences->save({{defaultSegmentUserPreference, _kmhSelected ? 1.0 : 2.0}});
    platform::log(_kmhSelected ? "Selected unit is: km/h" : "Selected unit is: mph");
    updateSpeedLabels();
}

void Main::_alert(const std::string& title, const std::string& message,
                  std::vector<std::string> buttons,
                  void (Main::*handler)(const platform::AlertEvent&)) {
    // Without a native UI the handler is not called either, so a question such as the reset counts
    // as unanswered.
    if (!_rt.ui) return;
    auto alive = _liveness.watch();
    _rt.ui->showAlert(title, message, std::move(buttons),
                      [this, alive, handler](const platform::AlertEvent& e) {
                          if (alive && handler) (this->*handler)(e);
                      });
}

void Main::onResetButtonRelease() {
    auto t = [this](const char* key) { return std::string(translations::get(key, _languageCode)); };
    // The order of the buttons fixes the 1-based index that the handler tests: daily is 1,
    // all-time 2, Cancel 3.
    _alert(t("Resetrecords_header"), t("Resetrecords_body"),
           {t("ResetDaily"), t("ResetAlltime"), t("Cancel")},
           &Main::onDeleteRecordsAlertViewComplete);
}

void Main::onDeleteRecordsAlertViewComplete(const platform::AlertEvent& event) {
    // Closing the alert in another way, or Cancel with index 3, leaves the records alone.
    if (event.action != "clicked") return;
    if (event.index == 1) {
        _records.resetDaily();
        // Redrawn here because the next location event may be long in coming.
        updateSpeedLabels();
    } else if (event.index == 2) {
        _records.resetAllTime();
        updateSpeedLabels();
    }
}

void Main::onRecordsButtonRelease() {
    if (!_fbLoggedIn) {
        _alert("Facebook Login",
               "You need to login with your Facebook account in order to submit scores and see "
               "the World records",
               {"Login", "Cancel"}, &Main::onShowNotLoggedInAlertViewComplete);
        // Neither the request nor the screen is reached without a login.
        return;
    }
    if (_features.records) {
        _features.records->getSpeedRecordsForCurrentUnit(*this);
        _features.records->showRecordsScreen(*this);
    }
}

void Main::onShowNotLoggedInAlertViewComplete(const platform::AlertEvent& event) {
    // Index 1 is Login. This only starts the login; the records screen needs another press of its
    // button once fbLoggedIn is set.
    if (event.action == "clicked" && event.index == 1) _startFacebookLogin();
}

void Main::_showDisclaimer() {
    auto t = [this](const char* key) { return std::string(translations::get(key, _languageCode)); };
    // Accepting it changes nothing.
    _alert(t("warning"), t("disclaimer"), {t("accept")}, nullptr);
}

} // namespace app
