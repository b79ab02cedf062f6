/*
 * Turns a circuit's JSON text into a Circuit and back, and picks the circuit whose start line is
 * near an outing's first fix. parseCircuit checks key by key and returns at the first problem,
 * with a message naming the file and the key; the small readers in detail give only the reason,
 * and it adds the rest. Keys it does not know are carried along in the Circuit, and formatCircuit
 * writes them out again, so reading and saving a file does not lose them. findCircuit relies on
 * metresToLine for the distance.
 */
#include "timing/circuit.h"

#include <algorithm>
#include <cmath>

namespace timing {

namespace detail {

// Must list every key parseCircuit reads. Were "sectors" missing here, it would also be kept as
// unknown, and formatCircuit would write the old list again after the sectors had been cleared.
const char* const KNOWN_KEYS[] = {"name", "start_finish", "sectors", "min_lap_s", "pit_lane"};

std::string where(const std::string& file, const std::string& key) {
    return file + ": \"" + key + "\": ";
}

// Latitude comes first, then longitude. The limits themselves are allowed: [90, 180] is a place,
// [91, 0] is not.
std::optional<GeoPoint> place(const platform::Json& v) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        return std::nullopt;
    const double lat = v[0].get<double>(), lon = v[1].get<double>();
    // NaN compares false with everything, so the range checks alone would let it through.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180)
        return std::nullopt;
    return GeoPoint{lat, lon};
}

// A line of two distinct places; the reason otherwise.
common::Result<Line> line(const platform::Json& v) {
    if (!v.is_array() || v.size() != 2)
        return common::fail("a line is two places [[LAT, LON], [LAT, LON]]",
                            common::ErrorKind::Invalid);
    const auto a = place(v[0]), b = place(v[1]);
    if (!a || !b)
        return common::fail("a place is [LAT, LON] in degrees", common::ErrorKind::Invalid);
    // A line shorter than this crosses nothing a receiver can place.
    constexpr double SHORTEST_LINE_M = 1;
    if (metresBetween(*a, *b) < SHORTEST_LINE_M)
        return common::fail("the line's ends are less than a metre apart",
                            common::ErrorKind::Invalid);
    return Line{*a, *b};
}

platform::Json lineJson(const Line& l) {
    return platform::Json::array({platform::Json::array({l[0].latitude, l[0].longitude}),
                                  platform::Json::array({l[1].latitude, l[1].longitude})});
}

} // namespace detail

common::Result<Circuit> parseCircuit(std::string_view text, const std::string& file) {
    using common::ErrorKind;
    auto json = platform::decodeJson(text);
    if (!json || !json->is_object())
        return common::fail(file + ": not a JSON object", ErrorKind::Invalid);
    Circuit c;
    const auto name = json->find("name");
    // The order matters: the iterator may be used only once it is known not to be the end, and the
    // text only once it is known to be a string.
    if (name == json->end() || !name->is_string() || name->get<std::string>().empty())
        return common::fail(detail::where(file, "name") + "a circuit needs a name",
                            ErrorKind::Invalid);
    c.name = name->get<std::string>();
    const auto sf = json->find("start_finish");
    if (sf == json->end())
        return common::fail(detail::where(file, "start_finish") + "missing", ErrorKind::Invalid);
    auto startFinish = detail::line(*sf);
    if (!startFinish)
        return common::fail(detail::where(file, "start_finish") + startFinish.error(),
                            ErrorKind::Invalid);
    c.startFinish = *startFinish;
    // Sectors are optional: a missing key and an empty list both leave c.sectors empty.
    if (const auto sectors = json->find("sectors"); sectors != json->end()) {
        if (!sectors->is_array())
            return common::fail(detail::where(file, "sectors") + "a list of lines",
                                ErrorKind::Invalid);
        for (std::size_t i = 0; i < sectors->size(); ++i) {
            auto l = detail::line((*sectors)[i]);
            if (!l)
                return common::fail(detail::where(file, "sectors") + "line " +
                                        std::to_string(i + 1) + ": " + l.error(),
                                    ErrorKind::Invalid);
            c.sectors.push_back(*l);
        }
    }
    // Without the key, minLapS keeps the value a new Circuit has. Zero is accepted.
    if (const auto min = json->find("min_lap_s"); min != json->end()) {
        if (!min->is_number() || !std::isfinite(min->get<double>()) || min->get<double>() < 0)
            return common::fail(detail::where(file, "min_lap_s") + "seconds, a number not below 0",
                                ErrorKind::Invalid);
        c.minLapS = min->get<double>();
    }
    if (const auto pit = json->find("pit_lane"); pit != json->end()) {
        if (!pit->is_array() || pit->size() < 3)
            return common::fail(detail::where(file, "pit_lane") +
                                    "a polygon of at least three places",
                                ErrorKind::Invalid);
        for (const auto& p : *pit) {
            auto g = detail::place(p);
            if (!g)
                return common::fail(detail::where(file, "pit_lane") +
                                        "a place is [LAT, LON] in degrees",
                                    ErrorKind::Invalid);
            c.pitLane.push_back(*g);
        }
    }
    // If every key is known, c.unknown is never assigned, which is why formatCircuit checks that
    // it is an object.
    for (auto it = json->begin(); it != json->end(); ++it) {
        const bool known = std::any_of(std::begin(detail::KNOWN_KEYS), std::end(detail::KNOWN_KEYS),
                                       [&](const char* k) { return it.key() == k; });
        if (!known) c.unknown[it.key()] = it.value();
    }
    return c;
}

