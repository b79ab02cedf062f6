// The frame that the five list screens share: the window with its header block (logo button,
// user name, counters, points), the navigation bar (game logo, game name, section icon,
// title), the masked list with the screen's rows, the close button, the remote game logo and
// the back slide. A screen holds one ListScreen and builds it anew on every show.
//
//   _frame.show(d, {.section = S_NEWS, .slot = &DisplaySlots::_newsDisplayGroup,
//                   .iconPosition = 12, .title = "NEWS", .rows = rows,
//                   .onRowRender = [records](int i, platform::Group& row) { ... }});
#pragma once

#include "dashboard/delegate.h"
#include "dashboard/tag_controls.h"

#include "platform/base/json.h"
#include "platform/base/liveness.h"
#include "platform/display/table_view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dashboard {

// The list's rectangle (content units) and its mask in one layout.
struct ListRect {
    double top = 0, left = 0, width = 0, height = 0;
    const char* mask = "";
};
ListRect listRect(bool portrait);

// The list screens' own tags: the section icon shares the achievements image's tag (500); the
// title of the scores screen is a control of its own.
inline constexpr int SECTION_ICON_TAG = 500;
inline constexpr int TITLE_TAG = 510;

// The file that the remote game logo is stored as, in the temporary directory.
inline constexpr const char* GAME_LOGO_FILE = "gameLogo.png";

// Where the back controls of a screen lead.
enum class BackTo { dashboard, leaderboards };

struct ListSetup {
    int section = 0;
    // The screen's display slot on the provider.
    Slot slot = nullptr;
    // The section icon's position in the theme's interfaceImages.
    int iconPosition = 0;
    std::string title{};
    BackTo back = BackTo::dashboard;
    // The section icon and the title go back too (the scores screen).
    bool navigationGoesBack = false;
    // Shown by the first counter instead of the number of friends.
    std::optional<int> firstCounter{};
    // The section icon's tag (the news icon keeps its own).
    int iconTag = SECTION_ICON_TAG;
    // The rows, in list order (never empty: a screen lists its placeholder instead).
    std::vector<platform::TableRow> rows{};
    platform::RowRenderer onRowRender{};
    platform::RowListener onRowEvent{};
    // The screen group's name in dumps (the module's name).
    std::string name{};
};

// The fill of the row at a position (from 1): light grey for odd rows, lighter for even ones.
platform::TableRow listRow(int position, double height = 36);

// A record's text field, as platform::plainName leaves it; "" when it lacks it or it is not a
// text.
std::string textField(const platform::Json& record, const char* key);
// A record's number field digit-grouped; "0" when it lacks it. A text that reads as a number
// is grouped like one; any other text is shown as it is.
std::string groupedField(const platform::Json& record, const char* key);
// The records of a list; a value that is not a list has none.
std::vector<platform::Json> recordsOf(const platform::Json& list);

class ListScreen {
public:
    ListScreen() = default;
    ~ListScreen();
    ListScreen(const ListScreen&) = delete;
    ListScreen& operator=(const ListScreen&) = delete;

    // Sets the provider's section and visible, replaces the screen's group in its slot by a
    // new one built at x = 0, shows the overlay and asks for the game logo.
    void show(Delegate& d, ListSetup setup);
    // Section 0, visible false, the group removed, the overlay hidden.
    void hide();
    // The forward slide to the screen in slot, which its show has just built.
    void forwardTo(Slot slot);

    // The provider of the last show.
    Delegate* delegate = nullptr;
    // The group and the list of the last build (they may have left the screen since).
    const std::shared_ptr<platform::Group>& group() const { return _group; }
    const std::shared_ptr<platform::TableView>& list() const { return _list; }
    // Lives as long as this frame: callbacks that may outlive the screen hold it weakly.
    platform::Liveness::Watch alive() const { return _liveness.watch(); }
    // The last build is the screen up: its section is the provider's window section (a banner
    // passing over it leaves it so) and it is in its slot on the stage. A build that is
    // sliding out takes no more actions.
    bool isShown() const;

private:
    // A row callback that runs only while this screen exists: the screens' callbacks hold the
    // provider by reference.
    template <typename Callback> Callback guarded(Callback fn) const {
        if (!fn) return fn;
        return [alive = alive(), fn = std::move(fn)](auto&&... args) {
            if (alive) fn(std::forward<decltype(args)>(args)...);
        };
    }
    void build(Delegate& d, platform::Group& g);
    // The header block: the logo button, the user name, the counters and the points; the
    // name ends before closeLeft, the close button's left edge.
    void header(Delegate& d, platform::Group& g, bool portrait, double closeLeft);
    // The logo button at its middle y and the separator right of it; returns its right edge.
    double logoButton(Delegate& d, platform::Group& g, double y);
    std::shared_ptr<platform::Text> userName(Delegate& d, platform::Group& g, double left,
                                             double y);
    void counters(Delegate& d, platform::Group& g, double left, double y);
    // Returns where the user name must end before the points: their separator's left edge in
    // landscape, the content width in portrait (they stand under the name).
    double points(Delegate& d, platform::Group& g, bool portrait, double left, double logoY);
    // Null when the theme lacks its picture.
    std::shared_ptr<platform::DisplayObject> closeButton(Delegate& d, platform::Group& g);
    void navigationBar(Delegate& d, platform::Group& g, double top);
    void goBack();
    void requestLogo(Delegate& d, double x, double y);

    ListSetup _setup{};
    std::shared_ptr<platform::Group> _group{};
    std::shared_ptr<platform::TableView> _list{};
    std::shared_ptr<TagControls> _controls{};
    platform::Liveness _liveness;
};

} // namespace dashboard
