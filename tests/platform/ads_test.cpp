/*
 * Checks which device models the placeholder ad service accepts and, separately, what the font
 * list holds. Each ad case writes its model into the shared device record before the service is
 * built, then asks for a banner and steps a virtual clock, so timing does not depend on the
 * machine. The fixture puts the model back afterwards, because that record outlives a single test.
 */
#include "platform/social/ads.h"

#include "platform/base/device_info.h"
#include "platform/base/event_loop.h"
#include "platform/display/font_list.h"
#include "platform/display/stage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ModelCase {
    const char* model;
    bool takesAds;
    friend void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.model; }
};

class Ads : public testing::TestWithParam<ModelCase> {
protected:
    // Must stay above the stage, which is built from it and has to be destroyed before it.
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop};
    void TearDown() override { platform::device().model = "Linux"; }
};

TEST_P(Ads, OnlyThreeModelsInitialise) {
    platform::device().model = GetParam().model;
    platform::PlaceholderAdService ads(stage);
    std::vector<platform::AdEvent> events;
    const bool ok = ads.init("iads", "530418276", [&](const auto& e) { events.push_back(e); });
    EXPECT_EQ(ok, GetParam().takesAds);
    // Also called for refused models, which shows that a request after a failed init leaves
    // neither a banner nor an event.
    ads.show("banner", 0, 515);
    loop.advance(1);
    if (!GetParam().takesAds) {
        EXPECT_FALSE(ads.banner());
        EXPECT_TRUE(events.empty());
        return;
    }
    ASSERT_TRUE(ads.banner());
    auto b = ads.banner()->contentBounds();
    EXPECT_EQ(b.xMin, 0);
    EXPECT_EQ(b.yMin, 515);
    EXPECT_EQ(b.yMax, 568) << "along the bottom edge";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isError) << "no ad arrived";
    // Drawn later, a full-screen picture does not cover the banner.
    stage.root().newRect(0, 0, 320, 568);
    // Long enough for one frame at 60 per second, after which the banner must again be the last
    // child, above the new rectangle.
    loop.advance(17);
    EXPECT_EQ(stage.root().children().back(), ads.banner());
    EXPECT_EQ(events[0].provider, "iads");
    EXPECT_FALSE(events[0].response.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Ads,
                         testing::Values(ModelCase{"iPad", true}, ModelCase{"iPhone", true},
                                         ModelCase{"iPod", true}, ModelCase{"iPhone5", false},
                                         ModelCase{"ipad", false}, ModelCase{"Nexus 5", false},
                                         ModelCase{"Linux", false}),
                         [](const auto& info) {
                             // Test names may hold letters, digits and underscores but no spaces,
                             // so "Nexus 5" becomes "Nexus_5".
                             std::string n = info.param.model;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(FontNames, SortedWithoutRepeatsAndIncludeTheInstalledFaces) {
    auto names = platform::fontNames();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Compares neighbours, which finds all repeats because the list was just shown to be sorted.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
}

} // namespace
