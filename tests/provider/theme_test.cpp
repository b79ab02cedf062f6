// The theme loader against the generated cloud_assets/ of the build tree: the asset scale by
// the content scale, the five required files, the sheet and its frame lookup by suffixed
// names, and the values that every window reads.
#include "provider/theme_loader.h"

#include "platform/base/event_loop.h"
#include "support/log_capture.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The root of the build tree, given by the build as a macro; cloud_assets/ lies directly below it.
const std::string BUILT = VELMORA_BINARY_DIR;

class Theme : public testing::Test {
protected:
    // Declared before the stage, which is built on it: members are destroyed in reverse order, so
    // the stage goes first.
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    std::unique_ptr<platform::Stage> stage;
    velmora_test::LogCapture log;

    // Replaces the fixture's stage, so a reference from an earlier call must not be used any more.
    // The resource folder defaults to the generated assets; tests with a damaged set pass their
    // own.
    platform::Stage& makeStage(std::string resources = BUILT, double pixelScale = 1) {
        stage = std::make_unique<platform::Stage>(
            loop, platform::StageConfig{320, 568, pixelScale, {std::move(resources)}});
        return *stage;
    }
    // Needs makeStage() first. On failure it returns nothing and fills error; on success it leaves
    // error as it was. Without a contentScale the loader falls back on the stage.
    std::optional<dashboard::Theme> load(std::optional<double> contentScale, std::string& error) {
        auto theme = provider::halvaneCloudConfiguration(*stage, {.contentScale = contentScale});
        if (!theme) {
            error = theme.error();
            return std::nullopt;
        }
        return std::move(*theme);
    }
    // For tests that expect success. A failure is recorded with its text and an empty theme is
    // returned, so the test goes on instead of reading an empty optional.
    dashboard::Theme loaded(std::optional<double> contentScale = std::nullopt) {
        std::string error;
        auto theme = load(contentScale, error);
        EXPECT_TRUE(theme) << error;
        return theme ? std::move(*theme) : dashboard::Theme{};
    }
    // A resource folder with every generated file but one.
    std::string assetsWithout(const std::string& missing) {
        // The files are copied into a scratch folder, so a test can put its own version in the
        // place of the missing one without touching the build tree.
        const std::string dir = velmora_test::scratchDir("res");
        fs::create_directories(dir + "/cloud_assets");
        for (const auto& entry : fs::directory_iterator(BUILT + "/cloud_assets"))
            if (entry.path().filename() != missing)
                fs::copy_file(entry.path(),
                              dir + "/cloud_assets/" + entry.path().filename().string());
        return dir;
    }
};

// The content scale given and what must follow from it: the suffix in the sheet's file name, the
// suffix of the frame names, the drawing scale and the width of the sheet.
struct ScaleCase {
    double contentScale;
    const char* assetSuffix;
    const char* fileSuffix;
    double globalScale;
    int sheetSize;
};

class ThemeScale : public Theme, public testing::WithParamInterface<ScaleCase> {};

TEST_P(ThemeScale, ChoosesTheSheetByTheContentScale) {
    const ScaleCase& c = GetParam();
    makeStage();
    const dashboard::Theme t = loaded(c.contentScale);
    EXPECT_EQ(t.assetSuffix, c.assetSuffix);
    EXPECT_EQ(t.fileSuffix, c.fileSuffix);
    EXPECT_EQ(t.globalScale, c.globalScale);
    ASSERT_TRUE(t.cloudSheet);
    EXPECT_EQ(t.cloudSheet->file(),
              std::string("cloud_assets/cloud_imagesheet_") + c.assetSuffix + "x.png");
    EXPECT_TRUE(t.cloudSheet->loaded());
    EXPECT_EQ(t.sheetInfo.getSheet().sheetContentWidth, c.sheetSize);
    // The same at every scale; the sheets differ in size and not in the number of pictures.
    EXPECT_EQ(t.cloudSheet->frameCount(), 21);
}

// 0.61 and 0.6, and 0.26 and 0.25, lie on either side of a change of sheet: 0.6 already takes the
// 2x sheet and 0.25 the 4x one. Sheet width times globalScale is 256 in every row, for instance
// 512 * 0.5, so pictures keep their size on screen.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, ThemeScale,
    testing::Values(ScaleCase{1.0, "1", "", 1, 256}, ScaleCase{0.61, "1", "", 1, 256},
                    ScaleCase{0.6, "2", "@2x", 0.5, 512}, ScaleCase{0.5, "2", "@2x", 0.5, 512},
                    ScaleCase{0.26, "2", "@2x", 0.5, 512}, ScaleCase{0.25, "4", "@4x", 0.25, 1024},
                    ScaleCase{0.125, "4", "@4x", 0.25, 1024}));

