/*
 * Turns the cached news records into rows for the list frame. Row heights come first, from laying
 * each text out in a hidden group; a callback then draws each row from the same records, so
 * measuring and drawing must agree on font, size and wrap width.
 */
#include "dashboard/news.h"

#include "dashboard/window_panel.h"

#include "platform/display/stage.h"

#include <cmath>

namespace dashboard {

void halvaneNews::show(Delegate& d) {
    const Theme& t = d.conf();
    // The row callback shares ownership of this vector, so the records outlive this call. An empty
    // one gets a placeholder record, which gives the list one row.
    auto records = std::make_shared<std::vector<platform::Json>>(recordsOf(d.cache()._newsCache));
    if (records->empty()) records->push_back({{"title", t.NO_NEWS_TEXT}, {"text", ""}});
    const double rowWidth = listRect(d.cloudHelper().isOrientationPortrait()).width;
    // The text starts at x 33, so 7 units stay free on its right: in a row 300 wide it wraps at
    // 260 and ends at 293.
    const double wrap = rowWidth - 40;

    ListSetup setup{.section = S_NEWS,
                    .slot = &DisplaySlots::_newsDisplayGroup,
                    .iconPosition = 12,
                    .title = "NEWS",
                    .iconTag = t.interfaceImage(12).tag,
                    .name = "halvaneNews"};
    // Each row is measured from its text, laid out once and removed at once.
    if (platform::Stage* stage = d.runtime().stage) {
        auto probe = stage->root().newGroup();
        probe->setIsVisible(false);
        for (int i = 1; i <= int(records->size()); ++i) {
            auto text = probe->newText(textField((*records)[std::size_t(i - 1)], "text"), 0, 0,
                                       wrap, 0, t.MAIN_FONT, 15);
            // Whole pixels: a row edge inside a pixel blends the two fills into a dark seam.
            const double scale = stage->pixelScale();
            // At a pixel scale of 2, a text 50.3 high needs 95.3 units, or 190.6 pixels; rounded
            // up to 191, the row is 95.5 high.
            const double height = std::ceil((text->height() + ROW_EXTRA) * scale) / scale;
            setup.rows.push_back(listRow(i, height));
            text->removeSelf();
        }
        probe->removeSelf();
    }
    // The callback holds the delegate by reference, so the delegate must outlive the list.
    setup.onRowRender = [records, wrap, rowWidth, &d](int i, platform::Group& row) {
        const Theme& t = d.conf();
        const platform::Json& item = (*records)[std::size_t(i - 1)];
        auto title = row.newText(textField(item, "title"), 0, 0, t.BOLD_FONT, 15);
        title->setTextColor(t.TABLETEXT_COLOR);
        title->setReferencePoint(platform::ReferencePoint::CenterLeft);
        title->setPosition(33, 18 + t.TEXT_BASELINE_CORRECTION);
        fitText(*title, 33, rowWidth);
        auto text = row.newText(textField(item, "text"), 33, 36, wrap, 0, t.MAIN_FONT, 15);
        text->setTextColor(t.TABLETEXT_COLOR);
    };
    setup.onRowEvent = [](const platform::RowEvent&) {};
    _frame.show(d, std::move(setup));
}

} // namespace dashboard
