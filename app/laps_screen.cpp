#include "app/laps_screen.h"

#include "platform/base/device_info.h"
#include "platform/base/log.h"
#include "platform/display/controls.h"
#include "timing/lap_text.h"

#include <cmath>

namespace app {

namespace detail {

std::string column(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

} // namespace detail

std::vector<std::string> lapRows(const timing::LapSummary& summary, std::size_t sectorLines,
                                 double bestEverS) {
    constexpr std::size_t NUMBER = 4, TIME = 9;
    std::vector<std::string> rows;
    std::string heading = detail::column("LAP", NUMBER) + detail::column("TIME", TIME);
    if (sectorLines > 0)
        for (std::size_t i = 0; i <= sectorLines; ++i)
            heading += detail::column("S" + std::to_string(i + 1), TIME);
    while (heading.back() == ' ')
        heading.pop_back();
    rows.push_back(heading);
    for (const timing::Lap& lap : summary.laps) {
        std::string mark = std::to_string(lap.number);
        if (lap.number == summary.bestLap) mark += "*";
        if (lap.pit) mark += "P";
        if (!lap.complete) mark += "?";
        std::string row =
            detail::column(mark, NUMBER) + detail::column(timing::lapTimeText(lap.timeS), TIME);
        if (sectorLines > 0)
            for (double s : lap.sectorsS)
                row += detail::column(timing::lapTimeText(s), TIME);
        while (row.back() == ' ')
            row.pop_back();
        rows.push_back(row);
    }
    if (summary.laps.empty()) rows.push_back("No lap yet");
    rows.push_back("Theoretical best " + timing::lapTimeText(summary.theoreticalBestS));
    rows.push_back("Best ever        " + timing::lapTimeText(bestEverS));
    return rows;
}

LapsScreen::LapsScreen(platform::Stage& stage, int index)
    : _stage(stage), _tableView(tableView::create(stage)), _group(stage.root().newGroup()) {
    stage.root().insert(index, _group);
    _group->name = "lapsScreen";
    _group->setAlpha(0);
    auto background = _group->newImage("bg.jpg", 0, 0);
    // Over the main screen: touches must not reach the band and the buttons below.
    background->setTouchListener([](const platform::TouchEvent&) { return true; });
    _listContainer = _group->newGroup();

    auto navBar = _group->newImage("navBar.png");
    navBar->setReferencePoint(platform::ReferencePoint::TopCenter);
    navBar->setPosition(stage.contentWidth() / 2, stage.screenOriginY() + 24);
    const auto bar = navBar->contentBounds();
    const double barMiddle = (bar.yMin + bar.yMax) / 2;
    auto title = _group->newText(" Laps", 0, 0, platform::systemFontBold, 16);
    title->setTextColor({255, 255, 255, 255});
    title->setPosition((bar.xMin + bar.xMax) / 2, barMiddle);
    title->name = "lapsTitle";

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
    back->name = "lapsBackButton";

    platform::ButtonOptions runsLook;
    runsLook.defaultFile = "button1.gif";
    runsLook.overFile = "button2.gif";
    runsLook.width = 64;
    runsLook.height = 30;
    runsLook.label = "RUNS";
    runsLook.fontSize = 11;
    runsLook.emboss = true;
    runsLook.onRelease = [this, alive = _liveness.watch()](const platform::TouchEvent&) {
        if (alive && onRuns) onRuns();
        return true;
    };
    auto runs = platform::newButton(*_group, std::move(runsLook));
    runs->setReferencePoint(platform::ReferencePoint::CenterRight);
    runs->setPosition(stage.contentWidth() - 10, barMiddle);
    runs->name = "lapsRunsButton";
}

LapsScreen::~LapsScreen() {
    _group->removeSelf();
}

void LapsScreen::_fillList(const std::vector<std::string>& rows) {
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
                                     auto text = row.newText(item, 0, 0, font, 12);
                                     text->setTextColor({255, 255, 255, 255});
                                     text->setReferencePoint(platform::ReferencePoint::CenterLeft);
                                     text->setPosition(10, 20);
                                     return text;
                                 }});
    _listContainer->insert(_list->group);
    _rows = rows;
}

void LapsScreen::show(const std::vector<std::string>& rows) {
    _fillList(rows);
    _group->setAlpha(1);
    platform::log("laps screen shown");
}

void LapsScreen::update(const std::vector<std::string>& rows) {
    if (isShown()) _fillList(rows);
}

void LapsScreen::hide() {
    _group->setAlpha(0);
    platform::log("laps screen closed");
}

} // namespace app
