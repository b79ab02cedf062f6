/*
 * Lists the given boards and leads from a released row to that board's scores. Drawing a row also
 * requests its scores, so they can be in the cache before the user opens the board. A row's index
 * is passed on as a position in the provider's cached leaderboards, so the list given to show must
 * have the same order as that cache.
 */
#include "dashboard/cloud_leaderboards.h"

#include "dashboard/window_panel.h"

namespace dashboard {

void halvaneCloudLeaderboards::show(const platform::Json& list, Delegate& d) {
    const Theme& t = d.conf();
    auto records = std::make_shared<std::vector<platform::Json>>(recordsOf(list));
    const bool placeholder = records->empty();
    // The placeholder is the screen's own: the cached list stays empty.
    if (placeholder) records->push_back({{"name", t.NO_LEADERBOARDS_TEXT}});
    const double rowWidth = listRect(d.cloudHelper().isOrientationPortrait()).width;
    ListSetup setup{.section = S_LEADERBOARDS,
                    .slot = &DisplaySlots::_leaderboardsDisplayGroup,
                    .iconPosition = 6,
                    .title = "LEADERBOARDS",
                    .name = "halvaneCloudLeaderboards"};
    for (int i = 1; i <= int(records->size()); ++i)
        setup.rows.push_back(listRow(i));
    setup.onRowRender = [records, placeholder, rowWidth, &d](int index, platform::Group& row) {
        const Theme& t = d.conf();
        const platform::Json& board = (*records)[std::size_t(index - 1)];
        auto name = row.newText(textField(board, "name"), 0, 0, t.BOLD_FONT, 15);
        name->setTextColor(t.TABLETEXT_COLOR);
        name->setReferencePoint(platform::ReferencePoint::CenterLeft);
        name->setPosition(10, 18 + t.TEXT_BASELINE_CORRECTION);
        fitText(*name, 10, rowWidth);
        // Each drawing of a board's row fetches its scores again.
        const std::string id = textField(board, "_id");
        if (!placeholder && !id.empty()) d.leaderboards().getScores(id);
    };
    // The placeholder row gets no handler, because its index 1 would be taken for the first board.
    if (!placeholder) setup.onRowEvent = [this](const platform::RowEvent& e) { onRowEvent(e); };
    _frame.show(d, std::move(setup));
}

void halvaneCloudLeaderboards::onRowEvent(const platform::RowEvent& e) {
    Delegate* d = _frame.delegate;
    // The frame may have no provider yet or no longer be the screen up; such events are dropped.
    if (!d || !_frame.isShown()) return;
    if (e.phase == platform::RowPhase::Press) {
        if (e.row) e.row->setAlpha(0.7);
    } else if (e.phase == platform::RowPhase::Release) {
        d->setCurrentLeaderboard(e.index);
        d->showLeaderboardDetails(e.index);
        // Comes after showLeaderboardDetails, which has put the scores screen's group into the
        // slot that slides in here.
        _frame.forwardTo(&DisplaySlots::_leaderboardDetailsDisplayGroup);
    }
}

} // namespace dashboard
