#include "platform/base/location/gpx_reader.h"

#include "platform/base/location/gpx_filler.h"
#include "platform/base/location/location.h"
#include "platform/base/log.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace detail {

// "YYYY-MM-DDTHH:MM:SS[.fff][Z|+HH:MM|-HH:MM]": milliseconds since the epoch.
std::optional<std::int64_t> isoTime(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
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
        std::int64_t scale = 100;
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            ms += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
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
    return ((days * 24 + *h) * 60 + *mi - offsetMin) * 60000LL + *sec * 1000LL + ms;
}

double haversineMetres(double lat1, double lon1, double lat2, double lon2) {
    constexpr double R = 6371008.8;
    constexpr double RAD = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * RAD;
    const double dLon = (lon2 - lon1) * RAD;
    const double a =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * RAD) * std::cos(lat2 * RAD) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

std::string_view localName(const char* name) {
    std::string_view n(name);
    // Namespaced names arrive as "uri|local" (separator set below) or "prefix:local".
    if (auto bar = n.rfind('|'); bar != std::string_view::npos) n.remove_prefix(bar + 1);
    if (auto colon = n.rfind(':'); colon != std::string_view::npos) n.remove_prefix(colon + 1);
    return n;
}

// The line of each point read, for the notes of the last pass: the differences as LEB128 bytes,
// read back in order and freed as they are, so a point on a line of its own costs a byte.
class LineDeltas {
public:
    void push(std::uint64_t line) {
        std::uint64_t d = line - _pushed;
        _pushed = line;
        do {
            const auto low = static_cast<unsigned char>(d & 0x7f);
            d >>= 7;
            _bytes.push_back(static_cast<unsigned char>(low | (d ? 0x80 : 0)));
        } while (d);
    }
    std::int64_t next() {
        std::uint64_t d = 0;
        for (unsigned shift = 0; !_bytes.empty(); shift += 7) {
            const unsigned char b = _bytes.front();
            _bytes.pop_front();
            if (shift < 64) d |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        _read += d;
        return static_cast<std::int64_t>(_read);
    }
    void clear() { *this = LineDeltas(); }

private:
    std::deque<unsigned char> _bytes;
    std::uint64_t _pushed = 0, _read = 0;
};

// Collects track points from GPX through expat's callbacks.
class GpxReader {
public:
    explicit GpxReader(TrackPoints& out) : _out(out) {}

    struct Point {
        std::optional<double> lat, lon, speed, altitude, speedError;
        std::optional<std::int64_t> time;
        bool badSpeed = false;
    };

    static void onStart(void* self, const char* name, const char** attrs) {
        auto* r = static_cast<GpxReader*>(self);
        // A GPX document is a few levels deep; each open level costs expat its name.
        if (++r->depth > GPX_DEPTH_LIMIT) {
            r->tooDeep = true;
            XML_StopParser(r->parser, XML_FALSE);
            return;
        }
        r->start(localName(name), attrs);
    }
    static void onEnd(void* self, const char* name) {
        auto* r = static_cast<GpxReader*>(self);
        --r->depth;
        r->end(localName(name));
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
        r->_text.append(s, n);
    }

    XML_Parser parser = nullptr;
    std::size_t depth = 0;
    bool tooDeep = false;

private:
    void start(std::string_view name, const char** attrs) {
        if (name == "trkpt" || name == "rtept") {
            _point = Point{};
            _inPoint = true;
            for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) {
                std::string_view key = localName(attrs[i]);
                if (key == "lat") _point.lat = number(attrs[i + 1]);
                if (key == "lon") _point.lon = number(attrs[i + 1]);
            }
        } else if (_inPoint &&
                   (name == "time" || name == "speed" || name == "ele" || name == "speedError")) {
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
        } else if (name == "ele" && _collect) {
            // A height or an error estimate that does not parse is left out; the point stays.
            _point.altitude = _textTooLong ? std::nullopt : number(_text);
        } else if (name == "speedError" && _collect) {
            _point.speedError = _textTooLong ? std::nullopt : number(_text);
            if (_point.speedError && *_point.speedError < 0) _point.speedError.reset();
        } else if (name == "trkpt" || name == "rtept") {
            _inPoint = false;
            finish();
        }
        _collect = false;
    }

    void skip(std::int64_t line, const std::string& why) {
        _notes.note("Replay: point at line " + std::to_string(line) + " skipped: " + why);
    }

    // A point as read, before the speeds are judged: that needs the points on both sides.
    struct Read {
        std::int64_t time = 0;
        std::optional<double> speed;
        bool placed = false;
        double lat = 0, lon = 0;
        std::int64_t line = 0;
        std::optional<double> altitude, speedError;
    };

    // A point as read waits in the points given, its speed NaN where it states none.
    static Read read(const TrackPoint& s, std::int64_t line = 0) {
        const bool placed = s.latitude && s.longitude;
        return {s.timeMs,
                std::isnan(s.speed) ? std::nullopt : std::optional<double>(s.speed),
                placed,
                placed ? *s.latitude : 0,
                placed ? *s.longitude : 0,
                line,
                s.altitude,
                s.speedError};
    }

