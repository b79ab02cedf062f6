#include "platform/base/location/nmea_reader.h"

#include "platform/base/location/location.h"
#include "platform/base/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace detail {

std::vector<std::string_view> splitFields(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// "hhmmss" or "hhmmss.sss": milliseconds into the day.
std::optional<std::int64_t> nmeaTimeOfDay(std::string_view s) {
    if (s.size() < 6) return std::nullopt;
    auto h = digits(s.substr(0, 2));
    auto m = digits(s.substr(2, 2));
    auto sec = number(s.substr(4));
    if (!h || !m || !sec || *h > 23 || *m > 59 || *sec < 0 || *sec >= 61) return std::nullopt;
    return (*h * 3600 + *m * 60) * 1000LL + std::llround(*sec * 1000);
}

// "ddmmyy": days since the epoch (years 80-99 are 19xx).
std::optional<std::int64_t> nmeaDate(std::string_view s) {
    if (s.size() != 6) return std::nullopt;
    auto d = digits(s.substr(0, 2));
    auto m = digits(s.substr(2, 2));
    auto y = digits(s.substr(4, 2));
    if (!d || !m || !y || *d < 1 || *d > 31 || *m < 1 || *m > 12) return std::nullopt;
    return daysFromCivil(*y >= 80 ? 1900 + *y : 2000 + *y, static_cast<unsigned>(*m),
                         static_cast<unsigned>(*d));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr std::int64_t DAY_MS = 86400000;

// "hh:mm:ss" of a time in the day, with hundredths when it has them.
std::string clockText(std::int64_t ms) {
    ms = ((ms % DAY_MS) + DAY_MS) % DAY_MS;
    char buf[32];
    const auto s = ms / 1000;
    if (ms % 1000)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%02lld", (long long)(s / 3600),
                      (long long)(s / 60 % 60), (long long)(s % 60), (long long)(ms % 1000 / 10));
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)(s / 3600),
                      (long long)(s / 60 % 60), (long long)(s % 60));
    return buf;
}

