/*
 * Provides the frame shared by full-screen lists: background, list, navigation bar, title and back
 * button in one group under the stage's root. The constructor builds the frame once and leaves it
 * hidden through alpha 0. show fills the list and reveals the group, update refills it only while
 * shown, and hide just makes it transparent again. The rows are rebuilt from scratch at each fill.
 */
#include "app/list_screen.h"

#include "platform/base/device_info.h"
#include "platform/base/log.h"
#include "platform/display/controls.h"

#include <string_view>

namespace app {

// Returns the 1-based place just above the topmost child bearing one of the names, or 1, the
// bottom, when none matches. Later matches overwrite earlier ones, so the order of names is
// irrelevant: with matches at 1 and 3 the result is 4.
int indexOver(platform::Group& root, std::initializer_list<const char*> names) {
    int index = 1;
    for (int i = 1; i <= root.numChildren(); ++i) {
        const auto child = root.child(i);
        if (!child) continue;
        for (std::string_view name : names)
            if (child->name == name) index = i + 1;
    }
    return index;
}

ListScreen::ListScreen(platform::Stage& stage, int index, Look look)
    : _stage(stage), _look(std::move(look)), _tableView(tableView::create(stage)),
      _group(stage.root().newGroup()) {
    stage.root().insert(index, _group);
    _group->name = _look.name + "Screen";
    _group->setAlpha(0);
    auto background = _group->newImage("bg.jpg", 0, 0);
    // Over the main screen: touches must not reach the band and the buttons below.
    background->setTouchListener([](const platform::TouchEvent&) { return true; });
    // Created between the background and the bar, so lists inserted later lie over the first and
    // under the second.
    _listContainer = _group->newGroup();

    const auto page = background->contentBounds();
    auto navBar = _group->newImage("navBar.png");
    navBar->setReferencePoint(platform::ReferencePoint::TopCenter);
    navBar->setPosition(_look.barOnBackground ? (page.xMin + page.xMax) / 2
                                              : stage.contentWidth() / 2,
                        stage.screenOriginY() + 24);
    // Measured only after the bar is in place, because the title, the back button and barMiddle()
    // all align to these bounds.
    const auto bar = navBar->contentBounds();
    _barMiddle = (bar.yMin + bar.yMax) / 2;
    auto title = _group->newText(_look.title, 0, 0, platform::systemFontBold, 16);
    title->setTextColor({255, 255, 255, 255});
    title->setPosition((bar.xMin + bar.xMax) / 2, _barMiddle);
    title->name = _look.name + "Title";

    platform::ButtonOptions backLook;
    backLook.defaultFile = "backButton.png";
    backLook.overFile = "backButton_over.png";
    // The button can outlive this object, since display objects are shared, so alive guards the
    // call to hide.
    backLook.onRelease = [this, alive = _liveness.watch()](const platform::TouchEvent&) {
        if (alive) hide();
        return true;
    };
    auto back = platform::newButton(*_group, std::move(backLook));
    back->setReferencePoint(platform::ReferencePoint::CenterLeft);
    back->setPosition(10, _barMiddle);
    back->name = _look.name + "BackButton";
}

ListScreen::~ListScreen() {
    _group->removeSelf();
}

// Takes the previous list off the display first; otherwise the old rows would stay beneath the new
// ones.
void ListScreen::_fillList(const std::vector<std::string>& rows) {
    if (_list) _list->group->removeSelf();
    const char* font =
        platform::device().platformName == "Android" ? "AverageMonoBold" : "AverageMono-Bold";
    // The callback captures font and size by value, so it does not depend on this call's locals or
    // on the screen when a row is drawn.
    _list = _tableView->newList(
        {.data = rows,
         .defaultImage = "listItemBg_white.png",
         .over = "listItemBg_white.png",
         .onRelease = [](const platform::TouchEvent&) { return true; },
         .top = _stage.screenOriginY() + 60,
         .bottom = _stage.screenOriginY(),
         .callback =
             [font, size = _look.fontSize](const std::string& item, platform::Group& row) {
                 auto text = row.newText(item, 0, 0, font, size);
                 text->setTextColor({255, 255, 255, 255});
                 text->setReferencePoint(platform::ReferencePoint::CenterLeft);
                 text->setPosition(10, 20);
                 return text;
             }});
    _listContainer->insert(_list->group);
    _rows = rows;
}

// Fills before revealing, so the rows of an earlier showing are not seen.
void ListScreen::show(const std::vector<std::string>& rows) {
    _fillList(rows);
    _group->setAlpha(1);
    platform::log(_look.name + " screen shown");
}

// A hidden screen can skip the work because show brings its own rows.
void ListScreen::update(const std::vector<std::string>& rows) {
    if (isShown()) _fillList(rows);
}

void ListScreen::hide() {
    _group->setAlpha(0);
    platform::log(_look.name + " screen closed");
}

} // namespace app
