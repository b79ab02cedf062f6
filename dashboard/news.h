// The news screen `halvaneNews`: the game's news items with title and whole text in the list
// screen frame, each row as tall as its wrapped text needs. It never marks an item as read.
//
//   dashboard::halvaneNews news;
//   news.show(provider); // lists provider._cache._newsCache
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

namespace dashboard {

class halvaneNews final : public DelegateWindow {
public:
    // What a row adds to the height of its wrapped text.
    static constexpr double ROW_EXTRA = 45;

    void show(Delegate& delegate) override;
    void hide() override { _frame.hide(); }

    const ListScreen& frame() const { return _frame; }

private:
    ListScreen _frame;
};

} // namespace dashboard
