#include "provider/provider_overlay.h"

#include "provider/halvane_game_provider.h"

#include "provider/dialog_panel.h"

#include "platform/base/log.h"
#include "platform/display/native_ui.h"

#include <algorithm>
#include <cmath>

namespace provider {

ProviderOverlay::~ProviderOverlay() {
    // The orientation listeners go first, then the transition that still refers to the indicator,
    // and only then the display objects. `_bg` needs no removal of its own, because it was made
    // inside `_displayGroup`.
    _destroy();
    platform::Stage* stage = _p.runtime().stage;
    if (_activityTransition && stage) stage->transitions().cancel(*_activityTransition);
    if (_activityIndicator) _activityIndicator->removeSelf();
    if (_displayGroup) _displayGroup->removeSelf();
}

void ProviderOverlay::initInterface(std::optional<std::string> mode) {
    platform::Stage* stage = _p.runtime().stage;
    if (!stage || !_p.loaded()) return;
    // 1.
    _displayMode = mode.value_or("portrait");
    // 2.
    const auto alive = _liveness.watch();
    _orientationListeners.push_back(
        stage->addOrientationListener([this, alive](const platform::OrientationEvent& e) {
            if (alive) _onOrientationChange(e);
        }));
    // 3.
    const dashboard::Theme& t = _p.conf();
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
        // It takes every touch; one that ends on it puts the keyboard away. A banner hides
        // it over a window, and then it still takes the touches while that window is drawn,
        // so that none reaches the app under a window the user sees.
        bg->isHitTestable = true;
        const auto alive = _liveness.watch();
        bg->setTouchListener([this, alive, ui = _p.runtime().ui](const platform::TouchEvent& e) {
            if (!alive || !_takesTouches()) return false;
            if (ui && e.phase == platform::TouchPhase::Ended) ui->setKeyboardFocus(nullptr);
            return true;
        });
        bg->setTapListener(
            [this, alive](const platform::TapEvent&) { return alive && _takesTouches(); });
        _bg = bg;
        _placeOverlay();
    }
}

void ProviderOverlay::_placeOverlay() {
    platform::Stage* stage = _p.runtime().stage;
    auto bg = std::dynamic_pointer_cast<platform::Rect>(_bg);
    if (!stage || !bg) return;
    // Its top-left corner at (-|ox|, -|oy|), covering the content area and any margin of the
    // screen beyond it, in content units at every pixel scale.
    const double ox = std::abs(stage->screenOriginX()), oy = std::abs(stage->screenOriginY());
    // The margin counts twice, once for each side. With a content width of 320 and a screen origin
    // of -20, ox is 20, the width 360 and the left edge -20, so the right edge lands at 340, which
    // is 20 beyond the content.
    const double fw = stage->contentWidth() + 2 * ox;
    const double fh = stage->contentHeight() + 2 * oy;
    bg->setSize(fw, fh);
    // Set before the position, so that the position means the top-left corner and not some other
    // point of the rectangle.
    bg->setReferencePoint(platform::ReferencePoint::TopLeft);
    bg->setPosition(-ox, -oy);
}

// First half of a turn: the picture narrows to almost nothing in 200 ms, then
// _startActivityReverse widens it again and calls back here, so a full cycle takes 400 ms.
// `_activityTransition` is overwritten at each half and so names the one now running, which is
// what _stopActivity has to cancel.
void ProviderOverlay::_startActivity() {
    platform::Stage* stage = _p.runtime().stage;
    if (!_activityIndicator || !stage) return;
    _activityIndicator->toFront();
    _activityIndicator->setAlpha(1);
    const auto alive = _liveness.watch();
    _activityTransition = stage->transitions().to(
        _activityIndicator, {.time = 200, .xScale = 0.01, .onComplete = [this, alive] {
                                 if (alive) _startActivityReverse();
                             }});
}

void ProviderOverlay::_startActivityReverse() {
    platform::Stage* stage = _p.runtime().stage;
    if (!_activityIndicator || !stage || !_p.loaded()) return;
    const auto alive = _liveness.watch();
    _activityTransition = stage->transitions().to(
        _activityIndicator,
        {.time = 200, .xScale = _p.conf().globalScale / 6, .onComplete = [this, alive] {
             if (alive) _startActivity();
         }});
}

// May be called when nothing is turning, as the sign-in code does after a typed login. A cancelled
// transition can leave the width anywhere between 0.01 and globalScale / 6, so the full width is
// put back before the picture is hidden.
void ProviderOverlay::_stopActivity() {
    platform::Stage* stage = _p.runtime().stage;
    if (_activityTransition && stage) stage->transitions().cancel(*_activityTransition);
    _activityTransition.reset();
    if (!_activityIndicator || !_p.loaded()) return;
    _activityIndicator->setXScale(_p.conf().globalScale / 6);
    _activityIndicator->setAlpha(0);
}

