/*
 * Keeps a long list of rows scrolling under one finger while display objects exist only for the
 * rows near the view. Each change to the rows updates a running sum of their heights, and
 * setOffset then moves the content group and has syncRows remove, build, show or hide row groups
 * around the new offset. Touches pass from onTouch through a small gesture state that ends in row
 * events, a drag, a fling or a bounce; frames after the release drive the last two. Render
 * callbacks run while a busy flag is set, so changes they make to the list are queued and replayed
 * in order afterwards. Row numbers start at 1 throughout, and 0 stands for no row.
 */
#include "platform/display/table_view.h"

#include "platform/base/log.h"
#include "platform/display/animation.h"
#include "platform/display/stage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

constexpr std::pair<RowPhase, const char*> ROW_PHASE_NAMES[] = {
    {RowPhase::Press, "press"},
    {RowPhase::SwipeLeft, "swipeLeft"},
    {RowPhase::SwipeRight, "swipeRight"},
    {RowPhase::Release, "release"},
};

constexpr double INDICATOR_WIDTH = 3, INDICATOR_INSET = 2, INDICATOR_MIN_LENGTH = 12;

// The negated comparison also catches NaN, which fails every ordering test. Heights of 0 or more
// keep the running sums in _tops ascending, which the binary searches over them rely on.
TableRow checked(TableRow row) {
    if (!(row.height >= 0) || !std::isfinite(row.height)) {
        log("TableView: a row height must be a number of 0 or more (the row is left out)");
        row.height = 0;
    }
    return row;
}

} // namespace

const char* rowPhaseName(RowPhase phase) {
    for (const auto& [p, name] : ROW_PHASE_NAMES)
        if (p == phase) return name;
    return "?";
}

TableView::TableView(std::shared_ptr<detail::StageLink> link, TableViewOptions options)
    : Group(std::move(link)), _options(std::move(options)) {}

TableView::~TableView() {
    if (Stage* s = stage()) {
        if (_frame) s->loop().removeFrameListener(_frame);
        if (_pressTimer) s->loop().cancelTimer(_pressTimer);
    }
}

// Runs once the list has an owner and a parent: syncRows calls shared_from_this, which a
// constructor can't use. The layout must precede setOffset(0), because that call draws the first
// rows from _tops.
void TableView::_build() {
    bool bad = false;
    for (double* side : {&_options.width, &_options.height}) {
        if (std::isfinite(*side) && *side > 0) continue;
        *side = 0;
        bad = true;
    }
    if (bad) log("TableView: the list's width and height must be more than 0 (it shows nothing)");
    setPosition(_options.left, _options.top);
    if (!_options.mask.empty()) {
        setMask(_options.mask);
        setMaskPosition(_options.width / 2, _options.height / 2);
    }
    _content = newGroup();
    _content->name = "rows";
    if (_options.scrollIndicator) {
        _indicator =
            newRoundedRect(0, 0, INDICATOR_WIDTH, INDICATOR_MIN_LENGTH, INDICATOR_WIDTH / 2);
        _indicator->name = "scrollIndicator";
        _indicator->setFillColor({0, 0, 0, 102});
        _indicator->setIsVisible(false);
    }
    std::vector<TableRow> rows = std::move(_options.rows);
    _options.rows.clear();
    // Explicit rows win over rowCount; a negative count gives an empty list.
    if (rows.empty()) rows.assign(std::size_t(std::max(_options.rowCount, 0)), _options.row);
    for (auto& r : rows)
        r = checked(r);
    _rows = std::move(rows);
    relayout(1);
    setTouchListener([this](const TouchEvent& e) { return onTouch(e); });
    setOffset(0);
}

// The box stays the list's rectangle, although row groups in the margins lie outside it.
Bounds TableView::_localBox() const {
    return {0, 0, _options.width, _options.height};
}

// Rows

std::optional<TableRow> TableView::row(int index) const {
    if (index < 1 || index > rowCount()) return std::nullopt;
    return _rows[std::size_t(index - 1)];
}

bool TableView::insertRow(TableRow row) {
    return insertRow(rowCount() + 1, std::move(row));
}