bool printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Gathers one speed per fix time from NMEA sentences. The sentences of one fix (a cycle of
// GGA, VTG and RMC in any order) are gathered until the time moves on; the fix then takes the
// RMC's speed, else the VTG's, and none when its RMC says the data is void.
class NmeaReader {
public:
    explicit NmeaReader(TrackPoints& out) : _out(out) {}

    void line(std::string_view text, std::size_t number) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.remove_suffix(1);
        if (text.empty()) return;
        if (text.front() == '$' && text.size() >= 7 && nmeaChecksumOk(text)) {
            sentence(text, number);
            return;
        }
        // Receivers that also speak a binary protocol put its frames on the same line as the
        // sentences: each "$...*HH" in the line whose checksum holds is read.
        bool found = false;
        for (auto at = text.find('$'); at != std::string_view::npos;) {
            const auto star = text.find('*', at + 1);
            if (star == std::string_view::npos || star + 3 > text.size()) break;
            const std::string_view candidate = text.substr(at, star + 3 - at);
            if (candidate.size() >= 7 && printable(candidate) && nmeaChecksumOk(candidate)) {
                sentence(candidate, number);
                found = true;
                at = text.find('$', star + 3);
            } else {
                at = text.find('$', at + 1);
            }
        }
        if (!found) skip(number, "not a valid NMEA sentence");
    }

    void skip(std::size_t number, const char* why) {
        _notes.note("Replay: line " + std::to_string(number) + " skipped: " + why);
    }

    void finish() {
        flush();
        _notes.finish();
    }

private:
    struct Fix {
        std::int64_t timeMs = 0;
        std::optional<double> rmcSpeed, vtgSpeed;
        std::optional<double> latitude, longitude;
        std::optional<double> altitude; // the GGA's, in metres
        bool invalid = false;
    };

    void sentence(std::string_view text, std::size_t number) {
        const auto star = text.find('*');
        auto fields =
            splitFields(text.substr(1, star == std::string_view::npos ? star : star - 1), ',');
        const std::string_view kind =
            fields[0].size() >= 3 ? fields[0].substr(fields[0].size() - 3) : "";
        if (kind == "RMC") {
            rmc(fields, number);
        } else if (kind == "GGA") {
            gga(fields, number);
        } else if (kind == "VTG") {
            vtg(fields, number);
        }
    }

    bool setTime(std::string_view timeField, std::optional<std::int64_t> date, std::size_t number) {
        auto tod = nmeaTimeOfDay(timeField);
        if (!tod) return false;
        // Only differences count: the first date a track gives is taken as the day it is on,
        // and later dates move the day by their difference.
        if (date) {
            if (!_dateShift) _dateShift = _day - *date;
            _day = *date + *_dateShift;
        }
        std::int64_t raw = _day * DAY_MS + *tod;
        // A sentence without a date that runs past midnight continues on the next day.
        if (!date && _rawTime && raw + DAY_MS / 2 < *_rawTime) {
            ++_day;
            raw += DAY_MS;
        }
        if (_rawTime && raw < *_rawTime) {
            // Logs appended to one another: the later one plays on after the fix before.
            const std::int64_t interval = usualInterval();
            _notes.note("Replay: line " + std::to_string(number) + ": the time goes back from " +
                        clockText(*_rawTime) + " to " + clockText(raw) +
                        "; a new segment plays on " + std::to_string(interval) +
                        " ms after the fix before");
            _segmentShift = *_time + interval - raw;
        }
        _rawTime = raw;
        _time = raw + _segmentShift;
        if (!_fix || _fix->timeMs != *_time) {
            flush();
            _fix = Fix{*_time, {}, {}, {}, {}, {}, false};
        }
        return true;
    }

    void rmc(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 10) return skip(number, "RMC sentence too short");
        // Before its first fix a receiver sends RMC sentences with no time and no data.
        if (f[1].empty() && f[2] != "A") return;
        auto date = f[9].empty() ? std::nullopt : nmeaDate(f[9]);
        if (!f[9].empty() && !date) return skip(number, "RMC date does not parse");
        if (!setTime(f[1], date, number)) return skip(number, "RMC time does not parse");
        // The status, and from NMEA 2.3 on the mode: no fix, nothing wrong with the line.
        if (f[2] != "A" || (f.size() > 12 && f[12] == "N")) {
            _fix->invalid = true;
            return;
        }
        place(f[3], f[4], f[5], f[6]);
        if (f[7].empty()) return;
        auto knots = detail::number(f[7]);
        if (!knots || *knots < 0) return skip(number, "RMC speed does not parse");
        const double speed = *knots * METRES_PER_SECOND_PER_KNOT;
        if (!plausibleSpeed(speed)) return skip(number, "speed above 1,000 knots");
        if (!_fix->rmcSpeed) _fix->rmcSpeed = speed;
    }

    void gga(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 7) return skip(number, "GGA sentence too short");
        if (f[1].empty()) return; // no time yet: the receiver has no fix
        if (!setTime(f[1], std::nullopt, number)) return skip(number, "GGA time does not parse");
        if (f[6] == "0") return;
        place(f[2], f[3], f[4], f[5]);
        // The height above mean sea level, in metres (the unit field says so).
        if (f.size() >= 11 && f[10] == "M" && !_fix->altitude)
            _fix->altitude = detail::number(f[9]);
    }

    void vtg(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 8) return skip(number, "VTG sentence too short");
        if (f.size() > 9 && f[9] == "N") return; // mode: data not valid
        if (!_fix) return skip(number, "VTG sentence before any time");
        std::optional<double> speed;
        if (!f[5].empty()) {
            auto knots = detail::number(f[5]);
            if (!knots || *knots < 0) return skip(number, "VTG speed does not parse");
            speed = *knots * METRES_PER_SECOND_PER_KNOT;
        } else if (!f[7].empty()) {
            auto kmh = detail::number(f[7]);
            if (!kmh || *kmh < 0) return skip(number, "VTG speed does not parse");
            speed = *kmh / 3.6;
        }
        if (!speed) return;
        if (!plausibleSpeed(*speed)) return skip(number, "speed above 1,000 knots");
        if (!_fix->vtgSpeed) _fix->vtgSpeed = speed;
    }

    // The fix's place from "ddmm.mmmm,N,dddmm.mmmm,E", when both parse.
    void place(std::string_view lat, std::string_view ns, std::string_view lon,
               std::string_view ew) {
        if (_fix->latitude) return;
        auto degrees = [](std::string_view text, std::string_view hemisphere, double limit,
                          const char* negative) -> std::optional<double> {
            const auto v = detail::number(text);
            if (!v || *v < 0 ||
                (hemisphere != "N" && hemisphere != "S" && hemisphere != "E" && hemisphere != "W"))
                return std::nullopt;
            const double whole = std::floor(*v / 100);
            const double d = whole + (*v - whole * 100) / 60;
            if (d > limit) return std::nullopt;
            return hemisphere == negative ? -d : d;
        };
        const auto la = degrees(lat, ns, 90, "S");
        const auto lo = degrees(lon, ew, 180, "W");
        if (!la || !lo) return;
        _fix->latitude = la;
        _fix->longitude = lo;
    }

    void flush() {
        if (!_fix || _fix->invalid) return;
        const auto speed = _fix->rmcSpeed ? _fix->rmcSpeed : _fix->vtgSpeed;
        if (!speed) return;
        if (_lastTime) ++_intervals[_fix->timeMs - *_lastTime];
        _lastTime = _fix->timeMs;
        // A fix is final once the time moves on: it goes out at once, and nothing waits here.
        _out.push({_fix->timeMs, *speed, _fix->latitude, _fix->longitude, _fix->altitude, {}});
    }

    // The receiver's rate: the commonest time between fixes so far, else a second.
    std::int64_t usualInterval() const {
        std::int64_t best = 1000;
        std::size_t count = 0;
        for (const auto& [ms, n] : _intervals)
            if (n > count) {
                best = ms;
                count = n;
            }
        return best;
    }

    TrackPoints& _out;
    std::optional<std::int64_t> _lastTime; // of the last point given
    LineNotes _notes;
    std::int64_t _day = 0;
    std::optional<std::int64_t> _dateShift;
    std::optional<std::int64_t> _rawTime; // the track's own time of the last sentence
    std::optional<std::int64_t> _time;    // the same, segments laid end to end
    std::int64_t _segmentShift = 0;
    std::optional<Fix> _fix;
    std::map<std::int64_t, std::size_t> _intervals;
};

