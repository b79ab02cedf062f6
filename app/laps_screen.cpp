/*
 * Formats a lap summary as padded text rows and adds a RUNS button to the common list screen.
 * lapRows touches no display object; its result is handed to the show or update that LapsScreen
 * inherits.
 */
#include "app/laps_screen.h"

#include "platform/display/controls.h"
#include "timing/lap_text.h"

#include <cmath>

namespace app {

namespace detail {

// Pads but never cuts: "2*" at width 4 gains two spaces, while text of four or more characters
// comes back as it is.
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
    // Lines divide a lap into one sector more than their number, hence the <=: two lines give S1,
    // S2 and S3. Without lines the sector columns are left out here and in the lap rows.
    if (sectorLines > 0)
        for (std::size_t i = 0; i <= sectorLines; ++i)
            heading += detail::column("S" + std::to_string(i + 1), TIME);
    while (heading.back() == ' ')
        heading.pop_back();
    rows.push_back(heading);
    for (const timing::Lap& lap : summary.laps) {
        // The marks add up in a fixed order, so lap 3 through the pits and with a gap reads "3P?".
        std::string mark = std::to_string(lap.number);
        if (lap.number == summary.bestLap) mark += "*";
        if (lap.pit) mark += "P";
        if (!lap.complete) mark += "?";
        std::string row =
            detail::column(mark, NUMBER) + detail::column(timing::lapTimeText(lap.timeS), TIME);
        if (sectorLines > 0)
            for (double s : lap.sectorsS)
                row += detail::column(timing::lapTimeText(s), TIME);
        // The row starts with the lap number, so the trimming stops before the string is empty,
        // where back() would be undefined.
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
    : ListScreen(stage, index, {.name = "laps", .title = " Laps", .fontSize = 12}) {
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
    // The base constructor has already built the group and measured the bar, so both can be used
    // here.
    auto runs = platform::newButton(group(), std::move(runsLook));
    runs->setReferencePoint(platform::ReferencePoint::CenterRight);
    runs->setPosition(stage.contentWidth() - 10, barMiddle());
    runs->name = "lapsRunsButton";
}

} // namespace app
