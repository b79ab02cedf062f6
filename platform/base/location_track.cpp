/*
 * Turns a recorded NMEA or GPX track into a list of timed speeds and plays it back through the
 * event loop at its recorded pace. loadTrack reads a file in pieces, picks a reader by the first
 * character that is not blank and streams the text to it; parseNmea and parseGpx run the same
 * readers over text already in memory. NmeaLines cuts lines for NmeaReader, and GpxStream drives
 * expat, whose callbacks fill GpxReader. Both readers drop what they cannot use and append points
 * in strictly rising time, which ReplayLocationSource relies on when it turns the gaps between
 * points into timer delays.
 */
#include "platform/base/location_track.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace platform {

namespace detail {

// Empty fields are kept, so positions stay fixed: "a,,b" gives "a", "" and "b", and an empty
// string gives one empty field. The views point into s and must not outlive its text.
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

// The whole trimmed text must be a finite number: "12x", "" and "inf" all give nullopt. Failure is
// thus distinct from a real 0.
std::optional<double> number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    // from_chars takes a minus sign but not a plus, so the plus has to go first.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> digits(std::string_view s) {
    // Nine digits at most, because 999999999 still fits an int while ten digits could overflow v.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of a year.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down; yoe
    // then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080
    // is 719468, so the result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "hhmmss" or "hhmmss.sss": milliseconds into the day.
std::optional<std::int64_t> nmeaTimeOfDay(std::string_view s) {
    if (s.size() < 6) return std::nullopt;
    auto h = digits(s.substr(0, 2));
    auto m = digits(s.substr(2, 2));
    auto sec = number(s.substr(4));
    // Seconds may run up to just under 61 to let a leap second through. "123519" gives (12 * 3600
    // + 35 * 60) * 1000 + 19000 = 45319000.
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

// Gathers one speed per fix time from NMEA sentences.
class NmeaReader {
public:
    // Takes one line without its line feed. Sentences of other kinds are passed over without a log
    // entry; number is the line's place in the text and serves only the log.
    void line(std::string_view text, std::size_t number) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.remove_suffix(1);
        if (text.empty()) return;
        if (text.front() != '$' || text.size() < 7 || !nmeaChecksumOk(text)) {
            skip(number, "not a valid NMEA sentence");
            return;
        }
        const auto star = text.find('*');
        // The fields start after the '$' and stop before the '*', hence star - 1 as the length;
        // without a star npos takes the rest.
        auto fields =
            splitFields(text.substr(1, star == std::string_view::npos ? star : star - 1), ',');
        // Only the last three letters count, so "GPRMC" and "GNRMC" are handled alike whatever the
        // talker prefix.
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

    void skip(std::size_t number, const char* why) {
        log("Replay: line " + std::to_string(number) + " skipped: " + why);
    }

    Track track;

private:
    // Moves the clock that add stamps its points with. A day, when given, replaces the running
    // one; a time that does not parse leaves both the clock and the day untouched.
    bool setTime(std::string_view timeField, std::optional<std::int64_t> day) {
        auto tod = nmeaTimeOfDay(timeField);
        if (!tod) return false;
        if (day) {
            _day = *day;
            _haveDate = true;
        }
        // Until a date has been seen the day counts from 0, so times are then relative to the
        // first day of the track.
        std::int64_t t = _day * DAY_MS + *tod;
        // Without dates a track that runs past midnight continues on the next day.
        if (!_haveDate && _time && t + DAY_MS / 2 < *_time) {
            ++_day;
            t += DAY_MS;
        }
        _time = t;
        return true;
    }

    void rmc(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 10) return skip(number, "RMC sentence too short");
        // An empty date is allowed and keeps the current day; a date that is present but
        // unreadable rejects the sentence before it can touch the clock.
        auto day = f[9].empty() ? std::nullopt : nmeaDate(f[9]);
        if (!f[9].empty() && !day) return skip(number, "RMC date does not parse");
        // The clock is set before the fix status is looked at, so a sentence without a fix still
        // carries the time and date forward for the ones after it.
        if (!setTime(f[1], day)) return skip(number, "RMC time does not parse");
        if (f[2] != "A") return; // no fix: nothing to report, nothing wrong with the line
        if (f[7].empty()) return;
        auto knots = detail::number(f[7]);
        if (!knots || *knots < 0) return skip(number, "RMC speed does not parse");
        add(*knots * METRES_PER_SECOND_PER_KNOT, number);
    }

    // Gives no speed, only the time, which a VTG sentence after it needs because VTG has no time
    // of its own.
    void gga(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 7) return skip(number, "GGA sentence too short");
        if (!setTime(f[1], std::nullopt)) return skip(number, "GGA time does not parse");
    }

