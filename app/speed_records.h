// The speed rules of the speedometer: the ten-sample trimmed-mean smoothing (`average`) and
// today's and the all-time record, kept in the preference store and submitted through a
// callback whenever today's record is set. Pure logic: no display, no network, no clock.
//
//   app::SpeedRecords records(prefs, [&](double todayMs) { submitToBothBoards(todayMs); });
//   records.load();                                 // absent keys get their defaults
//   records.onSpeed(event.speed, "2026-12-23");     // one location sample
//   records.setSaveScheduler([&](auto save) { loop.runAfterFrame(save); }); // saves wait
#pragma once

#include "platform/base/storage/preferences.h"
#include "timing/speed_smoother.h"

#include <cstddef>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr double KMH_PER_MS = 3.6;
inline constexpr double MPH_PER_MS = 2.25;

inline constexpr const char* maxSpeedTodayPreference = "maxSpeedTodayPreference";
inline constexpr const char* maxSpeedEverPreference = "maxSpeedEverPreference";
inline constexpr const char* dateOfTodayRecordPreference = "dateOfTodayRecordPreference";
inline constexpr const char* defaultSegmentUserPreference = "defaultSegmentUserPreference";
inline constexpr const char* facebookIDPreference = "facebookIDPreference";
inline constexpr const char* fbAccess_tokenPreference = "fbAccess_tokenPreference";

// "%.2f" of a value.
std::string formatSpeed(double value);
// The local date of t as "%Y-%m-%d".
std::string localDate(std::time_t t);

// The smoothing of the current speed (the outing tool runs the same).
using timing::SpeedSmoother;

class SpeedRecords {
public:
    // Called with today's record in m/s whenever it is set (a rise or a new day).
    using Submit = std::function<void(double maxSpeedTodayFloat)>;

    SpeedRecords(platform::PreferenceStore& preferences, Submit submit);
    // Writes what is still waiting.
    ~SpeedRecords();
    SpeedRecords(const SpeedRecords&) = delete;
    SpeedRecords& operator=(const SpeedRecords&) = delete;

    // Where the record changes' saves wait (the window: until the frame that shows them is
    // on screen). Without one they are written at once. Each change is one write, written in
    // the order of the changes; the scheduled call writes every change waiting by then.
    using SaveScheduler = std::function<void(std::function<void()> writeWaiting)>;
    void setSaveScheduler(SaveScheduler scheduler) { _schedule = std::move(scheduler); }
    // Writes the changes that wait for their save, oldest first.
    void writeWaitingSaves();
    bool savesWaiting() const { return !_waiting.empty(); }

    // Writes the two records' keys with 0 when absent, then reads them and the record's date.
    void load();
    // One location sample (m/s) on the local date today: smoothing, then both record rules.
    // The records and their date hold in memory whatever the store does.
    void onSpeed(double speed, const std::string& today);
    // The reset alert's first and second buttons.
    void resetDaily();
    void resetAllTime();

    double currentSpeed() const { return _currentSpeed; }
    double maxSpeedTodayFloat() const { return _maxSpeedTodayFloat; }
    double maxSpeedEverSpeedFloat() const { return _maxSpeedEverSpeedFloat; }
    const SpeedSmoother& smoother() const { return _smoother; }

private:
    double _loadRecord(const char* key);
    void _save(const platform::PreferenceEntries& changes);

    platform::PreferenceStore& _preferences;
    Submit _submit;
    SaveScheduler _schedule;
    std::deque<platform::PreferenceEntries> _waiting;
    bool _scheduled = false;
    SpeedSmoother _smoother;
    double _currentSpeed = 0;
    double _maxSpeedTodayFloat = 0;
    double _maxSpeedEverSpeedFloat = 0;
    // The day of today's record as this run knows it: read once, then set with the record.
    std::optional<std::string> _dateOfTodayRecord;
};

} // namespace app
