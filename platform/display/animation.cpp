/*
 * Steps timed changes of display object properties on the event loop's frames. to() stores a tween
 * and makes sure a frame listener is hooked up; onFrame() then reads the start values once the
 * delay has passed, writes eased values through the object's setters, and drops the tween at its
 * end. from() is to() after a swap of values. A slot number from 0 to 4 ties get(), set() and the
 * value arrays together, so their orders must agree. Tweens with a live target pass through
 * ending() before they are erased.
 */
#include "platform/display/animation.h"

#include "platform/base/event_loop.h"
#include "platform/display/display.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace easing {

double linear(double t) {
    return t;
}
double inQuad(double t) {
    return t * t;
}
double outQuad(double t) {
    return t * (2 - t);
}
// The halves meet at t = 0.5: 2 * 0.25 is 0.5, and -1 + 3 * 0.5 is 0.5 too.
double inOutQuad(double t) {
    return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
}
double inCubic(double t) {
    return t * t * t;
}
double outCubic(double t) {
    const double u = t - 1;
    return u * u * u + 1;
}
double inOutCubic(double t) {
    if (t < 0.5) return 4 * t * t * t;
    const double u = 2 * t - 2;
    return 0.5 * u * u * u + 1;
}
// The bare power would give 2^-10, about 0.001, at t = 0; the guard makes the start exactly 0.
double inExpo(double t) {
    return t <= 0 ? 0 : std::pow(2, 10 * (t - 1));
}
double outExpo(double t) {
    return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
}
double inOutExpo(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t < 0.5 ? 0.5 * std::pow(2, 20 * t - 10) : 1 - 0.5 * std::pow(2, -20 * t + 10);
}

std::optional<Easing> byName(const std::string& name) {
    static const std::pair<const char*, Easing> NAMES[] = {
        {"linear", linear},         {"inQuad", inQuad},   {"outQuad", outQuad},
        {"inOutQuad", inOutQuad},   {"inCubic", inCubic}, {"outCubic", outCubic},
        {"inOutCubic", inOutCubic}, {"inExpo", inExpo},   {"outExpo", outExpo},
        {"inOutExpo", inOutExpo},
    };
    for (const auto& [n, e] : NAMES)
        if (name == n) return e;
    return std::nullopt;
}

} // namespace easing

namespace {

double get(const DisplayObject& o, int which) {
    switch (which) {
    case 0:
        return o.x();
    case 1:
        return o.y();
    case 2:
        return o.alpha();
    case 3:
        return o.xScale();
    default:
        return o.yScale();
    }
}

void set(DisplayObject& o, int which, double v) {
    switch (which) {
    case 0:
        o.setX(v);
        break;
    case 1:
        o.setY(v);
        break;
    case 2:
        o.setAlpha(v);
        break;
    case 3:
        o.setXScale(v);
        break;
    default:
        o.setYScale(v);
        break;
    }
}

} // namespace

Transitions::Transitions(EventLoop& loop) : _loop(loop) {}

// The listener captures this, so it must not outlive the object; the loop has to live longer than
// Transitions.
Transitions::~Transitions() {
    if (_listening) _loop.removeFrameListener(_listener);
}

Transitions::Id Transitions::to(const std::shared_ptr<DisplayObject>& target, TweenParams p) {
    Tween tw;
    tw.id = _nextId++;
    tw.target = target;
    tw.start = _loop.now() + std::max<std::int64_t>(p.delay, 0);
    tw.time = std::max<std::int64_t>(p.time, 0);
    // A null easing becomes linear here, so onFrame() can call ease without a check.
    tw.ease = p.transition ? p.transition : easing::linear;
    tw.onStart = std::move(p.onStart);
    tw.onComplete = std::move(p.onComplete);
    const std::optional<double>* values[] = {&p.x, &p.y, &p.alpha, &p.xScale, &p.yScale};
    // A tween without values still runs for its time and makes its callbacks.
    for (int i = 0; i < 5; ++i)
        if (*values[i]) tw.channels.push_back({i, 0, **values[i]});
    // A null target fails the cast harmlessly; its tween is dropped on the next frame without
    // callbacks. For a group the picture is switched on now, even when a delay follows.
    if (auto* g = dynamic_cast<Group*>(target.get()); g && p.cachedPicture) {
        g->setCachedPicture(true);
        tw.picture = true;
    }
    _tweens.push_back(std::move(tw));
    ensureListening();
    return _tweens.back().id;
}

