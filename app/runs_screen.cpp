#include "app/runs_screen.h"

#include "platform/base/device_info.h"
#include "platform/base/log.h"
#include "platform/display/controls.h"
#include "timing/run_text.h"

namespace app {

std::vector<std::string> runRows(const std::vector<timing::RunResult>& outing,
                                 const std::vector<timing::RunResult>& bests) {
    std::vector<std::string> rows = {"This outing"};
    for (const auto& r : outing)
        rows.push_back(timing::runRowText(r));
    if (outing.empty()) rows.push_back("No run yet");
    if (!bests.empty()) rows.push_back("Best ever");
    for (const auto& r : bests)
        rows.push_back(timing::runRowText(r));
    return rows;
}

RunsScreen::RunsScreen(platform::Stage& stage, int index)
    : _stage(stage), _tableView(tableView::create(stage)), _group(stage.root().newGroup()) {
    stage.root().insert(index, _group);
    _group->name = "runsScreen";
    _group->setAlpha(0);
    auto background = _group->newImage("bg.jpg", 0, 0);
    // Over the main screen: touches must not reach the band and the buttons below.
    background->setTouchListener([](const platform::TouchEvent&) { return true; });
    _listContainer = _group->newGroup();

    // Laid out on the background's width, as the laps screen is, whichever the orientation
    // when it is first shown.
    const auto page = background->contentBounds();
    auto navBar = _group->newImage("navBar.png");
    navBar->setReferencePoint(platform::ReferencePoint::TopCenter);
    navBar->setPosition((page.xMin + page.xMax) / 2, stage.screenOriginY() + 24);
    const auto bar = navBar->contentBounds();
    const double barMiddle = (bar.yMin + bar.yMax) / 2;
    auto title = _group->newText(" Runs", 0, 0, platform::systemFontBold, 16);
    title->setTextColor({255, 255, 255, 255});
    title->setPosition((bar.xMin + bar.xMax) / 2, barMiddle);
    title->name = "runsTitle";

    platform::ButtonOptions backLook;
    backLook.defaultFile = "backButton.png";
    backLook.overFile = "backButton_over.png";
    backLook.onRelease = [this, alive = _liveness.watch()](const platform::TouchEvent&) {
        if (alive) hide();
        return true;
    };
    auto back = platform::newButton(*_group, std::move(backLook));
    back->setReferencePoint(platform::ReferencePoint::CenterLeft);
    back->setPosition(10, barMiddle);
    back->name = "runsBackButton";
}

RunsScreen::~RunsScreen() {
    _group->removeSelf();
}

void RunsScreen::_fillList(const std::vector<std::string>& rows) {
    if (_list) _list->group->removeSelf();
    const char* font =
        platform::device().platformName == "Android" ? "AverageMonoBold" : "AverageMono-Bold";
    _list =
        _tableView->newList({.data = rows,
                             .defaultImage = "listItemBg_white.png",
                             .over = "listItemBg_white.png",
                             .onRelease = [](const platform::TouchEvent&) { return true; },
                             .top = _stage.screenOriginY() + 60,
                             .bottom = _stage.screenOriginY(),
                             .callback =
                                 [font](const std::string& item, platform::Group& row) {
                                     auto text = row.newText(item, 0, 0, font, 10);
                                     text->setTextColor({255, 255, 255, 255});
                                     text->setReferencePoint(platform::ReferencePoint::CenterLeft);
                                     text->setPosition(10, 20);
                                     return text;
                                 }});
    _listContainer->insert(_list->group);
    _rows = rows;
}

void RunsScreen::show(const std::vector<std::string>& rows) {
    _fillList(rows);
    _group->setAlpha(1);
    platform::log("runs screen shown");
}

void RunsScreen::update(const std::vector<std::string>& rows) {
    if (isShown()) _fillList(rows);
}

void RunsScreen::hide() {
    _group->setAlpha(0);
    platform::log("runs screen closed");
}

} // namespace app
