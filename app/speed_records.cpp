#include "app/speed_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

std::string formatSpeed(double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
    if (n < 0) return {};
    if (std::size_t(n) < sizeof buffer) return std::string(buffer, std::size_t(n));
    // Only values far beyond any speed get here; they are printed whole all the same.
    std::string big(std::size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.2f", value);
    big.resize(std::size_t(n));
    return big;
}

std::string localDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

SpeedRecords::SpeedRecords(platform::PreferenceStore& preferences, Submit submit)
    : _preferences(preferences), _submit(std::move(submit)) {}

SpeedRecords::~SpeedRecords() {
    writeWaitingSaves();
}

double SpeedRecords::_loadRecord(const char* key) {
    if (!_preferences.read(key)) (void)_preferences.save({{key, 0.0}});
    const auto stored = _preferences.read(key);
    const double value = stored ? platform::numberOr(*stored, 0) : 0;
    // A record is a speed: anything else a damaged store holds reads as none.
    return std::isfinite(value) && value > 0 ? value : 0;
}

void SpeedRecords::load() {
    _maxSpeedTodayFloat = _loadRecord(maxSpeedTodayPreference);
    _maxSpeedEverSpeedFloat = _loadRecord(maxSpeedEverPreference);
    const auto date = _preferences.read(dateOfTodayRecordPreference);
    _dateOfTodayRecord = date ? std::optional(platform::textOr(*date, {})) : std::nullopt;
    // A store left with today above all-time (a kill between the writes of an older release)
    // is mended now, before a new day can reset today and lose that rise.
    if (_maxSpeedTodayFloat > _maxSpeedEverSpeedFloat) {
        _maxSpeedEverSpeedFloat = _maxSpeedTodayFloat;
        (void)_preferences.save({{maxSpeedEverPreference, _maxSpeedEverSpeedFloat}});
    }
}

void SpeedRecords::onSpeed(double speed, const std::string& today) {
    _currentSpeed = _smoother.average(timing::speedSample(speed));

    // Today's record is an all-time candidate as it stood before a new day resets it.
    const double best = std::max(_currentSpeed, _maxSpeedTodayFloat);
    // The run's own date: a store that cannot save must not make every sample a new day.
    platform::PreferenceEntries changes;
    if (_currentSpeed > _maxSpeedTodayFloat || _dateOfTodayRecord != today) {
        _maxSpeedTodayFloat = _currentSpeed;
        _dateOfTodayRecord = today;
        if (_submit) _submit(_maxSpeedTodayFloat);
        changes.emplace_back(maxSpeedTodayPreference, _maxSpeedTodayFloat);
        changes.emplace_back(dateOfTodayRecordPreference, today);
    }
    if (best > _maxSpeedEverSpeedFloat) {
        _maxSpeedEverSpeedFloat = best;
        changes.emplace_back(maxSpeedEverPreference, _maxSpeedEverSpeedFloat);
    }
    _save(changes);
}

void SpeedRecords::resetDaily() {
    _maxSpeedTodayFloat = 0;
    _save({{maxSpeedTodayPreference, 0.0}});
}

void SpeedRecords::resetAllTime() {
    _maxSpeedTodayFloat = 0;
    _maxSpeedEverSpeedFloat = 0;
    _save({{maxSpeedTodayPreference, 0.0}, {maxSpeedEverPreference, 0.0}});
}

void SpeedRecords::_save(const platform::PreferenceEntries& changes) {
    if (changes.empty()) return;
    _waiting.push_back(changes);
    if (!_schedule) {
        writeWaitingSaves();
        return;
    }
    if (_scheduled) return;
    _scheduled = true;
    _schedule([this] { writeWaitingSaves(); });
}

void SpeedRecords::writeWaitingSaves() {
    _scheduled = false;
    // The keys of one change go in one write, so a kill cannot keep only some of them; a
    // change is written only after the one before it. A failed write is logged by the store;
    // the run goes on with the values in memory.
    while (!_waiting.empty()) {
        const platform::PreferenceEntries changes = std::move(_waiting.front());
        _waiting.pop_front();
        (void)_preferences.save(changes);
    }
}

} // namespace app