Transitions::Id Transitions::from(const std::shared_ptr<DisplayObject>& target, TweenParams p) {
    // Swap: the object jumps to the given values and animates back to where it was.
    TweenParams back = p;
    std::optional<double>* given[] = {&p.x, &p.y, &p.alpha, &p.xScale, &p.yScale};
    std::optional<double>* dest[] = {&back.x, &back.y, &back.alpha, &back.xScale, &back.yScale};
    for (int i = 0; i < 5; ++i) {
        // With x at 100 and 300 given, the object jumps to 300 and back.x becomes 100. During a
        // delay it waits at 300.
        if (!*given[i] || !target) continue;
        *dest[i] = get(*target, i);
        set(*target, i, **given[i]);
    }
    return to(target, std::move(back));
}

void Transitions::ending(std::vector<Tween>::iterator it) {
    if (!it->picture) return;
    auto target = it->target.lock();
    if (!target) return;
    // The tween itself is still in the list, so it is left out by address. The cast below holds
    // because picture is set only for a Group.
    const bool held = std::any_of(_tweens.begin(), _tweens.end(), [&](const Tween& t) {
        return &t != &*it && t.picture && t.target.lock() == target;
    });
    if (!held) static_cast<Group&>(*target).setCachedPicture(false);
}

bool Transitions::cancel(Id id) {
    auto it =
        std::find_if(_tweens.begin(), _tweens.end(), [id](const Tween& t) { return t.id == id; });
    if (it == _tweens.end()) return false;
    ending(it);
    _tweens.erase(it);
    return true;
}

void Transitions::cancelAll(const DisplayObject* target) {
    for (auto it = _tweens.begin(); it != _tweens.end();) {
        auto o = it->target.lock();
        // Tweens whose target is gone are dropped along the way, whichever target was asked for.
        if (o && o.get() != target) {
            ++it;
            continue;
        }
        ending(it);
        it = _tweens.erase(it);
    }
}

bool Transitions::isRunning(Id id) const {
    return std::any_of(_tweens.begin(), _tweens.end(), [id](const Tween& t) { return t.id == id; });
}

void Transitions::ensureListening() {
    if (_listening) return;
    _listening = true;
    _listener = _loop.addFrameListener([this](std::int64_t t) { onFrame(t); });
}

void Transitions::onFrame(std::int64_t now) {
    // Callbacks may start or cancel animations: walk by id over a snapshot of the ids.
    std::vector<Id> ids;
    // A tween started by a callback is not in this list, so its first step comes with a later
    // frame.
    ids.reserve(_tweens.size());
    for (const auto& t : _tweens)
        ids.push_back(t.id);
    for (Id id : ids) {
        auto it = std::find_if(_tweens.begin(), _tweens.end(),
                               [id](const Tween& t) { return t.id == id; });
        if (it == _tweens.end()) continue;
        auto target = it->target.lock();
        if (!target) {
            _tweens.erase(it);
            continue;
        }
        if (now < it->start) continue;
        if (!it->started) {
            it->started = true;
            // The start values are read when the animation begins (after any delay).
            for (auto& c : it->channels)
                c.from = get(*target, c.which);
            if (it->onStart) {
                // The callback is copied because it may add or cancel tweens, which can move or
                // destroy the stored one while it runs. For the same reason the iterator is looked
                // up again afterwards.
                auto fn = it->onStart;
                fn();
                it = std::find_if(_tweens.begin(), _tweens.end(),
                                  [id](const Tween& t) { return t.id == id; });
                if (it == _tweens.end()) continue;
            }
        }
        // With start 1000, time 400 and now 1100, f is 0.25; outQuad makes that 0.4375, so a move
        // from 20 to 60 stands at 37.5. A time of 0 finishes at once, without a division.
        const double f =
            it->time > 0 ? std::min(1.0, double(now - it->start) / double(it->time)) : 1.0;
        const double k = f >= 1 ? 1.0 : it->ease(f);
        for (const auto& c : it->channels)
            set(*target, c.which, c.from + (c.to - c.from) * k);
        if (f >= 1) {
            // The callback is taken out and called after the erase, so it sees this tween as ended
            // and may freely start another.
            auto done = std::move(it->onComplete);
            ending(it);
            _tweens.erase(it);
            if (done) done();
        }
    }
    if (_tweens.empty() && _listening) {
        _listening = false;
        _loop.removeFrameListener(_listener);
    }
}

} // namespace platform