bool TableView::insertRow(int index, TableRow row) {
    if (defer([this, index, row] { (void)insertRow(index, row); })) return true;
    if (index < 1 || index > rowCount() + 1) {
        log("TableView: no place " + std::to_string(index) + " to insert a row");
        return false;
    }
    // Comes before the change because a pressed row is redrawn under its old number.
    forgetTouchedRow();
    _rows.insert(_rows.begin() + (index - 1), checked(std::move(row)));
    relayout(index);
    dropRowsFrom(index); // they show other records now
    settle();
    return true;
}

bool TableView::setRow(int index, TableRow row) {
    if (defer([this, index, row] { (void)setRow(index, row); })) return true;
    if (index < 1 || index > rowCount()) {
        log("TableView: no row " + std::to_string(index) + " to replace");
        return false;
    }
    _rows[std::size_t(index - 1)] = checked(std::move(row));
    relayout(index);
    // The row count is unchanged, so later rows keep their groups and only move. If row 2 grows
    // from 36 to 50, the existing rows from 3 on shift down by 14.
    for (auto it = _live.upper_bound(index); it != _live.end(); ++it)
        it->second->setY(_tops[std::size_t(it->first - 1)]);
    if (_live.count(index)) rebuildRow(index);
    settle();
    return true;
}

bool TableView::deleteRow(int index) {
    if (defer([this, index] { (void)deleteRow(index); })) return true;
    if (index < 1 || index > rowCount()) {
        log("TableView: no row " + std::to_string(index) + " to delete");
        return false;
    }
    forgetTouchedRow();
    _rows.erase(_rows.begin() + (index - 1));
    relayout(index);
    dropRowsFrom(index);
    settle();
    return true;
}

void TableView::setRows(std::vector<TableRow> rows) {
    if (defer([this, rows] { setRows(rows); })) return;
    forgetTouchedRow();
    for (auto& r : rows)
        r = checked(r);
    _rows = std::move(rows);
    relayout(1);
    dropRowsFrom(1);
    settle();
}

bool TableView::renderRow(int index) {
    if (!_live.count(index)) return false;
    // From inside a render callback the redraw is queued, and true then means that it was
    // accepted.
    if (defer([this, index] { (void)renderRow(index); })) return true;
    rebuildRow(index);
    return true;
}

// Swaps one row's group for a new one. The busy flag is up only while the row is built, so the
// callback can't change _rows under buildRow.
void TableView::rebuildRow(int index) {
    auto keep = shared_from_this(); // the render callback may remove the list
    dropRowsFrom(index, index);
    _busy = true;
    buildRow(index);
    _busy = false;
    runDeferred();
}

std::shared_ptr<Group> TableView::rowGroup(int index) const {
    auto it = _live.find(index);
    return it == _live.end() ? nullptr : it->second;
}

std::vector<int> TableView::renderedRows() const {
    std::vector<int> out;
    for (const auto& [i, g] : _live)
        out.push_back(i);
    return out;
}

// Ten rows of 36 in a view 302 high give 360 - 302 = 58; rows that fit the view give 0.
double TableView::maxOffset() const {
    return std::max(0.0, contentHeight() - _options.height);
}

void TableView::scrollToOffset(double offset) {
    if (defer([this, offset] { scrollToOffset(offset); })) return;
    // Motion stops first, as the next frame would otherwise move the list away from the requested
    // offset.
    stopMotion();
    setOffset(boundFor(offset));
}

// Rebuilds the running sums from fromIndex on, trusting the entries before it; entry 0 stays 0.
// Heights 36, 50 and 36 give 0, 36, 86, 122, so row i spans _tops[i - 1] to _tops[i].
void TableView::relayout(int fromIndex) {
    _tops.resize(_rows.size() + 1);
    for (std::size_t i = std::size_t(std::max(fromIndex, 1)); i <= _rows.size(); ++i)
        _tops[i] = _tops[i - 1] + _rows[i - 1].height;
}

void TableView::dropRowsFrom(int first, int last) {
    auto end = last ? _live.upper_bound(last) : _live.end();
    for (auto it = _live.lower_bound(first); it != end;) {
        it->second->removeSelf();
        it = _live.erase(it);
    }
}