    // The speed belongs to the time of the latest RMC or GGA sentence. Knots are preferred, and
    // km/h is read only when the knots field is empty: 72 km/h becomes 20 m/s.
    void vtg(const std::vector<std::string_view>& f, std::size_t number) {
        if (f.size() < 8) return skip(number, "VTG sentence too short");
        if (!_time) return skip(number, "VTG sentence before any time");
        if (f.size() > 9 && f[9] == "N") return; // mode: data not valid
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
        if (speed) add(*speed, number);
    }

    // Callers must have made sure that _time is set. Of several speeds for one fix, such as RMC
    // followed by VTG, the first wins; the same test drops times that run backwards and so keeps
    // the track strictly rising.
    void add(double speed, std::size_t number) {
        if (!plausibleSpeed(speed)) return skip(number, "speed above 1,000 knots");
        if (!track.empty() && track.back().timeMs >= *_time) return; // this fix counted already
        track.push_back({*_time, speed});
    }

    std::int64_t _day = 0;
    bool _haveDate = false;
    std::optional<std::int64_t> _time;
};

// Cuts text that arrives in pieces into lines for the reader. A line longer than
// NMEA_LINE_LIMIT is dropped as it streams past: a file of one endless line costs nothing.
class NmeaLines {
public:
    // Can be called with text cut anywhere: the unfinished end of a line waits in _pending for the
    // next call.
    void feed(std::string_view text) {
        while (!text.empty()) {
            const auto nl = text.find('\n');
            const std::string_view piece = text.substr(0, nl);
            if (nl != std::string_view::npos && _pending.empty() && !_tooLong &&
                piece.size() <= HELD_LIMIT) {
                end(piece); // whole within this piece of text: no copy
            } else {
                if (!_tooLong && _pending.size() + piece.size() > HELD_LIMIT) {
                    // From here on the rest of the line is discarded until its line feed, and
                    // assigning a new string, unlike clear, lets go of the buffer.
                    _tooLong = true;
                    _pending = std::string();
                }
                if (!_tooLong) _pending.append(piece);
                if (nl == std::string_view::npos) return;
                // For a line that is too long _pending is empty here; end goes by _tooLong and
                // still counts the line.
                end(_pending);
            }
            text.remove_prefix(nl + 1);
        }
    }
    // The last line, when the text does not end with a line feed.
    Track finish() {
        if (_tooLong || !_pending.empty()) end(_pending);
        return std::move(_reader.track);
    }

private:
    void end(std::string_view line) {
        // Each line counts, blank and dropped ones too, so the numbers in the log match the file.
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
        // Cleared only now, because line may be a view into _pending.
        _pending.clear();
        _tooLong = false;
    }

    static constexpr std::size_t HELD_LIMIT = NMEA_LINE_LIMIT + 1; // with a carriage return
    NmeaReader _reader;
    std::string _pending;
    bool _tooLong = false;
    std::size_t _number = 0;
};

// "YYYY-MM-DDTHH:MM:SS[.fff][Z|+HH:MM|-HH:MM]": milliseconds since the epoch.
std::optional<std::int64_t> isoTime(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    // The length check comes first, as the fixed positions up to s[16] are read right after it; 19
    // characters reach the end of the seconds.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
        s[13] != ':' || s[16] != ':')
        return std::nullopt;
    auto y = digits(s.substr(0, 4));
    auto mo = digits(s.substr(5, 2));
    auto d = digits(s.substr(8, 2));
    auto h = digits(s.substr(11, 2));
    auto mi = digits(s.substr(14, 2));
    auto sec = digits(s.substr(17, 2));
    if (!y || !mo || !d || !h || !mi || !sec || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 ||
        *h > 23 || *mi > 59 || *sec > 60)
        return std::nullopt;
    std::int64_t ms = 0;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        // The first digit is worth 100 ms, then 10, then 1, then 0, so ".5" gives 500 and ".1239"
        // gives 123: further digits are cut off, not rounded.
        std::int64_t scale = 100;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            ms += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    // A time without a zone is taken as UTC.
    std::int64_t offsetMin = 0;
    if (i < s.size()) {
        if (s[i] == 'Z' && i + 1 == s.size()) {
        } else if ((s[i] == '+' || s[i] == '-') && s.size() == i + 6 && s[i + 3] == ':') {
            auto oh = digits(s.substr(i + 1, 2));
            auto om = digits(s.substr(i + 4, 2));
            if (!oh || !om) return std::nullopt;
            offsetMin = (*oh * 60 + *om) * (s[i] == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    const std::int64_t days =
        daysFromCivil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d));
    // The offset is subtracted to reach UTC: 12:00:00+02:00 has offsetMin 120 and gives 10:00:00Z.
    return ((days * 24 + *h) * 60 + *mi - offsetMin) * 60000LL + *sec * 1000LL + ms;
}

