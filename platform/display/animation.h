// Animations of a display object's x, y, alpha, xScale and yScale over a duration with a named
// easing, stepped on the loop's frames (so a virtual clock drives them exactly). Each has a
// completion callback and can be cancelled; a cancelled one never calls back. The stage owns
// the one Transitions instance.
//
//   auto id = stage.transitions().to(list, {.time = 400, .y = 60, .transition = easing::outQuad,
//                                           .onComplete = [] { ... }});
//   stage.transitions().cancel(id);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DisplayObject;
class EventLoop;

// An easing maps the elapsed fraction t (0..1) to the progress fraction.
using Easing = double (*)(double t);

namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
// By name ("linear", "inQuad", "outQuad", ...); nothing for an unknown name.
std::optional<Easing> byName(const std::string& name);
} // namespace easing

// The platform's default duration of a move, in ms.
inline constexpr std::int64_t DEFAULT_TRANSITION_TIME = 500;

struct TweenParams {
    std::int64_t time = DEFAULT_TRANSITION_TIME;
    std::int64_t delay = 0;
    // The values to reach; absent ones are left alone.
    std::optional<double> x{}, y{}, alpha{}, xScale{}, yScale{};
    Easing transition = easing::linear;
    // A group that moves as one is drawn from its kept picture while this runs
    // (Group::setCachedPicture), at whole device pixels; straight again once no such
    // animation of it runs, however it ended.
    bool cachedPicture = false;
    std::function<void()> onStart{};
    std::function<void()> onComplete{};
};

class Transitions {
public:
    using Id = std::uint64_t;

    explicit Transitions(EventLoop& loop);
    ~Transitions();
    Transitions(const Transitions&) = delete;
    Transitions& operator=(const Transitions&) = delete;

    // From the object's current values to those given. The object is held weakly: one that
    // goes away ends its animations without a callback.
    Id to(const std::shared_ptr<DisplayObject>& target, TweenParams params);
    // From the values given to the object's current values.
    Id from(const std::shared_ptr<DisplayObject>& target, TweenParams params);
    // False when it already ended or was cancelled.
    bool cancel(Id id);
    // Cancels every animation of target.
    void cancelAll(const DisplayObject* target);
    bool isRunning(Id id) const;
    std::size_t running() const { return _tweens.size(); }

private:
    struct Channel {
        int which = 0; // 0 x, 1 y, 2 alpha, 3 xScale, 4 yScale
        double from = 0, to = 0;
    };
    struct Tween {
        Id id;
        std::weak_ptr<DisplayObject> target;
        std::int64_t start, time;
        Easing ease;
        std::vector<Channel> channels;
        bool started = false;
        bool picture = false; // it holds the target's cached picture on
        std::function<void()> onStart, onComplete;
    };
    void onFrame(std::int64_t t);
    // Before tween it is removed: the target's picture goes off with the last one holding it.
    void ending(std::vector<Tween>::iterator it);
    void ensureListening();

    EventLoop& _loop;
    std::vector<Tween> _tweens;
    Id _nextId = 1;
    std::uint64_t _listener = 0;
    bool _listening = false;
};

} // namespace platform