void TableView::settle() {
    // At rest the rows must still fill the view; a moving list reaches its bounds by itself.
    if (!isMoving() && _gesture != Gesture::Vertical)
        setOffset(boundFor(_offset));
    else
        syncRows();
}

// _offset keeps the exact value for the motion and only the drawn position is rounded. At pixel
// scale 2, an offset of 10.3 becomes 20.6 pixels, rounds to 21 and places the content at -10.5.
void TableView::setOffset(double offset) {
    _offset = offset;
    // Whole pixels keep the rows' texts sharp.
    const double scale = stage() ? stage()->pixelScale() : 1.0;
    _content->setY(-std::round(offset * scale) / scale);
    syncRows();
    updateIndicator();
}

// Makes the existing groups match the offset. With a view 300 high, rows within 150 of it are
// built, and rows are removed once they are more than 300 away.
void TableView::syncRows() {
    // A nested call only requests another pass from the running loop, which keeps the iteration
    // over _live undisturbed.
    if (_busy) {
        _resync = true;
        return;
    }
    auto keep = shared_from_this(); // a render callback may remove the list
    _busy = true;
    do {
        _resync = false;
        const double h = _options.height, margin = h * MARGIN;
        // Rows are removed only a whole view away, so a finger resting near the margin does
        // not draw the same row over and over.
        const double farTop = _offset - 2 * margin, farBottom = _offset + h + 2 * margin;
        for (auto it = _live.begin(); it != _live.end();) {
            const auto i = std::size_t(it->first);
            if (i > _rows.size() || _tops[i] < farTop || _tops[i - 1] > farBottom) {
                it->second->removeSelf();
                it = _live.erase(it);
            } else {
                ++it;
            }
        }
        const double nearTop = _offset - margin, nearBottom = _offset + h + margin;
        // Finds the first row whose bottom lies below nearTop. Skipping entry 0 makes the position
        // in _tops equal to the row number.
        const auto first = std::upper_bound(_tops.begin() + 1, _tops.end(), nearTop);
        for (auto i = std::size_t(first - _tops.begin());
             i <= _rows.size() && _tops[i - 1] <= nearBottom; ++i)
            if (!_live.count(int(i))) buildRow(int(i));
        // The rows in the margin wait hidden, so drawing a frame costs only the rows in view.
        for (const auto& [index, g] : _live)
            g->setIsVisible(_tops[std::size_t(index)] > _offset &&
                            _tops[std::size_t(index - 1)] < _offset + h);
    } while (_resync);
    // Must be cleared first, since runDeferred does nothing while the flag is set.
    _busy = false;
    runDeferred();
}

// Callers set _busy first, which keeps the reference into _rows valid through the callback,
// because insertions and deletions are queued.
void TableView::buildRow(int index) {
    const TableRow& r = _rows[std::size_t(index - 1)];
    auto g = _content->newGroup();
    g->name = "row " + std::to_string(index);
    g->setPosition(0, _tops[std::size_t(index - 1)]);
    g->newRect(0, 0, _options.width, r.height)->setFillColor(r.color);
    if (r.lineColor) g->newRect(0, r.height - 1, _options.width, 1)->setFillColor(*r.lineColor);
    // Registered before the callback runs, so rowGroup(index) already finds the group from inside
    // it.
    _live[index] = g;
    if (_options.onRowRender) _options.onRowRender(index, *g);
}

// Queues fn and returns true while rows are being drawn; otherwise the caller goes on at once.
// Index checks come after this call, so a queued change is checked when it is replayed, against
// the rows of that moment.
bool TableView::defer(std::function<void()> fn) {
    if (!_busy) return false;
    _deferred.push_back(std::move(fn));
    return true;
}

// Each entry leaves the queue before it runs, because it may draw rows and enter this loop again.
// The entries hold a plain this, so the callers keep the list alive meanwhile.
void TableView::runDeferred() {
    while (!_deferred.empty() && !_busy) {
        auto fn = std::move(_deferred.front());
        _deferred.erase(_deferred.begin());
        fn();
    }
}