std::string formatCircuit(const Circuit& c) {
    // Starts from the unknown keys so that the circuit's own fields, set afterwards, win over an
    // entry of the same name.
    platform::Json out = c.unknown.is_object() ? c.unknown : platform::Json::object();
    out["name"] = c.name;
    out["start_finish"] = detail::lineJson(c.startFinish);
    // An empty list is left out, and parseCircuit reads the missing key as empty again.
    if (!c.sectors.empty()) {
        platform::Json sectors = platform::Json::array();
        for (const Line& l : c.sectors)
            sectors.push_back(detail::lineJson(l));
        out["sectors"] = sectors;
    }
    out["min_lap_s"] = c.minLapS;
    if (!c.pitLane.empty()) {
        platform::Json pit = platform::Json::array();
        for (const GeoPoint& g : c.pitLane)
            pit.push_back(platform::Json::array({g.latitude, g.longitude}));
        out["pit_lane"] = pit;
    }
    return out.dump(1, '\t') + "\n";
}

// The plane is centred on the place, which is thus the origin, and the result is the distance from
// there to the nearest point of the segment. With the ends at (3, 4) and (3, 10), t is -24/36,
// clamped to 0, so the nearest point is the first end, 5 m away.
double metresToLine(const Line& line, GeoPoint place) {
    const LocalPlane plane(place);
    const PlanePoint a = plane.toPlane(line[0]), b = plane.toPlane(line[1]);
    const double dx = b.east - a.east, dy = b.north - a.north;
    const double len2 = dx * dx + dy * dy;
    // Clamping keeps the point between the ends; without it the distance would be to the endless
    // line. A Circuit not made by parseCircuit may have equal ends, and the test on len2 then
    // avoids dividing by zero.
    const double t = len2 > 0 ? std::clamp(-(a.east * dx + a.north * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(a.east + t * dx, a.north + t * dy);
}

// Returns the index of the first circuit in reach, not of the nearest, so the order of the list
// decides between neighbours. A fix without a position, or an empty list, finds none.
std::optional<std::size_t> findCircuit(const std::vector<Circuit>& circuits, const Fix& first) {
    if (!first.placed()) return std::nullopt;
    for (std::size_t i = 0; i < circuits.size(); ++i)
        if (metresToLine(circuits[i].startFinish, {first.latitude, first.longitude}) <=
            CIRCUIT_REACH_M)
            return i;
    return std::nullopt;
}

} // namespace timing