void ProviderOverlay::_onOrientationChange(const platform::OrientationEvent& event) {
    // 1.
    if (std::find(_orientations.begin(), _orientations.end(), event.type) == _orientations.end())
        return;
    // 2. The list screens take their lists from the cache: shown again as the reload does.
    halvaneGameProvider& p = _p;
    dashboard::Windows& windows = p.windows;
    // _showListAgain deals with the list screens and tells by its result whether it did; the
    // switch serves the remaining sections.
    if (!p._showListAgain(p._currentSection)) {
        switch (p._currentSection) {
        case dashboard::S_DASHBOARD:
            p.showDashboard();
            break;
        case dashboard::S_WELCOME:
            p.showWelcomeDialog();
            break;
        case dashboard::S_LOGIN:
            p.showLoginDialog();
            break;
        case dashboard::S_REGISTER:
            if (windows.halvaneRegisterDialog) windows.halvaneRegisterDialog->cleanTexts();
            p.showRegisterDialog();
            break;
        case dashboard::S_UNLOCK_ACHIEVEMENT:
            // Both entries are read below, so a table with fewer than two shows nothing. The
            // highscore case reads one entry and needs only a table that is not empty.
            if (p._achievementTable.size() >= 2 && windows.halvaneUnlockAchievement)
                windows.halvaneUnlockAchievement->show(p._achievementTable[0],
                                                       p._achievementTable[1], p);
            break;
        case dashboard::S_POST_HIGHSCORE:
            if (!p._highscoreTable.empty() && windows.halvaneSubmitHighscore)
                windows.halvaneSubmitHighscore->show(p._highscoreTable[0], p);
            break;
        default:
            break;
        }
    }
    // The popup over the friends screen is laid out again above it.
    const auto& popup = p.slots()._friendsDeleteDisplayGroup;
    // Done after the window has been shown again, since otherwise that window would end up above
    // the popup. The popup is built anew from `_friendToDelete`, which must still be set.
    if (popup && popup->isOnStage()) showFriendDeletePopup();
    // 3. The indicator goes to its own place for this orientation, wherever it stood, so
    // turning back and forth never walks it off the screen; the overlay takes the new content
    // area whole, so no strip of the app stays touchable.
    platform::Stage* stage = p.runtime().stage;
    if (!stage || !p.loaded()) return;
    const dashboard::Theme& t = p.conf();
    if (_activityIndicator) {
        _activityIndicator->setPosition(stage->contentWidth() - 2 * t.WINDOW_PADDING - 50,
                                        stage->contentHeight() - 2 * t.WINDOW_PADDING - 50);
        _activityIndicator->setScale(t.globalScale / 6, t.globalScale / 6);
        // The transition is not cancelled here: if the picture is turning, the next pass through
        // _startActivity makes it visible again.
        _activityIndicator->setAlpha(0);
    }
    _placeOverlay();
}

void ProviderOverlay::_destroy() {
    platform::Stage* stage = _p.runtime().stage;
    if (stage)
        for (const std::uint64_t id : _orientationListeners)
            stage->removeOrientationListener(id);
    // Emptying the list makes a second call harmless, such as the destructor's after an explicit
    // one.
    _orientationListeners.clear();
}