// Gives the row at a height within the list, or 0. A shared edge belongs to the lower row: with
// rows of 36, y = 36 is row 2. The final min keeps the very end of the content on the last row.
int TableView::rowAt(double localY) const {
    if (_rows.empty() || localY < 0 || localY > _options.height) return 0;
    const double y = localY + _offset;
    if (y < 0 || y > contentHeight()) return 0;
    const auto it = std::upper_bound(_tops.begin() + 1, _tops.end(), y);
    return std::min(int(it - _tops.begin()), rowCount());
}

// Converts content coordinates by applying each object's own step from the root down to this list,
// so the chain collected upwards is walked in reverse.
void TableView::toLocal(double& x, double& y) const {
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* p = this; p; p = p->parent())
        chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->_fromParent(x, y);
}

// Touches

bool TableView::onTouch(const TouchEvent& e) {
    auto keep = shared_from_this(); // a row callback may remove the list
    if (e.phase == TouchPhase::Began) {
        // The list follows one finger; others that land on it are taken and ignored.
        if (_gesture == Gesture::None) touchBegan(e);
        return true;
    }
    // While one finger is followed, events of other fingers count as handled but change nothing.
    if (_gesture == Gesture::None || e.id != _touchId) return _gesture != Gesture::None;
    if (e.phase == TouchPhase::Moved)
        touchMoved(e);
    else
        touchEnded(e);
    return true;
}

void TableView::touchBegan(const TouchEvent& e) {
    // A touch that stops a moving list only stops it: it presses no row.
    const bool caught = isMoving();
    // Clears the state isMoving reads, so caught has to be taken before it.
    stopMotion();
    // Capturing the touch keeps its moves coming here after the finger leaves the list.
    if (Stage* s = stage()) s->setFocus(this, e.id);
    _gesture = Gesture::Pending;
    _touchId = e.id;
    _startX = e.x;
    _startY = e.y;
    // Taken through the inverse of the half-speed rule, so a list caught past an end doesn't jump
    // at the first move.
    _rawStart = rawFromOffset(_offset);
    _samples.assign(1, Sample{e.time, _rawStart});
    _pressed = false;
    double lx = e.x, ly = e.y;
    toLocal(lx, ly);
    _touchRow = caught ? 0 : rowAt(ly);
    if (_touchRow && _options.onRowEvent && stage()) {
        std::weak_ptr<DisplayObject> self = weak_from_this();
        _pressTimer = stage()->loop().addTimer(PRESS_DELAY, [self, this] {
            const auto keep = self.lock(); // the press callback may remove the list
            if (!keep) return;
            _pressTimer = 0;
            firePress();
        });
    }
    updateIndicator();
}

void TableView::touchMoved(const TouchEvent& e) {
    const double dx = e.x - _startX, dy = e.y - _startY;
    if (_gesture == Gesture::Pending && (std::abs(dx) > TAP_SLOP || std::abs(dy) > TAP_SLOP)) {
        // The first way out of the slop decides: up or down scrolls, sideways may swipe.
        _gesture = std::abs(dx) > std::abs(dy) ? Gesture::Horizontal : Gesture::Vertical;
        cancelPressTimer();
        restorePressedRow();
        if (_gesture == Gesture::Vertical) _touchRow = 0;
    }
    if (_gesture == Gesture::Vertical) {
        // A finger moving up makes dy negative and raises the offset. Working from the start of
        // the touch, not the last move, keeps rounding from adding up.
        const double raw = _rawStart - dy;
        _samples.push_back(Sample{e.time, raw});
        while (_samples.size() > 2 && _samples.front().time < e.time - VELOCITY_WINDOW)
            _samples.erase(_samples.begin());
        setOffset(offsetFromRaw(raw));
    } else if (_gesture == Gesture::Horizontal && _touchRow && std::abs(dx) >= SWIPE_DISTANCE) {
        // Done ends the reading of this touch, so one drag reports at most one swipe and its
        // release is no tap.
        _gesture = Gesture::Done;
        fire(dx < 0 ? RowPhase::SwipeLeft : RowPhase::SwipeRight, e.x, e.y);
    }
}

