/*
 * Shows the scores of one board, found in two steps: the position picks the board record from the
 * cached list, and the record's `_id` picks the scores from the details cache. The rows read a
 * vector gathered at show, so scores that reach the cache later need another show to appear. If
 * either step finds nothing, a single row with the no-scores text takes their place.
 */
#include "dashboard/cloud_leaderboard_details.h"

#include "dashboard/window_panel.h"

namespace dashboard {

void halvaneCloudLeaderboardDetails::show(int index, const platform::Json&, Delegate& d) {
    const Theme& t = d.conf();
    // A position that names no board shows a board without name and scores.
    const auto boards = recordsOf(d.cache()._leaderboardsCache);
    // The range is tested before the index is shifted to count from 0: index 2 reads boards[1],
    // while 0 or a position past the end gives an empty object, and with it an empty id.
    const platform::Json board = index >= 1 && index <= int(boards.size())
                                     ? boards[std::size_t(index - 1)]
                                     : platform::Json::object();
    const std::string id = textField(board, "_id");
    const platform::Json& details = d.cache()._leaderboardDetailsCache;
    std::vector<platform::Json> scores;
    if (!id.empty() && details.is_object())
        if (const auto it = details.find(id); it != details.end()) scores = recordsOf(*it);
    const bool placeholder = scores.empty();
    // The text goes under "username", the field the row drawing reads for real scores too.
    if (placeholder) scores.push_back({{"username", t.NO_SCORES_TEXT}});
    auto records = std::make_shared<std::vector<platform::Json>>(std::move(scores));

    const double rowWidth = listRect(d.cloudHelper().isOrientationPortrait()).width;
    ListSetup setup{.section = S_LEADERBOARD_DETAILS,
                    .slot = &DisplaySlots::_leaderboardDetailsDisplayGroup,
                    .iconPosition = 6,
                    .title = textField(board, "name"),
                    .back = BackTo::leaderboards,
                    .navigationGoesBack = true,
                    .name = "halvaneCloudLeaderboardDetails"};
    for (int i = 1; i <= int(records->size()); ++i)
        setup.rows.push_back(listRow(i));
    // Runs after show has returned, so it shares ownership of the records. The provider is held by
    // reference and must outlive the list.
    setup.onRowRender = [records, placeholder, rowWidth, &d](int i, platform::Group& row) {
        const Theme& t = d.conf();
        const platform::Json& score = (*records)[std::size_t(i - 1)];
        const double middle = 18 + t.TEXT_BASELINE_CORRECTION;
        auto name = row.newText(textField(score, "username"), 0, 0, t.BOLD_FONT, 15);
        name->setTextColor(t.TABLETEXT_COLOR);
        name->setReferencePoint(platform::ReferencePoint::CenterLeft);
        // The placeholder's text stands where the avatar frame would.
        if (placeholder) {
            name->setPosition(6, middle);
            fitText(*name, 6, rowWidth);
            return;
        }
        // The avatar frame spans 6 to 30, which leaves 8 units before the name.
        name->setPosition(38, middle);
        auto frame = row.newRoundedRect(6, 6, 24, 24, 3);
        frame->setFillColor({0, 0, 0, 255});
        frame->setStrokeColor({255, 255, 255, 255});
        frame->setStrokeWidth(1);
        frame->name = "avatarFrame";
        auto value = row.newText(groupedField(score, "value"), 0, 0, t.BOLDC_FONT, 15);
        value->setTextColor(t.TABLETEXT_COLOR);
        value->setReferencePoint(platform::ReferencePoint::CenterLeft);
        // The value stands whole 60 units after the name: the name gives way.
        fitText(*name, 38, rowWidth - value->width() - 60);
        // Placed last, since it depends on the name's width after fitting. In a row 300 wide with
        // a value 50 wide, the name has to end by 190, so the value starts at 250 at the latest
        // and ends at 300.
        value->setPosition(38 + name->width() + 60, middle);
    };
    // Score rows act on no row event.
    setup.onRowEvent = [](const platform::RowEvent&) {};
    _frame.show(d, std::move(setup));
}

} // namespace dashboard
