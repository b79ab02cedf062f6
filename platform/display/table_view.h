// The controls kit's table view: a list of rows in a fixed rectangle, clipped by a mask, that
// scrolls with the finger, keeps its momentum and bounces back at either end. Rows are drawn
// lazily by the caller's render callback into a group of their own; only the rows in view and
// a margin around it exist as display objects. A touch on a row is read as a press, a swipe to
// the left or right, or a release (the completed tap), and reported to the event callback.
//
//   auto list = platform::newTableView(window, {.top = 150, .left = 21, .width = 278,
//       .height = 302, .mask = "cloud_assets/mask-portrait.png", .rows = rows,
//       .onRowRender = [](int index, platform::Group& row) { row.newText(...); },
//       .onRowEvent = [](const platform::RowEvent& e) { ... }});
//   list->renderRow(3); // its data changed: draw it again if it exists
#pragma once

#include "platform/base/event_loop.h"
#include "platform/display/display.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TableView;

// One row's own look; its content comes from the render callback.
struct TableRow {
    double height = 36;
    Color color{255, 255, 255, 255};  // the row's fill
    std::optional<Color> lineColor{}; // a 1-unit separator along its bottom edge
};

// The kit's reading of a touch on a row.
enum class RowPhase { Press, SwipeLeft, SwipeRight, Release };
// "press", "swipeLeft", "swipeRight", "release".
const char* rowPhaseName(RowPhase phase);

struct RowEvent {
    RowPhase phase = RowPhase::Press;
    int index = 0;              // the row's position, from 1
    std::shared_ptr<Group> row; // its drawing group
    double x = 0, y = 0;        // the touch, in content units
};

// Draws row index (from 1) into its group, whose origin is the row's top-left corner; the
// group already holds the row's fill. Only draw here: changes to the list made from inside
// it wait until the rows being drawn are done.
using RowRenderer = std::function<void(int index, Group& row)>;
using RowListener = std::function<void(const RowEvent&)>;

struct TableViewOptions {
    // The list's rectangle in the parent, in content units.
    double top = 0, left = 0, width = 0, height = 0;
    // A grey-scale picture centred on the rectangle at its own size; empty: no clipping.
    std::string mask{};
    // The rows: rowCount rows like row, or, when rows is not empty, those rows.
    int rowCount = 0;
    TableRow row{};
    std::vector<TableRow> rows{};
    RowRenderer onRowRender{};
    RowListener onRowEvent{};
    // A thin bar at the right edge while the list moves (when it is taller than its view).
    bool scrollIndicator = true;
};

class TableView : public Group {
public:
    // A press is reported once the finger has rested this long on a row, or at a quick tap.
    static constexpr std::int64_t PRESS_DELAY = 100;
    // Horizontal travel that makes a sideways touch a swipe.
    static constexpr double SWIPE_DISTANCE = 40;
    // Momentum: the speed (units per ms) falls by this factor every ms, whatever the frame
    // rate, and stops below STOP_SPEED; a release slower than FLING_SPEED starts none.
    static constexpr double DECELERATION = 0.998;
    static constexpr double STOP_SPEED = 0.02;
    static constexpr double FLING_SPEED = 0.1;
    static constexpr double MAX_SPEED = 6;
    // The release speed is measured over this much of the drag's end.
    static constexpr std::int64_t VELOCITY_WINDOW = 100;
    // Past either end the list follows the finger at half speed; momentum that runs past an
    // end falls by OVERSCROLL_DECELERATION per ms, at most a quarter of the view past it,
    // then eases back to the end in BOUNCE_TIME.
    static constexpr double OVERSCROLL_DECELERATION = 0.96;
    static constexpr double MAX_OVERSCROLL = 0.25; // of the view's height
    static constexpr std::int64_t BOUNCE_TIME = 400;
    // Rows within half a view of the view are drawn (those outside the view wait hidden);
    // rows a whole view away are removed.
    static constexpr double MARGIN = 0.5;

    const char* kind() const override { return "tableView"; }
    ~TableView() override;