// Great-circle distance between two places in degrees; one degree of latitude comes to about
// 111195 m.
double haversineMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double R = 6371008.8;
    constexpr double RAD = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * RAD;
    const double dLon = (lon2 - lon1) * RAD;
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * RAD) * std::cos(lat2 * RAD) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root slightly above 1 for places on opposite sides of the globe, where
    // asin would return NaN, hence the min.
    return 2 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

std::string_view localName(const char* name) {
    std::string_view n(name);
    // Namespaced names arrive as "uri|local" (separator set below) or "prefix:local".
    if (auto bar = n.rfind('|'); bar != std::string_view::npos) n.remove_prefix(bar + 1);
    if (auto colon = n.rfind(':'); colon != std::string_view::npos) n.remove_prefix(colon + 1);
    return n;
}

// Collects track points from GPX through expat's callbacks.
class GpxReader {
public:
    struct Point {
        std::optional<double> lat, lon, speed;
        std::optional<std::int64_t> time;
        // Tells a speed that is present but unusable, which drops the point, from one that is
        // absent, which is worked out from the positions.
        bool badSpeed = false;
    };

    // Expat calls plain functions, so these three are static and get the reader back from the user
    // data pointer set in GpxStream.
    static void onStart(void* self, const char* name, const char** attrs) {
        static_cast<GpxReader*>(self)->start(localName(name), attrs);
    }
    static void onEnd(void* self, const char* name) {
        static_cast<GpxReader*>(self)->end(localName(name));
    }
    static void onText(void* self, const char* s, int len) {
        auto* r = static_cast<GpxReader*>(self);
        if (!r->_collect || r->_textTooLong) return;
        const auto n = static_cast<std::size_t>(len);
        // A time or a speed is a few dozen characters; a longer text is neither.
        if (r->_text.size() + n > TEXT_LIMIT) {
            r->_textTooLong = true;
            r->_text = std::string();
            return;
        }
        // Expat may hand over one element's text in several calls, so it is appended and read only
        // at the end tag.
        r->_text.append(s, n);
    }

    Track track;
    XML_Parser parser = nullptr;

private:
    void start(std::string_view name, const char** attrs) {
        if (name == "trkpt" || name == "rtept") {
            _point = Point{};
            _inPoint = true;
            // Expat passes names and values in turn, ended by a null pointer.
            for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) {
                std::string_view key = localName(attrs[i]);
                if (key == "lat") _point.lat = number(attrs[i + 1]);
                if (key == "lon") _point.lon = number(attrs[i + 1]);
            }
        } else if (_inPoint && (name == "time" || name == "speed")) {
            _collect = true;
            _textTooLong = false;
            _text.clear();
        }
    }

    void end(std::string_view name) {
        if (!_inPoint) return;
        if (name == "time" && _collect) {
            _point.time = _textTooLong ? std::nullopt : isoTime(_text);
        } else if (name == "speed" && _collect) {
            _point.speed = _textTooLong ? std::nullopt : number(_text);
            _point.badSpeed = !_point.speed || *_point.speed < 0;
        } else if (name == "trkpt" || name == "rtept") {
            _inPoint = false;
            finish();
        }
        _collect = false;
    }

    void skip(const char* why) {
        log("Replay: point at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
            " skipped: " + why);
    }

    // Judges a finished point. Its own speed wins; otherwise the speed is the distance from _last
    // over the time between, so 20 m in 500 ms gives 40 m/s. The first point without a speed only
    // sets the starting place and adds nothing to the track.
    void finish() {
        const Point p = _point;
        if (!p.time) return skip("no valid time");
        if (p.badSpeed) return skip("speed does not parse");
        const bool placed = p.lat && p.lon && std::abs(*p.lat) <= 90 && std::abs(*p.lon) <= 180;
        // Past this test a point without a speed is sure to have a position, which the distance
        // below depends on.
        if (!placed && !p.speed) return skip("no valid position");
        if (_last && *p.time <= *_last->time) return skip("time not after the point before");
        if (p.speed && !plausibleSpeed(*p.speed)) return skip("speed above 1,000 knots");
        std::optional<double> speed = p.speed;
        if (!speed && _last && _last->lat) {
            const std::int64_t ms = *p.time - *_last->time;
            // Over a few milliseconds the position's own noise reads as a huge speed; the next
            // point measures from the one before instead.
            if (ms < MIN_INTERVAL_MS) return skip("under 0.1 s after the point before");
            const double metres = haversineMetres(*_last->lat, *_last->lon, *p.lat, *p.lon);
            speed = metres / (static_cast<double>(ms) / 1000.0);
        }
        if (placed || !_last) {
            _last = p;
        } else {
            _last->time = p.time; // a point with a speed but no position keeps the old place
        }
        // The place still moves on, so a track that really jumps goes on from its new place.
        if (speed && !plausibleSpeed(*speed)) return skip("impossible jump from the point before");
        if (speed) track.push_back({*p.time, *speed});
    }

    static constexpr std::size_t TEXT_LIMIT = 256;
    static constexpr std::int64_t MIN_INTERVAL_MS = 100;
    Point _point;
    std::optional<Point> _last;
    bool _inPoint = false;
    bool _collect = false;
    bool _textTooLong = false;
    std::string _text;
};