void TableView::touchEnded(const TouchEvent& e) {
    if (Stage* s = stage()) s->setFocus(nullptr, e.id);
    cancelPressTimer();
    const Gesture gesture = _gesture;
    // Cleared before any callback runs, so row changes made there settle as for a list at rest.
    _gesture = Gesture::None;
    const bool still = std::abs(e.x - _startX) <= TAP_SLOP && std::abs(e.y - _startY) <= TAP_SLOP;
    if (gesture == Gesture::Pending && e.phase == TouchPhase::Ended && still && _touchRow &&
        insideTouchedRow(e.x, e.y)) {
        // A quick tap is pressed and released at once; the press callback may change the
        // rows, which ends the tap.
        if (!_pressed) {
            _pressed = true;
            fire(RowPhase::Press, e.x, e.y);
        }
        if (_touchRow) fire(RowPhase::Release, e.x, e.y);
        // A completed tap doesn't redraw the row; its look after the release is left to the
        // callback.
        _pressed = false;
    } else {
        restorePressedRow();
    }
    _touchRow = 0;
    if (gesture == Gesture::Vertical && e.phase == TouchPhase::Ended &&
        boundFor(_offset) == _offset && maxOffset() > 0) {
        const double v = releaseVelocity(e.time);
        if (std::abs(v) >= FLING_SPEED) {
            _velocity = v;
            // The first frame measures its time step from the release.
            _lastFrame = e.time;
            startFrames();
        }
    }
    if (!isMoving() && boundFor(_offset) != _offset) startBounce(e.time);
    updateIndicator();
}

// With samples at 900 ms (raw 100) and 980 ms (raw 180) and a release at 1000 ms, the speed is 80
// / 100 = 0.8 units per ms. A finger that rested longer than the window leaves no sample in it and
// gives 0.
double TableView::releaseVelocity(std::int64_t time) const {
    // The travel over the drag's last moments, counting a pause before the release.
    const auto first = std::find_if(_samples.begin(), _samples.end(), [&](const Sample& s) {
        return s.time >= time - VELOCITY_WINDOW;
    });
    if (first == _samples.end() || time <= first->time) return 0;
    const double v = (_samples.back().raw - first->raw) / double(time - first->time);
    return std::clamp(v, -MAX_SPEED, MAX_SPEED);
}

void TableView::firePress() {
    if (_gesture != Gesture::Pending || !_touchRow || _pressed) return;
    _pressed = true;
    fire(RowPhase::Press, _startX, _startY);
}

// Reports nothing when the row has no group now. The event shares ownership of the group, so it
// outlives a callback that removes the row.
void TableView::fire(RowPhase phase, double x, double y) {
    auto g = rowGroup(_touchRow);
    if (!g || !_options.onRowEvent) return;
    _options.onRowEvent(RowEvent{phase, _touchRow, std::move(g), x, y});
}

// Needs a _touchRow of at least 1. The parameters are copies, turned into local coordinates here.
bool TableView::insideTouchedRow(double x, double y) const {
    toLocal(x, y);
    if (x < 0 || x > _options.width || y < 0 || y > _options.height) return false;
    const double cy = y + _offset; // edges count as inside
    return cy >= _tops[std::size_t(_touchRow - 1)] && cy <= _tops[std::size_t(_touchRow)];
}

void TableView::cancelPressTimer() {
    if (_pressTimer && stage()) stage()->loop().cancelTimer(_pressTimer);
    _pressTimer = 0;
}

void TableView::restorePressedRow() {
    // The press look is the caller's; drawing the row again takes it back to rest.
    if (!_pressed) return;
    _pressed = false;
    if (_touchRow) (void)renderRow(_touchRow);
}

// _touchRow is cleared last because restorePressedRow needs it to find the row.
void TableView::forgetTouchedRow() {
    cancelPressTimer();
    restorePressedRow();
    _touchRow = 0;
}

// Motion

void TableView::startFrames() {
    Stage* s = stage();
    // _frame also serves as the moving flag, so a fling that turns into a bounce keeps its one
    // listener.
    if (_frame || !s) return;
    std::weak_ptr<DisplayObject> self = weak_from_this();
    _frame = s->loop().addFrameListener([self, this](std::int64_t t) {
        if (const auto keep = self.lock()) onFrame(t);
    });
}