    int rowCount() const { return int(_rows.size()); }
    // Nothing when index is not a row.
    std::optional<TableRow> row(int index) const;
    // Adds a row at the end, or before row index (1-based; rowCount() + 1 is the end). The
    // changes give false, with a log line, for an index that names no row or place.
    bool insertRow(TableRow row);
    bool insertRow(int index, TableRow row);
    // Replaces a row's look (height, fill, line) and draws it again if it exists.
    bool setRow(int index, TableRow row);
    bool deleteRow(int index);
    // Replaces every row; the scroll position is kept where it still fits.
    void setRows(std::vector<TableRow> rows);
    // Draws row index again (into a fresh group) when it exists now; false when it does not
    // (it is drawn when it comes into view).
    bool renderRow(int index);
    // The row's group while it exists, else null.
    std::shared_ptr<Group> rowGroup(int index) const;
    // The rows that exist as display objects, in order.
    std::vector<int> renderedRows() const;

    // How far the rows are scrolled up: 0 at the top, maxOffset() at the end, outside that
    // range while pulled or bouncing.
    double scrollOffset() const { return _offset; }
    double contentHeight() const { return _tops.back(); } // the rows' whole height
    double maxOffset() const;
    // Stops any motion and scrolls to offset, kept within the rows.
    void scrollToOffset(double offset);
    // Momentum or a bounce is running.
    bool isMoving() const { return _frame != 0; }
    double velocity() const { return _velocity; } // units per ms, positive upwards
    const DisplayObject* scrollIndicator() const { return _indicator.get(); }

    // Engine internals.
    TableView(std::shared_ptr<detail::StageLink> link, TableViewOptions options);
    void _build();
    Bounds _localBox() const override;

private:
    enum class Gesture { None, Pending, Vertical, Horizontal, Done };
    struct Sample {
        std::int64_t time;
        double raw;
    };

    bool onTouch(const TouchEvent& e);
    void touchBegan(const TouchEvent& e);
    void touchMoved(const TouchEvent& e);
    void touchEnded(const TouchEvent& e);
    void firePress();
    void fire(RowPhase phase, double x, double y);
    bool insideTouchedRow(double x, double y) const;
    void cancelPressTimer();
    void restorePressedRow();
    void forgetTouchedRow();
    double releaseVelocity(std::int64_t time) const;

    void relayout(int fromIndex);
    // Removes the rows that exist from first to last (0: to the end).
    void dropRowsFrom(int first, int last = 0);
    void rebuildRow(int index);
    void settle();
    void setOffset(double offset);
    void syncRows();
    void buildRow(int index);
    void runDeferred();
    bool defer(std::function<void()> fn);
    int rowAt(double localY) const;
    void toLocal(double& x, double& y) const;

    void startFrames();
    void stopMotion();
    void onFrame(std::int64_t t);
    void startBounce(std::int64_t t);
    double boundFor(double offset) const;
    double rawFromOffset(double offset) const;
    double offsetFromRaw(double raw) const;
    void updateIndicator();

    TableViewOptions _options;
    std::vector<TableRow> _rows;
    std::vector<double> _tops{0}; // _tops[i] is the top of row i + 1; the last is the end
    std::shared_ptr<Group> _content;
    std::shared_ptr<Rect> _indicator;
    std::map<int, std::shared_ptr<Group>> _live;
    double _offset = 0;
    bool _busy = false, _resync = false;
    std::vector<std::function<void()>> _deferred;

    // The touch being followed.
    Gesture _gesture = Gesture::None;
    int _touchId = 0;
    double _startX = 0, _startY = 0, _rawStart = 0;
    int _touchRow = 0;     // the row under the touch, 0 when it may not become a row event
    bool _pressed = false; // the press was reported
    EventLoop::Id _pressTimer = 0;
    std::vector<Sample> _samples;

    // Motion after a release.
    EventLoop::Id _frame = 0;
    std::int64_t _lastFrame = 0;
    double _velocity = 0;
    bool _bouncing = false;
    double _bounceFrom = 0, _bounceTo = 0;
    std::int64_t _bounceStart = 0;
};

// Builds a table view in parent at its rectangle and draws the rows in view.
std::shared_ptr<TableView> newTableView(Group& parent, TableViewOptions options);

} // namespace platform