// Feeds GPX that arrives in pieces to expat. Expat holds an unfinished piece of markup (a tag
// with its attributes, a comment) until it ends; one longer than GPX_MARKUP_LIMIT ends the
// reading, with the points before it kept, instead of growing without bound.
class GpxStream {
public:
    GpxStream() : _parser(XML_ParserCreateNS(nullptr, '|')) {
        if (!_parser) {
            _ok = false;
            return;
        }
        XML_SetUserData(_parser, &_reader);
        XML_SetElementHandler(_parser, GpxReader::onStart, GpxReader::onEnd);
        XML_SetCharacterDataHandler(_parser, GpxReader::onText);
        _reader.parser = _parser;
    }
    ~GpxStream() {
        if (_parser) XML_ParserFree(_parser);
    }
    // Expat holds the address of _reader and the destructor frees the parser, so a copy would
    // point into the other object and free the parser twice.
    GpxStream(const GpxStream&) = delete;
    GpxStream& operator=(const GpxStream&) = delete;

    void feed(std::string_view text) {
        while (_ok && !text.empty()) {
            // Never more than what takes the markup it holds past the limit, so it holds at
            // most the limit and one step.
            const std::size_t room = GPX_MARKUP_LIMIT + 1 - std::min(held(), GPX_MARKUP_LIMIT);
            const std::size_t n = std::min({STEP, room, text.size()});
            if (XML_Parse(_parser, text.data(), static_cast<int>(n), 0) != XML_STATUS_OK) {
                notWellFormed();
                return;
            }
            _fed += n;
            text.remove_prefix(n);
            if (held() > GPX_MARKUP_LIMIT) {
                log("Replay: GPX markup after line " +
                    std::to_string(XML_GetCurrentLineNumber(_parser)) + " is longer than " +
                    std::to_string(GPX_MARKUP_LIMIT) + " bytes; the rest is skipped");
                _ok = false;
            }
        }
    }
    Track finish() {
        // The final call tells expat that the document ends here, so a file cut off in the middle
        // is logged as not well-formed, yet its points are still returned.
        if (_ok && XML_Parse(_parser, "", 0, 1) != XML_STATUS_OK) notWellFormed();
        return std::move(_reader.track);
    }

private:
    static constexpr std::size_t STEP = 16 * 1024;

    // Bytes given to expat after its last event: an unfinished piece of markup.
    std::size_t held() const {
        // Expat reports -1 when it has no position to give, which counts as nothing parsed yet.
        const XML_Index parsed = std::max<XML_Index>(XML_GetCurrentByteIndex(_parser), 0);
        return static_cast<std::size_t>(_fed - static_cast<std::uint64_t>(parsed));
    }

    void notWellFormed() {
        log("Replay: GPX not well-formed at line " +
            std::to_string(XML_GetCurrentLineNumber(_parser)) + ": " +
            XML_ErrorString(XML_GetErrorCode(_parser)) + "; the rest is skipped");
        _ok = false;
    }

    GpxReader _reader;
    XML_Parser _parser;
    bool _ok = true;
    std::uint64_t _fed = 0;
};

} // namespace detail