    void finish() {
        const Point& p = _point;
        const auto line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser));
        if (!p.time) return skip(line, "no valid time");
        if (p.badSpeed) return skip(line, "speed does not parse");
        const bool placed = p.lat && p.lon && std::abs(*p.lat) <= 90 && std::abs(*p.lon) <= 180;
        if (!placed && !p.speed) return skip(line, "no valid position");
        TrackPoint read{*p.time, p.speed.value_or(std::numeric_limits<double>::quiet_NaN())};
        if (placed) {
            read.latitude = p.lat;
            read.longitude = p.lon;
        }
        read.altitude = p.altitude;
        read.speedError = p.speedError;
        _out.push(read);
        _lines.push(static_cast<std::uint64_t>(line));
    }

public:
    // The track from the points read: their own speeds, else distance over time. The points
    // are rewritten in place, each at or before where it was read; the ones just behind are
    // kept aside as read, for the speeds that their positions allow.
    void end() {
        const std::size_t count = _out.size();
        const auto fromStore = [this](std::size_t j) { return _out.at(j); };
        std::size_t stated = 0, against = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Read r = read(_out.at(i));
            if (!r.speed || !r.placed || !plausibleSpeed(*r.speed)) continue;
            ++stated;
            against += contradicted(r, allowedSpeed(r, i, count, fromStore));
        }
        // A device whose speeds are nonsense for many points is read from its positions only.
        const bool fromPositions = against >= MANY_MIN && against * 10 > stated;
        if (fromPositions)
            log("Replay: the speeds of " + std::to_string(against) + " of " +
                std::to_string(stated) +
                " GPX points are far above what their positions allow; the track's speeds are "
                "worked out from its positions");
        std::array<TrackPoint, NEIGHBOUR_REACH + 1> behind{};
        std::size_t kept = 0;
        std::optional<Read> last;
        for (std::size_t i = 0; i < count; ++i) {
            const TrackPoint original = _out.at(i);
            behind[i % behind.size()] = original;
            Read p = read(original, _lines.next());
            if (fromPositions) {
                if (!p.placed) {
                    skip(p.line, "no valid position");
                    continue;
                }
                p.speed.reset();
            }
            if (last && p.time <= last->time) {
                skip(p.line, "time not after the point before");
                continue;
            }
            if (p.speed && !plausibleSpeed(*p.speed)) {
                skip(p.line, "speed above 1,000 knots");
                continue;
            }
            if (!fromPositions && p.speed && p.placed) {
                const auto asRead = [&](std::size_t j) {
                    return j <= i ? behind[j % behind.size()] : _out.at(j);
                };
                const double allowed = allowedSpeed(p, i, count, asRead);
                if (contradicted(p, allowed)) {
                    _notes.note("Replay: point at line " + std::to_string(p.line) + ": its speed " +
                                speedText(*p.speed) + " m/s is far above the " +
                                speedText(allowed) +
                                " m/s its positions allow; worked out from them");
                    p.speed.reset();
                }
            }
            std::optional<double> speed = p.speed;
            if (!speed && last && last->placed) {
                const std::int64_t ms = p.time - last->time;
                // Over a few milliseconds the position's own noise reads as a huge speed; the
                // next point measures from the one before instead.
                if (ms < MIN_INTERVAL_MS) {
                    skip(p.line, "under 0.1 s after the point before");
                    continue;
                }
                speed = haversineMetres(last->lat, last->lon, p.lat, p.lon) /
                        (static_cast<double>(ms) / 1000.0);
            }
            if (p.placed || !last) {
                last = p;
            } else {
                last->time = p.time; // a point with a speed but no position keeps the old place
            }
            // The place still moves on, so a track that really jumps goes on from its new place.
            if (speed && !plausibleSpeed(*speed)) {
                skip(p.line, "impossible jump from the point before");
                continue;
            }
            if (!speed) continue;
            TrackPoint point{p.time, *speed};
            if (p.placed) {
                point.latitude = p.lat;
                point.longitude = p.lon;
            }
            point.altitude = p.altitude;
            point.speedError = p.speedError;
            _out.set(kept++, point);
        }
        _out.truncate(kept);
        _lines.clear();
        _notes.finish();
    }