void ProviderOverlay::showFriendDeletePopup() {
    platform::Stage* stage = _p.runtime().stage;
    if (!stage || !_p.loaded()) return;
    if (_p._friendToDelete.empty()) {
        platform::log("halvaneGameProvider: showFriendDeletePopup needs the friend to delete "
                      "(_friendToDelete)");
        return;
    }
    const dashboard::Theme& t = _p.conf();
    const double w = stage->contentWidth(), h = stage->contentHeight();
    const auto alive = _liveness.watch();
    // 1. and 2. Practically invisible, over the whole content area: a tap beside the panel
    // closes the popup.
    const auto popup = _p.takeSlot(&dashboard::DisplaySlots::_friendsDeleteDisplayGroup);
    popup->name = "friendDeletePopup";
    platform::Group& g = *popup;
    auto shade = g.newRect(0, 0, w, h);
    shade->setFillColor({255, 255, 255, 1});
    shade->name = "shade";
    shade->setTouchListener([this, alive](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended && alive) closeFriendDeletePopup();
        // Every phase is taken, though only the end of the touch closes the popup, so the screen
        // below never sees part of the gesture.
        return true;
    });
    shade->setTapListener([](const platform::TapEvent&) { return true; });
    // 3.
    const double left = t.WINDOW_PADDING + 40, top = h / 2 - 50;
    // With a content width of 320 and a padding of 10, left is 50 and the width 220, so the right
    // edge is at 270 and 50 units stay free on both sides.
    const double width = w - 2 * t.WINDOW_PADDING - 80;
    auto panel = g.newRoundedRect(left, top, width, 100, t.CORNER_RADIUS);
    panel->setFillColor({0, 0, 0, 200});
    panel->setStrokeColor({255, 255, 255, 255});
    panel->setStrokeWidth(5);
    panel->name = "panel";
    // Keeps a touch on the panel from reaching the shade behind it, which would close the popup.
    panel->setTouchListener([](const platform::TouchEvent&) { return true; });
    // The question, and the confirm and cancel buttons under it.
    auto question = g.newText("Remove this friend?", 0, 0, t.REGULAR_FONT, 16);
    question->setTextColor(DialogPanel::WHITE);
    question->setPosition(left + width / 2, top + 30 + t.TEXT_BASELINE_CORRECTION);
    question->name = "question";
    // A copy, so that confirm removes the friend this popup was opened for even if
    // `_friendToDelete` changes meanwhile.
    const std::string id = _p._friendToDelete;
    const auto button = [&](int position, double x, const char* name,
                            std::function<void()> action) {
        auto b = t.newPicture(g, t.interfaceImage(position).icon, t.globalScale);
        if (!b) return;
        b->setPosition(x, top + 70);
        b->name = name;
        // The press callback gets a plain pointer so that it does not share ownership of the very
        // button it is attached to.
        platform::DisplayObject* raw = b.get();
        makePressable(
            *b, [raw](bool pressed) { raw->setAlpha(pressed ? 0.5 : 1); }, std::move(action));
    };
    button(11, left + width / 2 - 40, "confirm", [this, alive, id] {
        if (!alive) return;
        closeFriendDeletePopup();
        _p.friends.remove(id);
    });
    button(10, left + width / 2 + 40, "cancel", [this, alive] {
        if (alive) closeFriendDeletePopup();
    });
}

void ProviderOverlay::closeFriendDeletePopup() {
    _p.giveBackSlot(&dashboard::DisplaySlots::_friendsDeleteDisplayGroup);
}

void ProviderOverlay::showOverlay() {
    if (!_bg) return;
    _bg->setIsVisible(true);
    platform::Stage* stage = _p.runtime().stage;
    if (!stage) return;
    platform::Group& root = stage->root();
    // The overlay's own group (`_displayGroup`) is what stands among the app's.
    platform::DisplayObject* top = _bg.get();
    // Climbs from `_bg` to its ancestor directly under the root, because only the root's own
    // children can be ordered against the app's screens. If the climb ends without meeting the
    // root, the overlay is not on the stage and the order is left alone.
    while (top->parent() && top->parent() != &root)
        top = top->parent();
    if (top->parent() != &root) return;
    top->toFront();
    const dashboard::DisplaySlots& s = _p.slots();
    // Only groups listed here are raised above the overlay. The order of the list has no effect,
    // and an empty slot gives a null pointer that matches no child.
    const platform::Group* const windows[] = {
        s._dashboardDisplayGroup.get(),    s._achievementsDisplayGroup.get(),
        s._leaderboardsDisplayGroup.get(), s._leaderboardDetailsDisplayGroup.get(),
        s._friendsDisplayGroup.get(),      s._newsDisplayGroup.get(),
        s._loginDisplayGroup.get(),        s._unlockAchievementDisplayGroup.get(),
        s._highScoreDisplayGroup.get(),    s._friendsDeleteDisplayGroup.get()};
    const auto isWindow = [&](const std::shared_ptr<platform::DisplayObject>& child) {
        return std::find(std::begin(windows), std::end(windows), child.get()) != std::end(windows);
    };
    // A copy, because toFront reorders the root's children during the loop. Raising the windows in
    // their old order keeps that order: from app, W1, W2, overlay, raising W1 and then W2 gives
    // app, overlay, W1, W2.
    const auto children = root.children();
    for (const auto& child : children)
        if (child.get() != top && isWindow(child)) child->toFront();
}

bool ProviderOverlay::_takesTouches() const {
    if (!_bg) return false;
    if (_bg->isVisible()) return true;
    const dashboard::DisplaySlots& s = _p.slots();
    for (const auto* g :
         {s._dashboardDisplayGroup.get(), s._achievementsDisplayGroup.get(),
          s._leaderboardsDisplayGroup.get(), s._leaderboardDetailsDisplayGroup.get(),
          s._friendsDisplayGroup.get(), s._newsDisplayGroup.get(), s._loginDisplayGroup.get(),
          s._friendsDeleteDisplayGroup.get()})
        if (g && g->isOnStage() && g->isVisible()) return true;
    return false;
}

void ProviderOverlay::hideOverlay() {
    if (_bg) _bg->setIsVisible(false);
}

} // namespace provider