bool nmeaChecksumOk(std::string_view sentence) {
    const auto star = sentence.find('*');
    // The checksum is optional: a sentence without a star passes.
    if (star == std::string_view::npos) return true;
    if (star == 0 || sentence.size() != star + 3) return false;
    const int hi = detail::hexValue(sentence[star + 1]);
    const int lo = detail::hexValue(sentence[star + 2]);
    if (hi < 0 || lo < 0) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    // The sum is the XOR of the characters between '$' and '*': for "$A*41" it is 65, and 4 * 16 +
    // 1 is 65 too.
    return sum == static_cast<unsigned>(hi * 16 + lo);
}

Track parseNmea(std::string_view text) {
    detail::NmeaLines lines;
    lines.feed(text);
    return lines.finish();
}

Track parseGpx(std::string_view text) {
    detail::GpxStream gpx;
    gpx.feed(text);
    return gpx.finish();
}

std::optional<Track> loadTrack(const std::string& path) {
    // Read in pieces, so a file of any size costs no more memory than its points.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log("Replay: cannot read " + path);
        return std::nullopt;
    }
    constexpr std::size_t PIECE = 64 * 1024;
    std::string piece(PIECE, '\0');
    // The first character that is not blank tells the reader; blanks before it wait for it.
    std::string head;
    std::optional<bool> gpx;
    std::optional<detail::NmeaLines> nmea;
    std::optional<detail::GpxStream> xml;
    auto give = [&](std::string_view text) {
        if (*gpx)
            xml->feed(text);
        else
            nmea->feed(text);
    };
    // The choice is final. The reader must exist before give is called, and the text held so far
    // goes in whole, so that line numbers still count from the start of the file.
    auto decide = [&](bool isGpx) {
        gpx = isGpx;
        if (isGpx)
            xml.emplace();
        else
            nmea.emplace();
        give(head);
        head = std::string();
    };
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        const std::string_view text(piece.data(), static_cast<std::size_t>(n));
        if (gpx) {
            give(text);
            continue;
        }
        head.append(text);
        // The three bytes of a UTF-8 byte order mark count as blanks, so a marked GPX file is
        // still known by its '<'.
        const auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        if (first != std::string::npos)
            decide(head[first] == '<');
        else if (head.size() >= (std::size_t(1) << 20))
            decide(false); // no track starts with a megabyte of blanks; lines hold no memory
    }
    ::close(fd);
    // After a read error the points gathered so far are given up, rather than passing off part of
    // a track as the whole.
    if (failed) {
        log("Replay: cannot read " + path);
        return std::nullopt;
    }
    // An empty or all-blank file never reached a decision; the line reader then yields an empty
    // track, which is reported below.
    if (!gpx) decide(false);
    Track track = *gpx ? xml->finish() : nmea->finish();
    if (track.empty()) {
        log("Replay: no fix with a speed in " + path);
        return std::nullopt;
    }
    return track;
}

ReplayLocationSource::ReplayLocationSource(EventLoop& loop, Track track)
    : _loop(loop), _track(std::move(track)) {}

// The pending timer's callback holds this, so it must not outlive the object. The loop is kept by
// reference and has to outlive the source.
ReplayLocationSource::~ReplayLocationSource() {
    if (_timer) _loop.cancelTimer(_timer);
}

void ReplayLocationSource::setListener(LocationListener listener) {
    // Playback starts once, with the first listener. Replacing or clearing the listener later
    // neither restarts nor stops it: points that fall due with no listener are passed over, and a
    // timer already pending is not doubled.
    const bool starting = !_listener && listener && _next == 0 && !_timer;
    _listener = std::move(listener);
    if (starting && !_track.empty()) _timer = _loop.addTimer(0, [this] { _deliver(); });
}

void ReplayLocationSource::_deliver() {
    // This timer has fired, so its id is dropped before anything else; 0 means that none is
    // pending.
    _timer = 0;
    const TrackPoint point = _track[_next++];
    if (_next < _track.size()) {
        // The wait is the gap between recorded times: points at 1000 and 1500 are 500 ms apart. It
        // is set before the listener runs, so the listener's own time is not added to it.
        _timer = _loop.addTimer(_track[_next].timeMs - point.timeMs, [this] { _deliver(); });
    }
    // A copy is called, because the listener may call setListener and replace the stored function
    // while it is running.
    if (auto l = _listener) l(LocationEvent::fromSpeed(point.speed));
}

} // namespace platform
