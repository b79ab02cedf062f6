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

double SpeedSmoother::average(double sample) {
    if (_count < WINDOW) {
        _ring[_count++] = sample;
        return 0;
    }
    _ring[_oldest] = sample;
    _oldest = (_oldest + 1) % WINDOW;
    std::array<double, WINDOW> sorted = _ring;
    std::sort(sorted.begin(), sorted.end());
    return (sorted[3] + sorted[4] + sorted[5] + sorted[6]) / 4.0;
}

std::vector<double> SpeedSmoother::speedSamples() const {
    std::vector<double> out;
    out.reserve(_count);
    for (std::size_t i = 0; i < _count; ++i)
        out.push_back(_ring[(_oldest + i) % _count]);
    return out;
}

SpeedRecords::SpeedRecords(platform::PreferenceStore& preferences, Submit submit)
    : _preferences(preferences), _submit(std::move(submit)) {}

double SpeedRecords::_loadRecord(const char* key) {
    if (!_preferences.read(key)) _save(key, 0.0);
    const auto stored = _preferences.read(key);
    const double value = stored ? platform::numberOr(*stored, 0) : 0;
    // A record is a speed: anything else a damaged store holds reads as none.
    return std::isfinite(value) && value > 0 ? value : 0;
}

void SpeedRecords::load() {
    _maxSpeedTodayFloat = _loadRecord(maxSpeedTodayPreference);
    _maxSpeedEverSpeedFloat = _loadRecord(maxSpeedEverPreference);
}

void SpeedRecords::_save(const char* key, platform::PreferenceValue value) {
    // A failed write is logged by the store; the run goes on with the value in memory.
    (void)_preferences.save({{key, std::move(value)}});
}

void SpeedRecords::onSpeed(double speed, const std::string& today) {
    // NaN fails the comparison too, so it enters the window as 0.
    const double sample = speed > 0 && std::isfinite(speed) ? speed : 0;
    _currentSpeed = _smoother.average(sample);

    const auto storedDate = _preferences.read(dateOfTodayRecordPreference);
    const bool sameDay = storedDate && platform::textOr(*storedDate, {}) == today;
    if (_currentSpeed > _maxSpeedTodayFloat || !sameDay) {
        _maxSpeedTodayFloat = _currentSpeed;
        if (_submit) _submit(_maxSpeedTodayFloat);
        _save(maxSpeedTodayPreference, _maxSpeedTodayFloat);
        _save(dateOfTodayRecordPreference, today);
    }
    // Today's record is one of the all-time candidates, so a store that held a larger
    // today's record than all-time one cannot leave them inverted.
    const double best = std::max(_currentSpeed, _maxSpeedTodayFloat);
    if (best > _maxSpeedEverSpeedFloat) {
        _maxSpeedEverSpeedFloat = best;
        _save(maxSpeedEverPreference, _maxSpeedEverSpeedFloat);
    }
}

void SpeedRecords::resetDaily() {
    _maxSpeedTodayFloat = 0;
    _save(maxSpeedTodayPreference, 0.0);
}

void SpeedRecords::resetAllTime() {
    _maxSpeedTodayFloat = 0;
    _maxSpeedEverSpeedFloat = 0;
    _save(maxSpeedTodayPreference, 0.0);
    _save(maxSpeedEverPreference, 0.0);
}

} // namespace app