private:
    // A stated speed far above what the positions allow is no measurement.
    static bool contradicted(const Read& r, double allowed) {
        return allowed >= 0 && *r.speed > CONTRADICTION_FACTOR * allowed + CONTRADICTION_SLACK;
    }

    // The fastest that the distance from here (point i of count, placed) to its neighbours over
    // their time allows: the nearest point on each side at least 0.1 s away that has moved; -1
    // where no neighbour tells. pointAt(j) gives point j as it was read.
    template <class PointAt>
    static double allowedSpeed(const Read& here, std::size_t i, std::size_t count,
                               const PointAt& pointAt) {
        double allowed = -1;
        auto between = [&](const Read& b) -> std::optional<double> {
            const std::int64_t ms = std::abs(b.time - here.time);
            // The same place again is a receiver repeating its last position, not a measure.
            if (!b.placed || ms < MIN_INTERVAL_MS || (here.lat == b.lat && here.lon == b.lon))
                return std::nullopt;
            return haversineMetres(here.lat, here.lon, b.lat, b.lon) /
                   (static_cast<double>(ms) / 1000.0);
        };
        for (int side : {-1, 1}) {
            for (std::size_t step = 1; step <= NEIGHBOUR_REACH; ++step) {
                const auto j =
                    static_cast<std::ptrdiff_t>(i) + side * static_cast<std::ptrdiff_t>(step);
                if (j < 0 || j >= static_cast<std::ptrdiff_t>(count)) break;
                if (auto v = between(read(pointAt(static_cast<std::size_t>(j))))) {
                    allowed = std::max(allowed, *v);
                    break;
                }
            }
        }
        return allowed;
    }

    static std::string speedText(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return buf;
    }

    static constexpr std::size_t TEXT_LIMIT = 256;
    static constexpr std::int64_t MIN_INTERVAL_MS = 100;
    // A stated speed above three times what the positions allow, and 10 m/s more, is no
    // measurement: positions cut corners and jitter, but not by that much.
    static constexpr double CONTRADICTION_FACTOR = 3;
    static constexpr double CONTRADICTION_SLACK = 10;
    static constexpr std::size_t NEIGHBOUR_REACH = 8;
    static constexpr std::size_t MANY_MIN = 3;
    Point _point;
    LineNotes _notes;
    TrackPoints& _out;
    LineDeltas _lines;
    bool _inPoint = false;
    bool _collect = false;
    bool _textTooLong = false;
    std::string _text;
};

// Feeds GPX that arrives in pieces to expat. Expat holds an unfinished piece of markup (a tag
// with its attributes) until it ends; one longer than GPX_MARKUP_LIMIT ends the reading, with
// the points before it kept, instead of growing without bound. Comments and processing
// instructions carry no point, so GpxFiller keeps them from expat whatever their size.
class GpxParser : public TrackStream::Reader {
public:
    explicit GpxParser(TrackPoints& out) : _reader(out), _parser(XML_ParserCreateNS(nullptr, '|')) {
        if (!_parser) {
            _ok = false;
            return;
        }
        XML_SetUserData(_parser, &_reader);
        XML_SetElementHandler(_parser, GpxReader::onStart, GpxReader::onEnd);
        XML_SetCharacterDataHandler(_parser, GpxReader::onText);
        _reader.parser = _parser;
    }
    ~GpxParser() {
        if (_parser) XML_ParserFree(_parser);
    }
    GpxParser(const GpxParser&) = delete;
    GpxParser& operator=(const GpxParser&) = delete;

    void feed(std::string_view text) override {
        // The filler goes first, a step at a time, so what waits for expat stays a step long.
        while (_ok && !text.empty()) {
            const std::size_t n = std::min(STEP, text.size());
            _filtered.clear();
            _filler.feed(text.substr(0, n), _filtered);
            text.remove_prefix(n);
            parse(_filtered);
        }
    }
    void finish() override {
        _filtered.clear();
        _filler.finish(_filtered);
        parse(_filtered);
        if (_ok && XML_Parse(_parser, "", 0, 1) != XML_STATUS_OK) notWellFormed();
        _reader.end();
    }

private:
    static constexpr std::size_t STEP = 16 * 1024;

    void parse(std::string_view text) {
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

    // Bytes given to expat after its last event: an unfinished piece of markup.
    std::size_t held() const {
        const XML_Index parsed = std::max<XML_Index>(XML_GetCurrentByteIndex(_parser), 0);
        return static_cast<std::size_t>(_fed - static_cast<std::uint64_t>(parsed));
    }

    void notWellFormed() {
        _ok = false;
        if (_reader.tooDeep) {
            log("Replay: GPX elements at line " +
                std::to_string(XML_GetCurrentLineNumber(_parser)) + " are nested more than " +
                std::to_string(GPX_DEPTH_LIMIT) + " deep; the rest is skipped");
            return;
        }
        log("Replay: GPX not well-formed at line " +
            std::to_string(XML_GetCurrentLineNumber(_parser)) + ": " +
            XML_ErrorString(XML_GetErrorCode(_parser)) + "; the rest is skipped");
        _ok = false;
    }

    GpxReader _reader;
    GpxFiller _filler;
    std::string _filtered;
    XML_Parser _parser;
    bool _ok = true;
    std::uint64_t _fed = 0;
};

} // namespace detail

Track parseGpx(std::string_view text) {
    return GpxStream().parse(text);
}

namespace detail {

std::unique_ptr<TrackStream::Reader> makeGpxParser(TrackPoints& out) {
    return std::make_unique<GpxParser>(out);
}

} // namespace detail

GpxStream::GpxStream() : TrackStream(detail::makeGpxParser, nullptr) {}

GpxStream::GpxStream(TrackPoints& points) : TrackStream(detail::makeGpxParser, &points) {}

} // namespace platform
