/*
 * Scrolls a column of rows by touch, with momentum and a slide back into bounds. A press on a row
 * stops earlier motion and starts two frame listeners, one sampling the list's speed and one
 * waiting to highlight the row; moves shift the list's group, and release swaps the sampling for
 * the momentum listener. These steps share _currentList and _velocity, so a list must be current
 * before touches have an effect. The module has to be owned by a shared_ptr, because its listeners
 * reach it through weak handles.
 */
#include "app/records_table_view.h"

#include "platform/base/log.h"
#include "platform/display/stage.h"

#include <cmath>

namespace app {

// The lock covers a list that outlives its module. The frames stopped are the module's own, so
// they stop even if another list has become current.
void List::cleanUp() {
    if (auto module = _module.lock()) module->_stopAll();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        (*it)->group->removeSelf();
    rows.clear();
    platform::log("tableView cleanUp");
}

std::shared_ptr<tableView> tableView::create(platform::Stage& stage) {
    // The constructor is private, so make_shared cannot reach it; the shared_ptr is what makes
    // weak_from_this work later.
    return std::shared_ptr<tableView>(new tableView(stage));
}

tableView::tableView(platform::Stage& stage) : _stage(stage) {}

// The event loop belongs to the stage, so listeners left registered would remain there after the
// module is gone.
tableView::~tableView() {
    _stopAll();
}

void tableView::_stopAll() {
    stopFrame(_scrollFrame);
    stopFrame(_trackFrame);
    stopFrame(_highlightFrame);
}

void tableView::startFrame(platform::EventLoop::Id& slot,
                           void (tableView::*handler)(std::int64_t)) {
    // A slot of 0 means no listener. Keeping a running one prevents a second registration whose id
    // would overwrite the first, which could then not be removed.
    if (slot) return;
    std::weak_ptr<tableView> self = weak_from_this();
    slot = _stage.loop().addFrameListener([self, handler](std::int64_t t) {
        if (auto s = self.lock()) (s.get()->*handler)(t);
    });
}

// Registered apart from startFrame because scrollList returns a bool and does not fit the handler
// type.
void tableView::startScroll() {
    if (_scrollFrame) return;
    std::weak_ptr<tableView> self = weak_from_this();
    _scrollFrame = _stage.loop().addFrameListener([self](std::int64_t t) {
        if (auto s = self.lock()) (void)s->scrollList(t);
    });
}

void tableView::stopFrame(platform::EventLoop::Id& slot) {
    if (!slot) return;
    _stage.loop().removeFrameListener(slot);
    slot = 0;
}

// With a content height of 480, a list 1000 high and bottom 50, the limit is -570: the list's end
// then rests 50 above the bottom edge. A list 100 high gives 330, a positive limit, which
// scrollList treats as a list too short to scroll.
double tableView::lowerLimit(const List& list, double bottom) const {
    return _stage.contentHeight() - list.height() - bottom;
}

std::shared_ptr<List> tableView::newList(ListParams params) {
    auto list = std::make_shared<List>();
    list->group = _stage.root().newGroup();
    list->_module = weak_from_this();
    const double w = _stage.contentWidth() - _stage.viewableContentWidth();
    double y = 0;
    int id = 0;
    for (const auto& item : params.data) {
        auto row = newListItem({.data = item,
                                .defaultImage = params.defaultImage,
                                .over = params.over,
                                .onRelease = params.onRelease,
                                .top = params.top,
                                .bottom = params.bottom,
                                .callback = params.callback,
                                .id = ++id},
                               *list->group);
        row->group->toBack();
        // Rows stack by their measured heights, so the images and the callback's object must
        // already be in the group; newListItem adds them before it returns.
        row->group->setPosition(w / 2, y);
        y += row->group->height();
        list->rows.push_back(std::move(row));
    }
    list->group->setY(params.top);
    list->top = params.top;
    list->bottom = params.bottom;
    list->_height = list->group->height();
    _currentList = list;
    takeOverTouch(*list);
    return list;
}

void tableView::takeOverTouch(List& list) {
    // The handle is weak: if the old row has already been destroyed, there is no touch to take
    // over.
    auto held = _touchRow.lock();
    _touchRow.reset();
    if (!held || !held->isFocus) return;
    // From here the old row ignores moves and the release, should they still reach it.
    held->isFocus = false;
    if (held->over) {
        if (held->defaultImage) held->defaultImage->setIsVisible(true);
        held->over->setIsVisible(false);
    }
    stopFrame(_highlightFrame);
    if (list.rows.empty()) {
        // Nothing left to drag.
        _stage.setFocus(nullptr, _touchId);
        stopFrame(_trackFrame);
        _velocity = 0;
        return;
    }
    // The row under the finger, else the first one.
    std::shared_ptr<ListItem> next = list.rows.front();
    for (const auto& row : list.rows) {
        if (row->group->contentBounds().contains(_touchX, _prevPos)) {
            next = row;
            break;
        }
    }
    // The handler drops moves for a row without this flag, so setting the focus alone would not
    // continue the drag. _startPos stays as it was, so a tap is still judged from the original
    // press.
    next->isFocus = true;
    _touchRow = next;
    _stage.setFocus(next->group.get(), _touchId);
    // The speed is measured on the new list from here, not as a jump from the old one.
    _lastListY = list.group->y();
}

std::shared_ptr<ListItem> tableView::newListItem(ListItemParams params, platform::Group& list) {
    auto row = std::make_shared<ListItem>();
    row->group = list.newGroup();
    const double w = _stage.contentWidth() - _stage.viewableContentWidth();
    if (!params.defaultImage.empty())
        row->defaultImage = row->group->newImage(params.defaultImage, -w, 0);
    if (!params.over.empty()) {
        row->over = row->group->newImage(params.over, -w, 0);
        row->over->setIsVisible(false);
    }
    row->id = params.id;
    row->data = params.data;
    row->onRelease = std::move(params.onRelease);
    row->top = params.top;
    row->bottom = params.bottom;
    if (params.callback)
        if (auto content = params.callback(row->data, *row->group)) row->group->insert(content);
    std::weak_ptr<tableView> self = weak_from_this();
    // The row's group owns this listener: it holds only weak handles, on the row's record
    // (kept by the list) and on the module.
    std::weak_ptr<ListItem> record = row;
    row->group->setTouchListener([self, record](const platform::TouchEvent& e) {
        auto s = self.lock();
        auto r = record.lock();
        return s && r ? s->newListItemHandler(*r, e) : false;
    });
    return row;
}

bool tableView::newListItemHandler(ListItem& row, const platform::TouchEvent& event) {
    platform::log(std::string("touch: ") + platform::touchPhaseName(event.phase));
    // Held for the whole event: the release callback may replace the list.
    std::shared_ptr<List> list = _currentList;
    // Without a current list the touch is consumed and nothing changes.
    if (!list) return true;
    auto& transitions = _stage.transitions();
    bool result = true;
    if (event.phase == platform::TouchPhase::Began) {
        _stage.setFocus(row.group.get(), event.id);
        row.isFocus = true;
        _touchRow = row.weak_from_this();
        _touchId = event.id;
        _touchX = event.x;
        _startPos = _prevPos = event.y;
        _delta = 0;
        _velocity = 0;
        // A slide back still running would pull the list against the finger.
        if (list->tween) {
            transitions.cancel(*list->tween);
            list->tween.reset();
        }
        stopFrame(_scrollFrame);
        startFrame(_trackFrame, &tableView::trackVelocity);
        // The images are kept in the module because the frame handler is given only a time, not
        // the row.
        if (row.over) {
            _highlightDefault = row.defaultImage;
            _highlightOver = row.over;
            _touchStartTime = _stage.loop().now();
            startFrame(_highlightFrame, &tableView::showHighlight);
        }
    } else if (event.phase == platform::TouchPhase::Moved) {
        if (!row.isFocus) return true;
        // One move ends the wait for this press, since only Began starts it again.
        stopFrame(_highlightFrame);
        if (row.over) {
            if (row.defaultImage) row.defaultImage->setIsVisible(true);
            row.over->setIsVisible(false);
        }
        _delta = event.y - _prevPos;
        _prevPos = event.y;
        _touchX = event.x;
        const double y = list->group->y();
        // The position before the move decides: with top 60, a list at 62 dragged by 10 goes to
        // 67, but one at 58 goes to 68. A short list lies below its limit from the start and so
        // moves at half speed.
        if (y > list->top || y < lowerLimit(*list, row.bottom))
            list->group->setY(y + _delta / 2);
        else
            list->group->setY(y + _delta);
    } else if (event.phase == platform::TouchPhase::Ended ||
               event.phase == platform::TouchPhase::Cancelled) {
        if (!row.isFocus) return true;
        // A list that the release callback builds does not take this touch over.
        _touchRow.reset();
        // The first momentum frame measures its interval from the release, not from an earlier
        // scroll.
        _lastScrollTime = event.time;
        const double drag = event.y - _startPos;
        stopFrame(_trackFrame);
        // Started even for a tap or a still finger, since scrollList also brings the list back
        // into bounds. It comes before the callback, so that a cleanUp made there can still stop
        // it.
        startScroll();
        if (row.group->contentBounds().contains(event.x, event.y) && drag > -platform::TAP_SLOP &&
            drag < platform::TAP_SLOP) {
            _velocity = 0;
            result = row.onRelease ? row.onRelease(event) : true;
        }
        _stage.setFocus(nullptr, event.id);
        row.isFocus = false;
        if (row.over) {
            if (row.defaultImage) row.defaultImage->setIsVisible(true);
            row.over->setIsVisible(false);
            stopFrame(_highlightFrame);
        }
    }
    return result;
}

void tableView::showHighlight(std::int64_t) {
    // Both times come from the loop's clock. A press at 1000 is still plain at 1100 and
    // highlighted on the first frame after that.
    if (_stage.loop().now() - _touchStartTime <= HIGHLIGHT_DELAY) return;
    if (_highlightDefault) _highlightDefault->setIsVisible(false);
    if (_highlightOver) _highlightOver->setIsVisible(true);
    platform::log("highlight");
    stopFrame(_highlightFrame);
}

// The speed is taken from the list, not the finger: from 100 to 116 in 16 ms gives 1 unit per ms,
// and a drag slowed past an end gives a slower release.
void tableView::trackVelocity(std::int64_t frameTime) {
    const std::int64_t interval = frameTime - _lastTrackTime;
    _lastTrackTime = frameTime;
    if (!_currentList) return;
    const double y = _currentList->group->y();
    // Two samples at one time stamp give no speed (and must not divide by zero).
    if (_lastListY && interval > 0) _velocity = (y - *_lastListY) / double(interval);
    _lastListY = y;
}

bool tableView::scrollList(std::int64_t frameTime) {
    const std::int64_t interval = frameTime - _lastScrollTime;
    _lastScrollTime = frameTime;
    // The frame is not cut short here: the bounds check below must still run once for a list
    // released at rest outside its limits.
    if (std::abs(_velocity) < STOP_SPEED) {
        _velocity = 0;
        stopFrame(_scrollFrame);
    }
    _velocity *= FRICTION;
    std::shared_ptr<List> list = _currentList;
    if (!list) return true;
    // At speed 1 and 16 ms, friction leaves 0.9, a step of 14.4; from -100 the list goes to -85.6,
    // floored to -86. Friction counts frames, not time, so longer frames carry the list further.
    list->group->setY(std::floor(list->group->y() + _velocity * double(interval)));
    const double y = list->group->y();
    const double lower = lowerLimit(*list, list->bottom);
    // With top 60 and a limit of -570, a list at -600 returns to -570. With a limit of 330 the
    // list is short, and one at 40 returns to the top instead.
    if (y > list->top)
        snapBack(*list, list->top);
    else if (y < lower && lower < 0)
        snapBack(*list, lower);
    else if (y < lower)
        snapBack(*list, list->top);
    return true;
}

// Momentum ends first, so that only the transition moves the group. Its id is kept for the next
// press to cancel.
void tableView::snapBack(List& list, double y) {
    _velocity = 0;
    stopFrame(_scrollFrame);
    platform::TweenParams params;
    params.time = SNAP_TIME;
    params.y = y;
    params.transition = platform::easing::outQuad;
    list.tween = _stage.transitions().to(list.group, std::move(params));
}

} // namespace app