void TableView::stopMotion() {
    if (_frame && stage()) stage()->loop().removeFrameListener(_frame);
    _frame = 0;
    _velocity = 0;
    _bouncing = false;
}

void TableView::onFrame(std::int64_t t) {
    const double dt = double(std::max<std::int64_t>(t - _lastFrame, 0));
    _lastFrame = t;
    if (_bouncing) {
        const double p = std::min(1.0, double(t - _bounceStart) / double(BOUNCE_TIME));
        if (p < 1) {
            setOffset(_bounceFrom + (_bounceTo - _bounceFrom) * easing::outQuad(p));
            return;
        }
        const double to = _bounceTo;
        // Stopping before the final setOffset lets its indicator update see a resting list and
        // hide the bar.
        stopMotion();
        setOffset(to);
        return;
    }
    // The speed falls exponentially with time, so the distance of a frame is its integral.
    const double factor = boundFor(_offset) == _offset ? DECELERATION : OVERSCROLL_DECELERATION;
    const double kept = std::pow(factor, dt);
    // The logarithm is negative, so the minus makes the divisor positive. At speed 1 and factor
    // 0.998, a frame of 16 ms moves about 15.75 units instead of 16.
    double next = _offset + _velocity * (1 - kept) / -std::log(factor);
    _velocity *= kept;
    const double bound = boundFor(next), cap = _options.height * MAX_OVERSCROLL;
    if (std::abs(next - bound) > cap) next = bound + (next > bound ? cap : -cap);
    setOffset(next);
    if (bound != next) {
        // Past an end, the bounce takes over once the momentum is nearly spent or the cap is
        // reached.
        if (std::abs(_velocity) < STOP_SPEED || std::abs(next - bound) >= cap) startBounce(t);
    } else if (std::abs(_velocity) < STOP_SPEED) {
        stopMotion();
        // setOffset updated the bar while the list still counted as moving, so it is updated again
        // to hide it.
        updateIndicator();
    }
}

void TableView::startBounce(std::int64_t t) {
    _velocity = 0;
    _bounceFrom = _offset;
    _bounceTo = boundFor(_offset);
    if (_bounceFrom == _bounceTo) {
        stopMotion();
        return;
    }
    _bouncing = true;
    _bounceStart = _lastFrame = t;
    startFrames();
}

double TableView::boundFor(double offset) const {
    return std::clamp(offset, 0.0, maxOffset());
}

double TableView::rawFromOffset(double offset) const {
    const double bound = boundFor(offset);
    return bound + 2 * (offset - bound);
}

// Halves the part beyond an end; rawFromOffset is its inverse. With a maximum of 58, raw 98 shows
// as 58 + 40 / 2 = 78, and 78 maps back to 98.
double TableView::offsetFromRaw(double raw) const {
    const double bound = boundFor(raw);
    return bound + (raw - bound) / 2;
}

void TableView::updateIndicator() {
    if (!_indicator) return;
    const double h = _options.height, max = maxOffset();
    const bool show = max > 0 && (_gesture == Gesture::Vertical || isMoving());
    _indicator->setIsVisible(show);
    if (!show) return;
    // Shorter while pulled past an end, as the view shows less of the rows.
    const double over = std::abs(_offset - boundFor(_offset));
    // A view of 300 over 600 of rows gives a bar of 150. Halfway down, its top is at 0.5 * (300 -
    // 150) = 75. The division is sound because max > 0 means there is content.
    const double length = std::max(INDICATOR_MIN_LENGTH, h * h / contentHeight() - over);
    const double at = std::clamp(_offset / max, 0.0, 1.0) * (h - length);
    _indicator->setSize(INDICATOR_WIDTH, length);
    _indicator->setPosition(_options.width - INDICATOR_INSET - INDICATOR_WIDTH / 2,
                            at + length / 2);
}

std::shared_ptr<TableView> newTableView(Group& parent, TableViewOptions options) {
    auto v = std::make_shared<TableView>(parent._stageLinkRef(), std::move(options));
    // Inserted before _build, so the list is already in its parent when the first render callbacks
    // run.
    parent.insert(v);
    v->_build();
    return v;
}

} // namespace platform
