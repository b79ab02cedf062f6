/*
 * Fills the theme record step by step and stops at the first failure, which it returns as text.
 * The content scale picks a suffix, the suffix picks one sheet description and one image, and the
 * parsed frames are handed to the stage together with that image. Only then come the values that
 * cannot fail: icon lists, fonts, colours and texts. Nothing half filled gets out, since the
 * record is local until the end.
 */
#include "provider/theme_loader.h"

#include "platform/base/json.h"
#include "platform/base/storage/atomic_file.h"

#include <cmath>

namespace provider {

namespace detail {

// The JSON descriptions are not listed here, so a missing one passes the presence check and is
// reported later, when the description is read.
const char* const CLOUD_ASSETS[] = {"cloud_imagesheet_1x.png", "cloud_imagesheet_2x.png",
                                    "cloud_imagesheet_4x.png", "mask-320x366.png",
                                    "mask-portrait.png"};

// Treats a value of another type like a missing key: "12" in quotes yields nothing. The caller
// decides what that means, a default of 0 for the sheet size or a refusal for a frame's position
// and size.
std::optional<double> number(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Joins the suffix to each icon stem: "dash_news" with "@2x" is stored as "dash_news@2x", and with
// the empty suffix it stays as it is. Row order is kept.
std::vector<dashboard::Feature>
features(std::initializer_list<std::tuple<const char*, const char*, const char*, int>> rows,
         const std::string& fileSuffix) {
    std::vector<dashboard::Feature> out;
    for (const auto& [description, internal, icon, tag] : rows)
        out.push_back({description, internal, std::string(icon) + fileSuffix, tag});
    return out;
}

} // namespace detail

// The value is content units per pixel, so a denser screen gives a smaller number: 0.5 picks the
// "2" set. Exactly 0.25 fails the strict first test and falls to "4". Anything neither range
// takes, such as 0.8, keeps the starting values.
AssetScale assetScaleFor(double contentScale) {
    AssetScale scale{"1", "", 1};
    if (contentScale > 0.25 && contentScale <= 0.6) {
        scale = {"2", "@2x", 0.5};
    } else if (contentScale <= 0.25) {
        scale = {"4", "@4x", 0.25};
    }
    return scale;
}

// One bad frame fails the whole description. The message counts frames from 1, taking the number
// of frames accepted so far plus 1. An empty frames array is accepted.
common::Result<dashboard::SheetInfo> parseSheetInfo(std::string_view text) {
    const auto json = platform::decodeJson(text);
    if (!json || !json->is_object() || !json->contains("frames") || !(*json)["frames"].is_array()) {
        return common::fail("not a sheet description", common::ErrorKind::Invalid);
    }
    dashboard::SheetInfo info;
    // A size that is missing or not a number becomes 0, which switches off the bounds test for
    // that side below.
    info.sheet.sheetContentWidth = detail::number(*json, "sheetContentWidth").value_or(0);
    info.sheet.sheetContentHeight = detail::number(*json, "sheetContentHeight").value_or(0);
    const double sheetW = info.sheet.sheetContentWidth, sheetH = info.sheet.sheetContentHeight;
    for (const auto& f : (*json)["frames"]) {
        const auto x = detail::number(f, "x"), y = detail::number(f, "y");
        const auto w = detail::number(f, "width"), h = detail::number(f, "height");
        auto name = f.is_object() ? f.find("name") : f.end();
        // The presence tests come first because the size tests dereference the optionals. Width
        // and height must be above 0, while x and y may be 0.
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0 || name == f.end() || !name->is_string()) {
            return common::fail("frame " + std::to_string(info.sheet.frames.size() + 1) +
                                    " is not a frame",
                                common::ErrorKind::Invalid);
        }
        // A frame lies on the sheet (one of no stated size only within finite bounds).
        if (!std::isfinite(*x + *y + *w + *h + sheetW + sheetH) || *x < 0 || *y < 0 ||
            (sheetW > 0 && *x + *w > sheetW) || (sheetH > 0 && *y + *h > sheetH)) {
            // On a sheet 100 wide, a frame at x 90 with width 20 reaches 110 and ends here; at x
            // 80 it ends exactly on 100 and passes.
            return common::fail("frame " + std::to_string(info.sheet.frames.size() + 1) +
                                    " is outside the sheet",
                                common::ErrorKind::Invalid);
        }
        platform::SheetFrame frame{.x = *x, .y = *y, .width = *w, .height = *h};
        // The four source values are optional: a missing one stays unset and does not reject the
        // frame.
        frame.sourceX = detail::number(f, "sourceX");
        frame.sourceY = detail::number(f, "sourceY");
        frame.sourceWidth = detail::number(f, "sourceWidth");
        frame.sourceHeight = detail::number(f, "sourceHeight");
        frame.name = name->get<std::string>();
        // Runs before the push, while the list size is still the count of earlier frames and the
        // name has not been moved away. The first frame gets index 1, not 0.
        info.frameIndex.emplace(frame.name, int(info.sheet.frames.size()) + 1);
        info.sheet.frames.push_back(std::move(frame));
    }
    return info;
}

// A content scale given in the options wins over the stage's own, which makes the choice of sheet
// independent of the screen.
common::Result<dashboard::Theme> halvaneCloudConfiguration(platform::Stage& stage,
                                                           const ThemeOptions& options) {
    dashboard::Theme t;
    // 1. The asset scale.
    const AssetScale scale = assetScaleFor(options.contentScale.value_or(stage.contentScaleX()));
    t.assetSuffix = scale.assetSuffix;
    t.fileSuffix = scale.fileSuffix;
    t.globalScale = scale.globalScale;
    // 2. All five files, whatever scale was chosen.
    for (const char* name : detail::CLOUD_ASSETS) {
        t.cloudAssets.emplace_back(name);
        if (!stage.pathForFile(std::string("cloud_assets/") + name)) {
            return common::fail(MISSING_ASSETS_ERROR, common::ErrorKind::NotFound);
        }
    }
    // 3. The sheet of this scale and its description.
    t.theme = "cloud_assets.cloud_imagesheet";
    // Uses assetSuffix, not fileSuffix: scale "2" gives "cloud_assets/cloud_imagesheet_2x", to
    // which ".json" and ".png" are added.
    const std::string stem = "cloud_assets/cloud_imagesheet_" + t.assetSuffix + "x";
    const auto path = stage.pathForFile(stem + ".json");
    const auto text = path ? platform::readWholeFile(*path) : std::nullopt;
    // No path, an unreadable file and a refused description all end up as a failed result, so the
    // one test below covers the three.
    auto info = text ? parseSheetInfo(*text)
                     : common::Result<dashboard::SheetInfo>(common::fail("missing"));
    if (!info)
        return common::fail("ERROR: the sheet description " + stem + ".json cannot be read (" +
                            info.error() + ").");
    // Has to be stored before the image sheet is made, because getSheet is called on the theme's
    // copy.
    t.sheetInfo = std::move(*info);
    t.cloudSheet = stage.newImageSheet(stem + ".png", t.sheetInfo.getSheet());
    // Present and readable is what the theme needs; the pixels are decoded when first drawn,
    // so a start that shows no dashboard does not pay for the sheet.
    if (!t.cloudSheet->opened()) {
        return common::fail("ERROR: the sheet " + stem + ".png cannot be loaded.");
    }
    // 4. Feature lists and interface images, each icon with the sheet's suffix.
    const std::string& fs = t.fileSuffix;
    t.enabledFeatures =
        detail::features({{"Achievements", "achievements", "dash_achievements", 1000},
                          {"Leaderboards", "leaderboards", "dash_leaderboards", 1003},
                          {"Friends", "friends", "dash_friends", 1001},
                          {"News", "news", "dash_news", 1006}},
                         fs);
    // The same four rows as enabledFeatures with Friends ahead of Leaderboards. A tag belongs to
    // the feature and not to its place: Friends stays 1001 in both.
    t.accountEnabledFeatures =
        detail::features({{"Achievements", "achievements", "dash_achievements", 1000},
                          {"Friends", "friends", "dash_friends", 1001},
                          {"Leaderboards", "leaderboards", "dash_leaderboards", 1003},
                          {"News", "news", "dash_news", 1006}},
                         fs);
    // Descriptions are empty here, so entries are told apart by internal name. Tags are unique
    // within one list only: 1000 is popup_cancel here and Achievements in the lists above.
    t.interfaceImages = detail::features({{"", "logo", "halvane_logo", 100},
                                          {"", "closebutton", "button_close", 200},
                                          {"", "scrollbg", "scrollbar_bg", 300},
                                          {"", "scrollbgfill", "scrollbar_pat", 400},
                                          {"", "achievements", "dash_achievements", 500},
                                          {"", "leaderboards", "dash_leaderboards", 600},
                                          {"", "deletebutton", "button_delete", 700},
                                          {"", "friends", "dash_friends", 800},
                                          {"", "deletebutton_over", "button_delete_over", 900},
                                          {"", "popup_cancel", "popup_cancel", 1000},
                                          {"", "popup_confirm", "popup_confirm", 1100},
                                          {"", "news", "dash_news", 1200}},
                                         fs);
    t.profileEnabledFeatures = detail::features({{"Friends", "friends", "dash_friends_over", 2002},
                                                 {"News", "news", "dash_news_over", 2003}},
                                                fs);
    // 5. Layout constants keep their values; fonts, colours, texts.
    const bool android = options.buildPlatform == "Android";
    // On Android the five faces shrink to two, the system font and its bold. The platform name is
    // compared exactly, so any other text, the empty default included, selects the Helvetica Neue
    // faces.
    t.MAIN_FONT = android ? platform::systemFont : "HelveticaNeue-Medium";
    t.BOLD_FONT = android ? platform::systemFontBold : "HelveticaNeue-Bold";
    t.REGULAR_FONT = android ? platform::systemFont : "HelveticaNeue";
    t.BOLDC_FONT = android ? platform::systemFontBold : "HelveticaNeue-CondensedBold";
    t.COND_FONT = android ? platform::systemFont : "HelveticaNeue-CondensedBlack";
    // Added to a text's y, as the welcome dialog does, so -2 lifts the text by 2 units.
    t.TEXT_BASELINE_CORRECTION = android ? -2 : 0;
    t.BASE_COLOR = {48, 48, 48, 255};
    t.SUB_COLOR = {38, 38, 38, 255};
    t.BORDER_COLOR = {153, 153, 153, 255};
    t.TITLE_COLOR = {204, 204, 204, 255};
    t.TITLE_OCOLOR = {244, 126, 32, 255};
    t.STATUSBAR_COLOR = {0, 0, 0, 255};
    t.NAVBAR_COLOR = {69, 69, 69, 255};
    t.TOPSEP_COLOR = {102, 102, 102, 255};
    t.NAVSEP_COLOR = {178, 178, 178, 255};
    t.PROFILE_STROKE_COLOR = {189, 189, 189, 255};
    t.TABLETEXT_COLOR = {76, 76, 76, 255};
    t.TABLETEXTS_COLOR = {125, 125, 125, 255};
    // The one colour here that is not opaque: its alpha is 200 of 255.
    t.OVERLAY_COLOR = {147, 147, 147, 200};
    t.NO_LEADERBOARDS_TEXT = "No leaderboards defined.";
    t.NO_ACHIEVEMENTS_TEXT = "No achievements defined.";
    t.NO_SCORES_TEXT = "No scores.";
    t.NO_FRIENDS_TEXT = "No friends found.";
    t.NO_NEWS_TEXT = "No news found.";
    return t;
}

} // namespace provider
