/*
 * Turns the list of achievements into numbered rows for the shared list screen frame. show gathers
 * the records, picks the layout for the current orientation and hands the frame a setup with a
 * callback, which draws one row from its record each time it is called. The records and the mark's
 * position travel inside that callback, while the delegate is held by reference and so must
 * outlive it.
 */
#include "dashboard/cloud_achievements.h"

#include "dashboard/window_panel.h"

namespace dashboard {

void halvaneCloudAchievements::show(const platform::Json& list, Delegate& d) {
    const Theme& t = d.conf();
    // Shared with the render callback, which keeps the records alive after show has returned.
    auto records = std::make_shared<std::vector<platform::Json>>(recordsOf(list));
    // The placeholder is drawn like an achievement: frame, mark and 0 points.
    if (records->empty()) records->push_back({{"name", t.NO_ACHIEVEMENTS_TEXT}});
    // Fixed at each show: 110 in portrait, 170 in landscape. Name and description start at 38,
    // which leaves them 72 or 132 units.
    const double markLeft =
        d.cloudHelper().isOrientationPortrait() ? MARK_LEFT_PORTRAIT : MARK_LEFT_LANDSCAPE;

    ListSetup setup{.section = S_ACHIEVEMENTS,
                    .slot = &DisplaySlots::_achievementsDisplayGroup,
                    .iconPosition = 5,
                    .title = "ACHIEVEMENTS",
                    .name = "halvaneCloudAchievements"};
    // Rows count from 1 and records from 0, so the callback reads record i - 1: row 1 shows
    // records[0].
    for (int i = 1; i <= int(records->size()); ++i)
        setup.rows.push_back(listRow(i));
    setup.onRowRender = [records, markLeft, &d](int i, platform::Group& row) {
        const Theme& t = d.conf();
        const platform::Json& achievement = (*records)[std::size_t(i - 1)];
        const double tbc = t.TEXT_BASELINE_CORRECTION;
        auto frame = row.newRoundedRect(6, 6, 24, 24, 3);
        frame->setFillColor({0, 0, 0, 255});
        frame->setStrokeColor({255, 255, 255, 255});
        frame->setStrokeWidth(1);
        frame->name = "iconFrame";
        // Name in the upper half, description in the lower half, each on one line.
        // Both end before the mark.
        const auto line = [&](const char* key, const std::string& font, double size, double y) {
            auto text = row.newText(textField(achievement, key), 0, 0, font, size);
            text->setTextColor(t.TABLETEXT_COLOR);
            text->setReferencePoint(platform::ReferencePoint::CenterLeft);
            text->setPosition(38, y + tbc);
            fitText(*text, 38, markLeft);
        };
        line("name", t.BOLD_FONT, 15, 10);
        line("description", t.REGULAR_FONT, 10, 27);
        // Without a picture the points start where the mark would have stood.
        double pointsLeft = markLeft;
        if (auto mark = t.newPicture(row, t.interfaceImage(1).icon, t.globalScale / 6)) {
            mark->setReferencePoint(platform::ReferencePoint::CenterLeft);
            mark->setPosition(markLeft, 18);
            mark->name = "pointsMark";
            // width() is unscaled, hence the factor: a mark 60 wide at scale 0.25 takes 15, so in
            // landscape the points begin at 170 + 15 + 10 = 195.
            pointsLeft = markLeft + mark->width() * mark->xScale() + 10;
        }
        auto points = row.newText(groupedField(achievement, "points"), 0, 0, t.BOLDC_FONT, 20);
        points->setTextColor(t.TABLETEXTS_COLOR);
        points->setReferencePoint(platform::ReferencePoint::CenterLeft);
        points->setPosition(pointsLeft, 18 + tbc);
    };
    // Touching a row does nothing.
    setup.onRowEvent = [](const platform::RowEvent&) {};
    _frame.show(d, std::move(setup));
}

} // namespace dashboard
