// The scrolling list of the world records: rows built once from data items, a list that
// follows the finger (at half speed past either end), keeps its momentum after release with a
// friction of 0.9 per frame, and slides back into its bounds in 400 ms. A row shows its
// highlight after 100 ms of pressing without moving; a short tap calls the release callback.
//
//   auto tv = app::tableView::create(stage);
//   auto list = tv->newList({.data = rows, .defaultImage = "listItemBg_white.png",
//                            .over = "listItemBg_white.png", .top = 60, .callback = makeRow});
//   container->insert(list->group);
#pragma once

#include "platform/base/event_loop.h"
#include "platform/display/animation.h"
#include "platform/display/display.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class tableView;

// Makes the display object that shows one item; it is put on top of the row's images.
using RowCallback = std::function<std::shared_ptr<platform::DisplayObject>(const std::string& item,
                                                                           platform::Group& row)>;

struct ListParams {
    std::vector<std::string> data{};
    std::string defaultImage{}; // file of every row's background; empty: none
    std::string over{};         // file of every row's highlight; empty: none
    platform::TouchListener onRelease{};
    double top = 0;
    double bottom = 0;
    RowCallback callback{};
};

struct ListItemParams {
    std::string data{};
    std::string defaultImage{};
    std::string over{};
    platform::TouchListener onRelease{};
    double top = 0;
    double bottom = 0;
    RowCallback callback{};
    int id = 0;
};

// One row. Its group holds the two images and the callback's object.
struct ListItem : std::enable_shared_from_this<ListItem> {
    std::shared_ptr<platform::Group> group;
    int id = 0;
    std::string data;
    platform::TouchListener onRelease;
    double top = 0, bottom = 0;
    std::shared_ptr<platform::Image> defaultImage; // shown while not highlighted
    std::shared_ptr<platform::Image> over;         // shown while highlighted
    bool isFocus = false;
};

class List {
public:
    std::shared_ptr<platform::Group> group; // holds the rows; its y is the list's position
    double top = 0;
    double bottom = 0;
    std::optional<platform::Transitions::Id> tween; // the snap-back last started
    std::vector<std::shared_ptr<ListItem>> rows;

    // Stops momentum, velocity tracking and the highlight, and removes every row.
    void cleanUp();
    // Rows are laid out once, so the height is measured once, when the list is built.
    double height() const { return _height; }

private:
    friend class tableView;
    std::weak_ptr<tableView> _module;
    double _height = 0;
};

class tableView : public std::enable_shared_from_this<tableView> {
public:
    static constexpr double FRICTION = 0.9;
    static constexpr double STOP_SPEED = 0.01; // units per ms
    static constexpr std::int64_t HIGHLIGHT_DELAY = 100;
    static constexpr std::int64_t SNAP_TIME = 400;

    static std::shared_ptr<tableView> create(platform::Stage& stage);
    ~tableView();
    tableView(const tableView&) = delete;
    tableView& operator=(const tableView&) = delete;

    // Builds the list (placed at y = top, in the stage's root until moved) and makes it current.
    std::shared_ptr<List> newList(ListParams params);
    std::shared_ptr<ListItem> newListItem(ListItemParams params, platform::Group& list);
    bool newListItemHandler(ListItem& row, const platform::TouchEvent& event);

    // The frame handlers, public so benchmarks can time one frame.
    void showHighlight(std::int64_t frameTime);
    void trackVelocity(std::int64_t frameTime);
    bool scrollList(std::int64_t frameTime);

    std::shared_ptr<List> currentList() const { return _currentList; }
    double velocity() const { return _velocity; }
    void setVelocity(double v) { _velocity = v; }
    void setLastScrollTime(std::int64_t t) { _lastScrollTime = t; }
    bool scrolling() const { return _scrollFrame != 0; }
    bool tracking() const { return _trackFrame != 0; }
    // The smallest y at which list comes to rest.
    double lowerLimit(const List& list, double bottom) const;

    void _stopAll();

private:
    explicit tableView(platform::Stage& stage);
    void startFrame(platform::EventLoop::Id& slot, void (tableView::*handler)(std::int64_t));
    void startScroll();
    void stopFrame(platform::EventLoop::Id& slot);
    void snapBack(List& list, double y);
    // A list built while a row holds the touch takes it over, so the rest of the drag moves
    // the current list and its release starts the momentum.
    void takeOverTouch(List& list);

    platform::Stage& _stage;
    std::shared_ptr<List> _currentList;
    double _velocity = 0;
    double _startPos = 0, _prevPos = 0, _delta = 0;
    std::int64_t _lastScrollTime = 0;
    std::int64_t _lastTrackTime = 0;
    std::optional<double> _lastListY;
    std::int64_t _touchStartTime = 0;
    std::shared_ptr<platform::Image> _highlightDefault, _highlightOver;
    std::weak_ptr<ListItem> _touchRow; // the row holding the touch, while one does
    int _touchId = 0;
    double _touchX = 0;
    platform::EventLoop::Id _highlightFrame = 0, _trackFrame = 0, _scrollFrame = 0;
};

} // namespace app
