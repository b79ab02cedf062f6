// The theme loader `halvaneCloudConfiguration`, which fills the theme record of
// dashboard/theme.h: chooses the asset scale from the content scale in x, checks that the five
// required files are under "cloud_assets/", loads the sheet description (JSON) and the sheet
// image of that scale, and fills the feature lists, the interface images, the layout constants,
// the fonts, the colours and the empty-list texts.
//
//   auto theme = provider::halvaneCloudConfiguration(stage, {.contentScale = 0.5});
//   if (!theme) platform::log(theme.error());
#pragma once

#include "common/result.h"
#include "dashboard/theme.h"

#include "platform/display/stage.h"

#include <optional>
#include <string>
#include <string_view>

namespace provider {

inline constexpr const char* MISSING_ASSETS_ERROR =
    "ERROR: one or more required files do not exist in the cloud_assets directory.";

struct ThemeOptions {
    // Content units per screen pixel; none: the stage's.
    std::optional<double> contentScale{};
    // "Android" selects the system fonts and a baseline correction of -2.
    std::string buildPlatform{};
};

// The asset scale for a content scale in x: "1", "" and 1 above 0.6; "2", "@2x" and 0.5 above
// 0.25 up to 0.6; "4", "@4x" and 0.25 at 0.25 and below.
struct AssetScale {
    std::string assetSuffix;
    std::string fileSuffix;
    double globalScale;
};
AssetScale assetScaleFor(double contentScale);

// A sheet description from its JSON text: {"sheetContentWidth", "sheetContentHeight",
// "frames": [{"name", "x", "y", "width", "height", ["sourceX", ...]}]}. The reason when the
// text is not such a description.
common::Result<dashboard::SheetInfo> parseSheetInfo(std::string_view text);

// The message to show when a required file is missing or the description is unreadable.
common::Result<dashboard::Theme> halvaneCloudConfiguration(platform::Stage& stage,
                                                           const ThemeOptions& options);

} // namespace provider
