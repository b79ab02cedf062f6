// The overlay that the provider's windows stand on, the activity indicator that turns while a
// sign-in the provider started by itself is on its way, the rebuild of the window up when the
// device turns, and the friend-delete popup.
#include "provider/halvane_game_provider.h"

#include "provider/dialog_panel.h"

#include "platform/base/log.h"
#include "platform/display/native_ui.h"

#include <algorithm>
#include <cmath>

namespace provider {

namespace detail {
std::optional<platform::Json> dataOf(const client::cloudEvent& event);
} // namespace detail

void halvaneGameProvider::initInterface(std::optional<std::string> mode) {
    platform::Stage* stage = _rt.stage;
    if (!stage || !_conf) return;
    // 1.
    _displayMode = mode.value_or("portrait");
    // 2.
    const auto alive = _liveness.watch();
    _orientationListeners.push_back(
        stage->addOrientationListener([this, alive](const platform::OrientationEvent& e) {
            if (alive) _onOrientationChange(e);
        }));
    // 3.
    const dashboard::Theme& t = *_conf;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    _activityIndicator = t.newPicture(stage->root(), t.interfaceImage(1).icon, t.globalScale / 6);
    if (_activityIndicator) {
        _activityIndicator->setPosition(w - 2 * t.WINDOW_PADDING - 50,
                                        h - 2 * t.WINDOW_PADDING - 50);
        _activityIndicator->setAlpha(0);
        _activityIndicator->name = "activityIndicator";
    }
    // 4.
    if (!_bg && _displayGroup) {
        auto bg = _displayGroup->newRect(0, 0, 1, 1);
        bg->setFillColor(t.OVERLAY_COLOR);
        bg->setIsVisible(false);
        bg->name = "overlay";
        // It takes every touch; one that ends on it puts the keyboard away.
        bg->setTouchListener([ui = _rt.ui](const platform::TouchEvent& e) {
            if (ui && e.phase == platform::TouchPhase::Ended) ui->setKeyboardFocus(nullptr);
            return true;
        });
        bg->setTapListener([](const platform::TapEvent&) { return true; });
        _bg = bg;
        _placeOverlay();
    }
}

void halvaneGameProvider::_placeOverlay() {
    platform::Stage* stage = _rt.stage;
    auto bg = std::dynamic_pointer_cast<platform::Rect>(_bg);
    if (!stage || !bg) return;
    // Its top-left corner at (-|ox|, -|oy|), covering the content area and any margin of the
    // screen beyond it, in content units at every pixel scale.
    const double ox = std::abs(stage->screenOriginX()), oy = std::abs(stage->screenOriginY());
    const double fw = stage->contentWidth() + 2 * ox;
    const double fh = stage->contentHeight() + 2 * oy;
    bg->setSize(fw, fh);
    bg->setReferencePoint(platform::ReferencePoint::TopLeft);
    bg->setPosition(-ox, -oy);
}

void halvaneGameProvider::_startActivity() {
    if (!_activityIndicator || !_rt.stage) return;
    _activityIndicator->toFront();
    _activityIndicator->setAlpha(1);
    const auto alive = _liveness.watch();
    _activityTransition = _rt.stage->transitions().to(
        _activityIndicator, {.time = 200, .xScale = 0.01, .onComplete = [this, alive] {
                                 if (alive) _startActivityReverse();
                             }});
}

void halvaneGameProvider::_startActivityReverse() {
    if (!_activityIndicator || !_rt.stage || !_conf) return;
    const auto alive = _liveness.watch();
    _activityTransition = _rt.stage->transitions().to(
        _activityIndicator,
        {.time = 200, .xScale = _conf->globalScale / 6, .onComplete = [this, alive] {
             if (alive) _startActivity();
         }});
}

void halvaneGameProvider::_stopActivity() {
    if (_activityTransition && _rt.stage) _rt.stage->transitions().cancel(*_activityTransition);
    _activityTransition.reset();
    if (!_activityIndicator || !_conf) return;
    _activityIndicator->setXScale(_conf->globalScale / 6);
    _activityIndicator->setAlpha(0);
}

void halvaneGameProvider::_onOrientationChange(const platform::OrientationEvent& event) {
    // 1.
    if (std::find(_orientations.begin(), _orientations.end(), event.type) == _orientations.end())
        return;
    // 2. The list screens take their lists from the cache: shown again as the reload does.
    if (!_showListAgain(_currentSection)) {
        switch (_currentSection) {
        case dashboard::S_DASHBOARD:
            showDashboard();
            break;
        case dashboard::S_WELCOME:
            showWelcomeDialog();
            break;
        case dashboard::S_LOGIN:
            showLoginDialog();
            break;
        case dashboard::S_REGISTER:
            if (windows.halvaneRegisterDialog) windows.halvaneRegisterDialog->cleanTexts();
            showRegisterDialog();
            break;
        case dashboard::S_UNLOCK_ACHIEVEMENT:
            if (_achievementTable.size() >= 2 && windows.halvaneUnlockAchievement)
                windows.halvaneUnlockAchievement->show(_achievementTable[0], _achievementTable[1],
                                                       *this);
            break;
        case dashboard::S_POST_HIGHSCORE:
            if (!_highscoreTable.empty() && windows.halvaneSubmitHighscore)
                windows.halvaneSubmitHighscore->show(_highscoreTable[0], *this);
            break;
        default:
            break;
        }
    }
    // The popup over the friends screen is laid out again above it.
    if (_friendsDeleteDisplayGroup && _friendsDeleteDisplayGroup->isOnStage())
        showFriendDeletePopup();
    // 3. The indicator goes to its own place for this orientation, wherever it stood, so
    // turning back and forth never walks it off the screen; the overlay takes the new content
    // area whole, so no strip of the app stays touchable.
    platform::Stage* stage = _rt.stage;
    if (!stage || !_conf) return;
    const dashboard::Theme& t = *_conf;
    if (_activityIndicator) {
        _activityIndicator->setPosition(stage->contentWidth() - 2 * t.WINDOW_PADDING - 50,
                                        stage->contentHeight() - 2 * t.WINDOW_PADDING - 50);
        _activityIndicator->setScale(t.globalScale / 6, t.globalScale / 6);
        _activityIndicator->setAlpha(0);
    }
    _placeOverlay();
}

void halvaneGameProvider::_destroy() {
    if (_rt.stage)
        for (const std::uint64_t id : _orientationListeners)
            _rt.stage->removeOrientationListener(id);
    _orientationListeners.clear();
}

void halvaneGameProvider::showFriendDeletePopup() {
    platform::Stage* stage = _rt.stage;
    if (!stage || !_conf) return;
    if (_friendToDelete.empty()) {
        platform::log("halvaneGameProvider: showFriendDeletePopup needs the friend to delete "
                      "(_friendToDelete)");
        return;
    }
    const dashboard::Theme& t = *_conf;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    const auto alive = _liveness.watch();
    // 1. and 2. Practically invisible, over the whole content area: a tap beside the panel
    // closes the popup.
    if (_friendsDeleteDisplayGroup) _friendsDeleteDisplayGroup->removeSelf();
    _friendsDeleteDisplayGroup = stage->root().newGroup();
    _friendsDeleteDisplayGroup->name = "friendDeletePopup";
    platform::Group& g = *_friendsDeleteDisplayGroup;
    auto shade = g.newRect(0, 0, w, h);
    shade->setFillColor({255, 255, 255, 1});
    shade->name = "shade";
    shade->setTouchListener([this, alive](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended && alive) closeFriendDeletePopup();
        return true;
    });
    shade->setTapListener([](const platform::TapEvent&) { return true; });
    // 3.
    const double left = t.WINDOW_PADDING + 40, top = h / 2 - 50;
    const double width = w - 2 * t.WINDOW_PADDING - 80;
    auto panel = g.newRoundedRect(left, top, width, 100, t.CORNER_RADIUS);
    panel->setFillColor({0, 0, 0, 200});
    panel->setStrokeColor({255, 255, 255, 255});
    panel->setStrokeWidth(5);
    panel->name = "panel";
    panel->setTouchListener([](const platform::TouchEvent&) { return true; });
    // The question, and the confirm and cancel buttons under it.
    auto question = g.newText("Remove this friend?", 0, 0, t.REGULAR_FONT, 16);
    question->setTextColor(DialogPanel::WHITE);
    question->setPosition(left + width / 2, top + 30 + t.TEXT_BASELINE_CORRECTION);
    question->name = "question";
    const std::string id = _friendToDelete;
    const auto button = [&](int position, double x, const char* name,
                            std::function<void()> action) {
        auto b = t.newPicture(g, t.interfaceImage(position).icon, t.globalScale);
        if (!b) return;
        b->setPosition(x, top + 70);
        b->name = name;
        platform::DisplayObject* raw = b.get();
        makePressable(
            *b, [raw](bool pressed) { raw->setAlpha(pressed ? 0.5 : 1); }, std::move(action));
    };
    button(11, left + width / 2 - 40, "confirm", [this, alive, id] {
        if (!alive) return;
        closeFriendDeletePopup();
        friends.remove(id);
    });
    button(10, left + width / 2 + 40, "cancel", [this, alive] {
        if (alive) closeFriendDeletePopup();
    });
}

void halvaneGameProvider::closeFriendDeletePopup() {
    if (_friendsDeleteDisplayGroup) _friendsDeleteDisplayGroup->removeSelf();
    _friendsDeleteDisplayGroup.reset();
}

void halvaneGameProvider::_friendsListener(const client::cloudEvent& event) {
    if (event.type == "getAll") {
        updateCache("friends", detail::dataOf(event));
        if (_refreshFriends && _currentSection == dashboard::S_FRIENDS) showFriends();
        _refreshFriends = false;
    } else if (event.type == "remove") {
        if (event.error) return showError(*event.error);
        // Asked for only once the removal is done, so the list no longer holds the friend.
        _refreshFriends = true;
        friends.getAll();
    }
}

} // namespace provider
