/*
 * Fills the friends list and lets a row's button ask for a friend's removal. Only the friend ids
 * are kept from show; each drawing of a row looks its name up in the profile cache, so a profile
 * that arrives later appears once the row is drawn again. The same pass notes which rows belong to
 * each id, and friendChanged redraws just those. A completed press on the button stores the id in
 * the provider before it opens the popup, which asks about the stored friend.
 */
#include "dashboard/cloud_friends.h"

#include "dashboard/window_panel.h"

#include "platform/base/plain_text.h"
#include "platform/display/stage.h"

namespace dashboard {

namespace detail {
namespace {

// The button's two looks; a release inside it runs action.
void deleteButton(Delegate& d, platform::Group& row, std::function<void()> action) {
    const Theme& t = d.conf();
    auto button = row.newGroup();
    button->name = "deleteFriend";
    auto rest = t.newPicture(*button, t.interfaceImage(7).icon, t.globalScale);
    auto pressed = t.newPicture(*button, t.interfaceImage(9).icon, t.globalScale);
    // The press handler swaps the two looks and needs both. When either picture is missing, the
    // empty group is taken off the row, which then shows the name without a button.
    if (!rest || !pressed) {
        button->removeSelf();
        return;
    }
    for (const auto& look : {rest, pressed}) {
        look->setReferencePoint(platform::ReferencePoint::TopLeft);
        look->setPosition(halvaneCloudFriends::DELETE_LEFT, halvaneCloudFriends::DELETE_TOP);
    }
    pressed->setIsVisible(false);
    // A plain pointer, because the button holds its own listener: a shared_ptr captured there
    // would keep the button alive in a cycle.
    platform::Group* raw = button.get();
    const auto press = [rest = rest.get(), pressed = pressed.get()](bool down) {
        rest->setIsVisible(!down);
        pressed->setIsVisible(down);
    };
    // True from Began until the touch ends or is cancelled, so a finger that was put down
    // elsewhere cannot trigger the action. It is shared because the listener's captures are const
    // and copies of the listener must see one state.
    auto active = std::make_shared<bool>(false);
    button->setTouchListener(
        [&d, raw, press, active, action = std::move(action)](const platform::TouchEvent& e) {
            platform::Stage* stage = raw->stage();
            const bool inside = d.cloudHelper().isPointInside(*raw, e.x, e.y);
            switch (e.phase) {
            case platform::TouchPhase::Began:
                *active = true;
                // With the focus, the later phases reach this button even after the finger has
                // left it, so the resting look comes back and the focus is released.
                if (stage) stage->setFocus(raw);
                press(true);
                break;
            case platform::TouchPhase::Moved:
                if (*active) press(inside);
                break;
            case platform::TouchPhase::Ended:
            case platform::TouchPhase::Cancelled: {
                if (stage) stage->setFocus(nullptr);
                // Decided before the flag is cleared on the next line. A cancelled touch and a
                // release outside the button both reset the look without running the action.
                const bool run = *active && inside && e.phase == platform::TouchPhase::Ended;
                *active = false;
                press(false);
                if (run) action();
                break;
            }
            }
            return true;
        });
}

} // namespace
} // namespace detail

void halvaneCloudFriends::show(const platform::Json&, Delegate& d) {
    // A list of one friend is read like a longer one: the service answers friend records
    // with `friend_id`, whose names are in the profiles. The rows keep only the ids, not a
    // copy of thousands of records.
    auto ids = std::make_shared<std::vector<std::string>>();
    const FriendList& list = d.cache()._friendsCache;
    ids->reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        ids->push_back(textField(list.record(i), "friend_id"));
    const bool placeholder = ids->empty();
    // One empty id gives the list a single row for the no-friends text. Being empty, it also stays
    // out of _rowsOf.
    if (placeholder) ids->emplace_back();

    const double rowWidth = listRect(d.cloudHelper().isOrientationPortrait()).width;
    ListSetup setup{.section = S_FRIENDS,
                    .slot = &DisplaySlots::_friendsDisplayGroup,
                    .iconPosition = 8,
                    .title = "FRIENDS",
                    .name = "halvaneCloudFriends"};
    if (placeholder) setup.firstCounter = 0;
    // The row numbers of an earlier show no longer fit the new list.
    _rowsOf.clear();
    // Rows count from 1 and ids from 0, so row 3 shows ids[2]. An id that occurs twice is entered
    // with both rows; a record without an id still gets a row, but friendChanged cannot reach it.
    for (int i = 1; i <= int(ids->size()); ++i) {
        setup.rows.push_back(listRow(i));
        if (const std::string& id = (*ids)[std::size_t(i - 1)]; !id.empty())
            _rowsOf[id].push_back(i);
    }
    setup.onRowRender = [this, ids, placeholder, rowWidth, &d,
                         alive = _frame.alive()](int i, platform::Group& row) {
        const Theme& t = d.conf();
        const std::string id = (*ids)[std::size_t(i - 1)];
        std::string name = placeholder ? platform::plainName(t.NO_FRIENDS_TEXT) : "";
        // Decoded for the row drawn only.
        if (!id.empty())
            if (const auto profile = d.cache()._friendDetailsCache.profile(id))
                name = textField(*profile, "username");
        auto text = row.newText(name, 0, 0, t.BOLD_FONT, 15);
        text->setTextColor(t.TABLETEXT_COLOR);
        text->setReferencePoint(platform::ReferencePoint::CenterLeft);
        text->setPosition(10, 18 + t.TEXT_BASELINE_CORRECTION);
        const bool hasButton = !placeholder && !id.empty();
        // A name ends before the friend's delete button.
        fitText(*text, 10, hasButton ? DELETE_LEFT : rowWidth);
        if (!hasButton) return;
        detail::deleteButton(d, row, [this, &d, id, alive] {
            // alive is tested first, because _frame may be read only while this screen still
            // exists.
            if (!alive || !_frame.isShown()) return;
            d.setFriendToDelete(id);
            d.showFriendDeletePopup();
        });
    };
    // Rows act on no row event; swipes do nothing.
    setup.onRowEvent = [](const platform::RowEvent&) {};
    _frame.show(d, std::move(setup));
}

// Redraws through onRowRender, which reads the name from the profile cache, so the new profile
// must be in the cache before this call. An id without rows changes nothing.
void halvaneCloudFriends::friendChanged(const std::string& friendId) {
    if (!_frame.isShown() || !_frame.list()) return;
    const auto rows = _rowsOf.find(friendId);
    if (rows == _rowsOf.end()) return;
    for (const int i : rows->second)
        (void)_frame.list()->renderRow(i);
}

} // namespace dashboard