// Cuts text that arrives in pieces into lines for the reader. A line longer than
// NMEA_LINE_LIMIT is dropped as it streams past: a file of one endless line costs nothing.
class NmeaLines : public TrackStream::Reader {
public:
    explicit NmeaLines(TrackPoints& out) : _reader(out) {}

    void feed(std::string_view text) override {
        while (!text.empty()) {
            const auto nl = text.find('\n');
            const std::string_view piece = text.substr(0, nl);
            if (nl != std::string_view::npos && _pending.empty() && !_tooLong &&
                piece.size() <= HELD_LIMIT) {
                end(piece); // whole within this piece of text: no copy
            } else {
                if (!_tooLong && _pending.size() + piece.size() > HELD_LIMIT) {
                    _tooLong = true;
                    _pending = std::string();
                }
                if (!_tooLong) _pending.append(piece);
                if (nl == std::string_view::npos) return;
                end(_pending);
            }
            text.remove_prefix(nl + 1);
        }
    }
    // The last line, when the text does not end with a line feed.
    void finish() override {
        if (_tooLong || !_pending.empty()) end(_pending);
        _reader.finish();
    }

private:
    void end(std::string_view line) {
        ++_number;
        // The limit is on the sentence; its carriage return may come on top.
        if (line.size() > NMEA_LINE_LIMIT &&
            !(line.size() == NMEA_LINE_LIMIT + 1 && line.back() == '\r'))
            _tooLong = true;
        if (_tooLong)
            _reader.skip(_number,
                         ("longer than " + std::to_string(NMEA_LINE_LIMIT) + " bytes").c_str());
        else
            _reader.line(line, _number);
        _pending.clear();
        _tooLong = false;
    }

    static constexpr std::size_t HELD_LIMIT = NMEA_LINE_LIMIT + 1; // with a carriage return
    NmeaReader _reader;
    std::string _pending;
    bool _tooLong = false;
    std::size_t _number = 0;
};

} // namespace detail

bool nmeaChecksumOk(std::string_view sentence) {
    const auto star = sentence.find('*');
    if (star == std::string_view::npos) return true;
    if (star == 0 || sentence.size() != star + 3) return false;
    const int hi = detail::hexValue(sentence[star + 1]);
    const int lo = detail::hexValue(sentence[star + 2]);
    if (hi < 0 || lo < 0) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    return sum == static_cast<unsigned>(hi * 16 + lo);
}

Track parseNmea(std::string_view text) {
    return NmeaStream().parse(text);
}

namespace detail {

std::unique_ptr<TrackStream::Reader> makeNmeaLines(TrackPoints& out) {
    return std::make_unique<NmeaLines>(out);
}

} // namespace detail

NmeaStream::NmeaStream() : TrackStream(detail::makeNmeaLines, nullptr) {}

NmeaStream::NmeaStream(TrackPoints& points) : TrackStream(detail::makeNmeaLines, &points) {}

} // namespace platform