TEST_F(Theme, WithoutAnInjectedScaleTheStagesIsUsed) {
    // A pixel scale of 2 must choose the same suffix as a content scale of 0.5, and 4 the same as
    // 0.25.
    makeStage(BUILT, 2);
    EXPECT_EQ(loaded().fileSuffix, "@2x");
    makeStage(BUILT, 4);
    EXPECT_EQ(loaded().fileSuffix, "@4x");
}

class ThemeMissing : public Theme, public testing::WithParamInterface<const char*> {};

TEST_P(ThemeMissing, AnyMissingRequiredFileFailsTheThemeAtAnyScale) {
    makeStage(assetsWithout(GetParam()));
    // Each file is missed at all three scales, even a sheet that the scale would not use: without
    // the 4x picture the theme also fails at 1.0. An incomplete set thus shows on every device.
    for (double scale : {1.0, 0.5, 0.25}) {
        std::string error;
        EXPECT_FALSE(load(scale, error)) << scale;
        EXPECT_EQ(error, provider::MISSING_ASSETS_ERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, ThemeMissing,
                         testing::Values("cloud_imagesheet_1x.png", "cloud_imagesheet_2x.png",
                                         "cloud_imagesheet_4x.png", "mask-320x366.png",
                                         "mask-portrait.png"));

TEST_F(Theme, AnUnreadableDescriptionFailsWithItsName) {
    const std::string dir = assetsWithout("cloud_imagesheet_2x.json");
    // Valid JSON, but the frame has only an x, so it is the content that is refused and not the
    // syntax.
    std::ofstream(dir + "/cloud_assets/cloud_imagesheet_2x.json") << R"({"frames":[{"x":1}]})";
    makeStage(dir);
    std::string error;
    EXPECT_FALSE(load(0.5, error));
    EXPECT_NE(error.find("cloud_assets/cloud_imagesheet_2x.json"), std::string::npos) << error;
    // The description is read for the chosen scale only, unlike the required pictures, which must
    // be there at any scale.
    EXPECT_TRUE(load(1, error)) << "the other scales still load";
}

// Frames that are not finite or lie outside the sheet would give a dashboard without icons,
// labels or a close button: the description is refused and the theme fails with its name.
TEST_F(Theme, ADescriptionWithFramesOffTheSheetFailsWithItsName) {
    // In turn: x plus width overflows a double to infinity (1e308 + 1e308); 500 + 60 = 560 goes
    // past the 512 wide sheet; x is negative; the height alone is far too large.
    const char* frames[] = {
        R"({"name":"button_close@2x","x":1e308,"y":1e308,"width":1e308,"height":1e308})",
        R"({"name":"button_close@2x","x":500,"y":0,"width":60,"height":60})",
        R"({"name":"button_close@2x","x":-2,"y":0,"width":60,"height":60})",
        R"({"name":"button_close@2x","x":0,"y":0,"width":60,"height":1e308})",
    };
    for (const char* frame : frames) {
        const std::string dir = assetsWithout("cloud_imagesheet_2x.json");
        std::ofstream(dir + "/cloud_assets/cloud_imagesheet_2x.json")
            << R"({"sheetContentWidth":512,"sheetContentHeight":512,"frames":[)" << frame << "]}";
        makeStage(dir);
        std::string error;
        EXPECT_FALSE(load(0.5, error)) << frame;
        // The message counts frames from 1, so the only frame in the list is frame 1.
        EXPECT_NE(
            error.find("cloud_imagesheet_2x.json cannot be read (frame 1 is outside the sheet)"),
            std::string::npos)
            << error;
    }
}

struct LookupCase {
    double contentScale;
    const char* name;
    // Empty if the name must not be found.
    std::optional<int> frame;
};

class ThemeLookup : public Theme, public testing::WithParamInterface<LookupCase> {};

TEST_P(ThemeLookup, FramesAreFoundByTheirSuffixedNamesOnly) {
    makeStage();
    const dashboard::Theme t = loaded(GetParam().contentScale);
    EXPECT_EQ(t.sheetInfo.getFrameIndex(GetParam().name), GetParam().frame);
}

// Indices count from 1: button_close is the first and popup_confirm the last of the 21 frames. A
// name with the wrong suffix is not found, so names must be built with the theme's own suffix. The
// scroll bar pictures have no frame at any scale.
INSTANTIATE_TEST_SUITE_P(
    Names, ThemeLookup,
    testing::Values(LookupCase{1, "halvane_logo", 5}, LookupCase{1, "halvane_logo@2x", {}},
                    LookupCase{0.5, "halvane_logo@2x", 5}, LookupCase{0.5, "halvane_logo", {}},
                    LookupCase{0.25, "halvane_logo@4x", 5}, LookupCase{0.25, "dash_news@4x", 14},
                    LookupCase{1, "button_close", 1}, LookupCase{0.5, "popup_confirm@2x", 21},
                    LookupCase{1, "scrollbar_bg", {}}, LookupCase{0.5, "scrollbar_pat@2x", {}}));

TEST_F(Theme, ListsCarryTheSheetsSuffixAndTheirTags) {
    makeStage();
    const dashboard::Theme t = loaded(0.5);
    ASSERT_EQ(t.enabledFeatures.size(), 4u);
    // The order is checked as well as the tags; the tags do not rise with the position.
    const std::pair<const char*, int> dashboardRows[] = {{"dash_achievements@2x", 1000},
                                                         {"dash_leaderboards@2x", 1003},
                                                         {"dash_friends@2x", 1001},
                                                         {"dash_news@2x", 1006}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.enabledFeatures[i].icon, dashboardRows[i].first);
        EXPECT_EQ(t.enabledFeatures[i].tag, dashboardRows[i].second);
    }
    EXPECT_EQ(t.accountEnabledFeatures[1].description, "Friends");
    EXPECT_EQ(t.profileEnabledFeatures[0].icon, "dash_friends_over@2x");
    EXPECT_EQ(t.profileEnabledFeatures[1].tag, 2003);
    EXPECT_EQ(t.interfaceImage(1).icon, "halvane_logo@2x");
    EXPECT_EQ(t.interfaceImage(10).icon, "popup_cancel@2x");
    EXPECT_EQ(t.interfaceImage(12).tag, 1200);
    // interfaceImage counts from 1 and gives an entry with an empty icon beyond the twelfth
    // instead of failing.
    EXPECT_EQ(t.interfaceImage(13).icon, "") << "past the end";
    // Every picture a list names is in the sheet, except the two scroll bar pictures.
    for (const auto* list : {&t.enabledFeatures, &t.profileEnabledFeatures, &t.interfaceImages})
        for (const auto& f : *list)
            if (f.internal != "scrollbg" && f.internal != "scrollbgfill") {
                EXPECT_TRUE(t.sheetInfo.getFrameIndex(f.icon)) << f.icon;
            }
}

TEST_F(Theme, PicturesAreDrawnFromTheSheetAtTheirScale) {
    makeStage();
    const dashboard::Theme t = loaded(0.25);
    // globalScale / 4 is 0.25 / 4 = 0.0625, so the 600 pixels of the logo come out 37.5 wide,
    // which is the 150.0 / 4 expected below.
    auto logo = t.newPicture(stage->root(), t.interfaceImage(1).icon, t.globalScale / 4);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->frame(), 5);
    EXPECT_DOUBLE_EQ(logo->contentBounds().xMax - logo->contentBounds().xMin, 150.0 / 4)
        << "the untrimmed 600 pixels at a sixteenth";
    // newPicture can give back nothing, so callers have to test the result before they use it.
    EXPECT_FALSE(t.newPicture(stage->root(), t.interfaceImage(3).icon, 1));
}

