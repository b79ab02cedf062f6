// The overlay that the provider's windows stand on, the activity indicator that turns while a
// sign-in the provider started by itself is on its way, the rebuild of the window up when the
// device turns, and the friend-delete popup.
#include "provider/halvane_game_provider.h"

#include <algorithm>
#include <cmath>

namespace provider {

void halvaneGameProvider::initInterface(std::optional<std::string> mode) {
    platform::Stage* stage = _rt.stage;
    if (!stage || !_conf) return;
    // 1.
    _displayMode = mode.value_or("portrait");
    // 2.
    std::weak_ptr<bool> alive = _alive;
    _orientationListeners.push_back(
        stage->addOrientationListener([this, alive](const platform::OrientationEvent& e) {
            if (alive.lock()) _onOrientationChange(e);
        }));
    // 3.
    const dashboard::Theme& t = *_conf;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    _activityIndicator = t.newPicture(stage->root(), t.interfaceImage(1).icon, t.globalScale / 6);
    if (_activityIndicator) {
        _activityIndicator->setPosition(w - 2 * t.WINDOW_PADDING - 50,
                                        h - 2 * t.WINDOW_PADDING - 50);
        _activityIndicator->setAlpha(0);
    }
    // 4.
    if (!_bg && _displayGroup) {
        const double ox = std::abs(stage->screenOriginX()), oy = std::abs(stage->screenOriginY());
        const double fw = (w - 2 * ox) / stage->contentScaleX();
        const double fh = (h - 2 * oy) / stage->contentScaleY();
        auto bg = _displayGroup->newRect(-ox, -oy, fw, fh);
        bg->setFillColor(t.OVERLAY_COLOR);
        bg->setIsVisible(false);
        bg->setTouchListener([](const platform::TouchEvent&) { return true; });
        bg->setTapListener([](const platform::TapEvent&) { return true; });
        _bg = bg;
    }
}

void halvaneGameProvider::_startActivity() {
    if (!_activityIndicator || !_rt.stage) return;
    _activityIndicator->toFront();
    _activityIndicator->setAlpha(1);
    std::weak_ptr<bool> alive = _alive;
    _activityTransition = _rt.stage->transitions().to(
        _activityIndicator, {.time = 200, .xScale = 0.01, .onComplete = [this, alive] {
                                 if (alive.lock()) _startActivityReverse();
                             }});
}

void halvaneGameProvider::_startActivityReverse() {
    if (!_activityIndicator || !_rt.stage || !_conf) return;
    std::weak_ptr<bool> alive = _alive;
    _activityTransition = _rt.stage->transitions().to(
        _activityIndicator,
        {.time = 200, .xScale = _conf->globalScale / 6, .onComplete = [this, alive] {
             if (alive.lock()) _startActivity();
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
    // 3.
    platform::Stage* stage = _rt.stage;
    if (!stage || !_conf) return;
    const dashboard::Theme& t = *_conf;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    const double ox = std::abs(stage->screenOriginX()), oy = std::abs(stage->screenOriginY());
    const double fw = (w - 2 * ox) / stage->contentScaleX();
    const double fh = (h - 2 * oy) / stage->contentScaleY();
    const bool upright = event.type == "portrait" || event.type == "portraitUpsideDown";
    if (_activityIndicator) {
        if (upright) {
            _activityIndicator->setPosition(_activityIndicator->x() + 40,
                                            _activityIndicator->y() - 40);
        } else {
            _activityIndicator->setPosition(w - 2 * t.WINDOW_PADDING - 50,
                                            h - 2 * t.WINDOW_PADDING - 50);
        }
        _activityIndicator->setScale(t.globalScale / 6, t.globalScale / 6);
        _activityIndicator->setAlpha(0);
    }
    if (_bg) _bg->setX(-ox + (upright ? fw : fh) / 2);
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
    const dashboard::Theme& t = *_conf;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    if (_friendsDeleteDisplayGroup) _friendsDeleteDisplayGroup->removeSelf();
    _friendsDeleteDisplayGroup = stage->root().newGroup();
    auto shade = _friendsDeleteDisplayGroup->newRect(0, 0, w, h);
    shade->setFillColor({255, 255, 255, 1});
    shade->setTouchListener([](const platform::TouchEvent&) { return true; });
    shade->setTapListener([](const platform::TapEvent&) { return true; });
    auto panel = _friendsDeleteDisplayGroup->newRoundedRect(
        t.WINDOW_PADDING + 40, h / 2 - 50, w - 2 * t.WINDOW_PADDING - 80, 100, t.CORNER_RADIUS);
    panel->setFillColor({0, 0, 0, 200});
    panel->setStrokeColor({255, 255, 255, 255});
    panel->setStrokeWidth(5);
}

} // namespace provider
