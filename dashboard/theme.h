// The dashboard's theme `conf`: one read-only record of the asset scale, the loaded image sheet
// and its description, the feature lists, the interface images, the layout constants, the
// fonts, the colours and the empty-list texts. Its loader, halvaneCloudConfiguration in
// provider/theme_loader.h, fills it once when the provider loads; every screen, dialog and
// banner reads it.
//
//   const dashboard::Theme& conf = delegate.conf();
//   auto logo = conf.newPicture(group, conf.interfaceImage(1).icon, conf.globalScale / 4);
#pragma once

#include "platform/display/display.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dashboard {

// Section numbers: what the provider's `_currentSection` holds while a window is up (0 for
// nothing). Each window sets its own number when shown and 0 when hidden.
inline constexpr int S_DASHBOARD = 1;
inline constexpr int S_ACHIEVEMENTS = 2;
inline constexpr int S_FRIENDS = 3;
inline constexpr int S_MESSAGES = 4;
inline constexpr int S_LEADERBOARDS = 5;
inline constexpr int S_LEADERBOARD_DETAILS = 6;
inline constexpr int S_NOTIFICATIONS = 7;
inline constexpr int S_SOCIAL = 8;
inline constexpr int S_NEWS = 9;
inline constexpr int S_WELCOME = 10;
inline constexpr int S_LOGIN = 11;
inline constexpr int S_REGISTER = 12;
inline constexpr int S_UNLOCK_ACHIEVEMENT = 13;
inline constexpr int S_POST_HIGHSCORE = 14;

// One entry of a feature list or of the interface images. `icon` already carries the
// sheet's file suffix ("dash_news@2x" on the 2x sheet).
struct Feature {
    std::string description{};
    std::string internal{};
    std::string icon{};
    int tag = 0;
};

// A sheet description: the frames of one sheet image and where each named picture lies.
struct SheetInfo {
    platform::SheetOptions sheet{};
    std::map<std::string, int, std::less<>> frameIndex{};

    // The frames, in the form the stage's sheet loader takes.
    const platform::SheetOptions& getSheet() const { return sheet; }
    // The 1-based frame number of a picture name; none for a name the sheet does not hold.
    std::optional<int> getFrameIndex(std::string_view name) const;
};

struct Theme {
    // The asset scale, chosen by the content scale in x.
    std::string assetSuffix = "1";
    std::string fileSuffix{};
    double globalScale = 1;

    // The files that must all be present under "cloud_assets/".
    std::vector<std::string> cloudAssets{};
    // The common stem of the sheet descriptions; setTheme stores its name here.
    std::string theme = "cloud_assets.cloud_imagesheet";
    SheetInfo sheetInfo{};
    std::shared_ptr<platform::ImageSheet> cloudSheet{};

    std::vector<Feature> enabledFeatures{};
    std::vector<Feature> accountEnabledFeatures{};
    std::vector<Feature> profileEnabledFeatures{};
    std::vector<Feature> interfaceImages{};

    // Layout, in content units (TRANSITION_TIME in milliseconds).
    int TRANSITION_TIME = 400;
    double WINDOW_PADDING = 20;
    double CORNER_RADIUS = 10;
    double CORNER_UNDERLAP = 21;
    double SEPARATOR_HEIGHT = 15;
    double PADDING_LEFT = 26;
    double STATUSBAR_HEIGHT = 130;
    double NAVBAR_HEIGHT = 43;
    struct Point {
        double x = 0, y = 0;
    };
    Point LOGO_PADDING{45, 53};

    std::string MAIN_FONT{};
    std::string BOLD_FONT{};
    std::string REGULAR_FONT{};
    std::string BOLDC_FONT{};
    std::string COND_FONT{};
    // Added to the y of every text centred on a line.
    double TEXT_BASELINE_CORRECTION = 0;

    platform::Color BASE_COLOR{};
    platform::Color SUB_COLOR{};
    platform::Color BORDER_COLOR{};
    platform::Color TITLE_COLOR{};
    platform::Color TITLE_OCOLOR{};
    platform::Color STATUSBAR_COLOR{};
    platform::Color NAVBAR_COLOR{};
    platform::Color TOPSEP_COLOR{};
    platform::Color NAVSEP_COLOR{};
    platform::Color PROFILE_STROKE_COLOR{};
    platform::Color TABLETEXT_COLOR{};
    platform::Color TABLETEXTS_COLOR{};
    platform::Color OVERLAY_COLOR{};

    std::string NO_LEADERBOARDS_TEXT{};
    std::string NO_ACHIEVEMENTS_TEXT{};
    std::string NO_SCORES_TEXT{};
    std::string NO_FRIENDS_TEXT{};
    std::string NO_NEWS_TEXT{};

    // The interface image at a 1-based position (1: logo, 2: close button, ...); an empty
    // entry for a position that does not exist.
    const Feature& interfaceImage(int position) const;
    // A picture of the sheet by its (suffixed) name, drawn at scale in both directions, added
    // on top of group. Null when the sheet does not hold the name.
    std::shared_ptr<platform::Image> newPicture(platform::Group& group, std::string_view name,
                                                double scale) const;
};

} // namespace dashboard
