// Circuit files: what a file holds, the keys of later versions kept, an error naming the file
// and the key for each kind of fault, and the circuit of a first fix.
#include "timing/circuit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;

namespace {

// Points are latitude first, then longitude. "layout" is the one key the parser is expected not to
// know; its value is an object, so keeping it means keeping nested content too.
const char* const RING = R"({"name": "Velmora Ring", "start_finish": [[46.5, 6.6], [46.5002, 6.6]],
    "sectors": [[[46.51, 6.61], [46.5102, 6.61]], [[46.52, 6.6], [46.52, 6.6003]]],
    "min_lap_s": 20, "layout": {"version": 2}, "pit_lane": [[46.49, 6.59], [46.49, 6.591],
    [46.491, 6.591]]})";

TEST(CircuitFile, ReadsEveryKeyAndKeepsTheUnknownOnes) {
    auto c = timing::parseCircuit(RING, "ring.json");
    // Ends the test here when parsing failed, since the lines below dereference the result; the
    // error text is printed as the reason.
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->name, "Velmora Ring");
    EXPECT_EQ(c->startFinish[1].latitude, 46.5002);
    ASSERT_EQ(c->sectors.size(), 2u);
    EXPECT_EQ(c->sectors[1][1].longitude, 6.6003);
    EXPECT_EQ(c->minLapS, 20);
    EXPECT_EQ(c->pitLane.size(), 3u);
    // Written back and read again: the same circuit, the unknown key still there.
    auto again = timing::parseCircuit(timing::formatCircuit(*c), "again.json");
    ASSERT_TRUE(again) << again.error();
    // Equality alone would also hold if both parses had dropped the key, so the next line looks up
    // the nested version number itself.
    EXPECT_EQ(again->unknown, c->unknown);
    EXPECT_EQ(again->unknown["layout"]["version"], 2);
    // Compared exactly, not within a tolerance: the formatter has to write enough digits for a
    // coordinate to read back as the same double.
    EXPECT_EQ(again->sectors[0][0].latitude, 46.51);
    EXPECT_EQ(again->minLapS, 20);
}

TEST(CircuitFile, MinimalFileTakesTheDefaults) {
    auto c = timing::parseCircuit(R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]]})", "a");
    ASSERT_TRUE(c) << c.error();
    EXPECT_TRUE(c->sectors.empty());
    EXPECT_EQ(c->minLapS, timing::Circuit::DEFAULT_MIN_LAP_S);
}

TEST(CircuitFile, ABadFileNamesTheFileAndTheKey) {
    struct Case {
        const char* text;
        // Includes the quotation marks, so the message must quote the key. The empty string is
        // found in every message, which leaves only the file name to check.
        const char* key; // empty: the whole file
    };
    // After the first two, each text spoils one thing in an otherwise valid circuit: latitude 91
    // is beyond the pole, two equal points make a line of no length, and a sector or pit lane of
    // one point is too short.
    const Case cases[] = {
        {"not json", ""},
        {"[1, 2]", ""},
        {R"({"start_finish": [[1, 2], [1.0002, 2]]})", "\"name\""},
        {R"({"name": "", "start_finish": [[1, 2], [1.0002, 2]]})", "\"name\""},
        {R"({"name": "A"})", "\"start_finish\""},
        {R"({"name": "A", "start_finish": [[1, 2]]})", "\"start_finish\""},
        {R"({"name": "A", "start_finish": [[91, 2], [1, 2]]})", "\"start_finish\""},
        {R"({"name": "A", "start_finish": [["1", 2], [1, 2]]})", "\"start_finish\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1, 2]]})", "\"start_finish\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]], "sectors": 3})", "\"sectors\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]], "sectors": [[[1, 2]]]})",
         "\"sectors\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]], "min_lap_s": "20"})",
         "\"min_lap_s\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]], "min_lap_s": -1})",
         "\"min_lap_s\""},
        {R"({"name": "A", "start_finish": [[1, 2], [1.0002, 2]], "pit_lane": [[1, 2]]})",
         "\"pit_lane\""},
    };
    for (const Case& c : cases) {
        auto r = timing::parseCircuit(c.text, "/data/circuits/bad.json");
        ASSERT_FALSE(r) << c.text;
        EXPECT_THAT(r.error(), HasSubstr("/data/circuits/bad.json")) << c.text;
        EXPECT_THAT(r.error(), HasSubstr(c.key)) << c.text;
    }
}

// The first circuit whose line lies within 2 km of the first fix; a fix 2 km along the line's
// own direction beyond its end is measured to that end.
TEST(CircuitSearch, TheFirstWithinTwoKilometres) {
    const timing::LocalPlane plane({46.5, 6.6});
    // Each circuit's line runs 20 m north to south, centred on the plane's east axis, so distances
    // can be worked out by hand in metres.
    auto circuitAt = [&](const char* name, double east) {
        timing::Circuit c;
        c.name = name;
        c.startFinish = {plane.toGeo({east, -10}), plane.toGeo({east, 10})};
        return c;
    };
    const std::vector<timing::Circuit> circuits = {circuitAt("far", 5000), circuitAt("near", 1990),
                                                   circuitAt("nearer", 100)};
    auto at = [&](double east, double north) {
        timing::Fix f;
        const auto g = plane.toGeo({east, north});
        f.latitude = g.latitude;
        f.longitude = g.longitude;
        return f;
    };
    // The list's order decides, not the distance: "near" at 1990 m comes before "nearer" at 100 m,
    // so index 1 is the answer.
    EXPECT_EQ(timing::findCircuit(circuits, at(0, 0)), 1u);
    // "far" is 1000 m away, while "near" is 2010 m away and just out of reach.
    EXPECT_EQ(timing::findCircuit(circuits, at(4000, 0)), 0u);
    EXPECT_EQ(timing::findCircuit(circuits, at(5000, 1995)), 0u);
    // The line ends 10 m north, so this fix is 2010 m from it and the one above 1985 m. Measured
    // to the line extended without end, both would be at 0 m.
    EXPECT_EQ(timing::findCircuit(circuits, at(5000, 2020)), std::nullopt);
    EXPECT_EQ(timing::findCircuit(circuits, at(-2000, 0)), std::nullopt);
    EXPECT_EQ(timing::findCircuit(circuits, timing::Fix{}), std::nullopt);
}

} // namespace