TEST_F(Theme, FontsColoursAndTexts) {
    makeStage();
    const dashboard::Theme t = loaded(1);
    EXPECT_EQ(t.MAIN_FONT, "HelveticaNeue-Medium");
    EXPECT_EQ(t.BOLDC_FONT, "HelveticaNeue-CondensedBold");
    EXPECT_EQ(t.TEXT_BASELINE_CORRECTION, 0);
    EXPECT_EQ(t.OVERLAY_COLOR.a, 200);
    EXPECT_EQ(t.TITLE_OCOLOR.g, 126);
    EXPECT_EQ(t.NO_SCORES_TEXT, "No scores.");
    EXPECT_EQ(t.TRANSITION_TIME, 400);
    EXPECT_EQ(t.LOGO_PADDING.y, 53);

    // Called directly, because load() has no way to pass a build platform. On Android the named
    // fonts give way to the system fonts and the text baseline is corrected by -2 instead of 0.
    auto android = provider::halvaneCloudConfiguration(
        *stage, {.contentScale = 1, .buildPlatform = "Android"});
    ASSERT_TRUE(android) << android.error();
    EXPECT_EQ(android->BOLD_FONT, platform::systemFontBold);
    EXPECT_EQ(android->COND_FONT, platform::systemFont);
    EXPECT_EQ(android->TEXT_BASELINE_CORRECTION, -2);
}

} // namespace
