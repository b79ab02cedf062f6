/*
 * Runs descriptors, posted tasks, timers and frames as callbacks, one after another on the thread
 * that turns the loop. runOnce works out how long it may sleep, polls, then runs posted tasks and
 * due timers through runDue, and on the real clock ends with at most one frame. advance does the
 * same work on the virtual clock, jumping from one due time to the next instead of sleeping.
 * Timers, listeners and watches draw their ids from one rising counter, so an id is not reused and
 * its size tells what was created later.
 */
#include "platform/base/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace platform {

EventLoop::EventLoop(ClockMode mode)
    : _mode(mode), _start(std::chrono::steady_clock::now()), _wallBase(std::time(nullptr)) {}

std::int64_t EventLoop::realNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 _start)
        .count();
}

std::int64_t EventLoop::now() const {
    return _mode == ClockMode::Virtual ? _virtualNow : realNow();
}

std::time_t EventLoop::wallTime() const {
    // The division drops the part second: with _wallBase 1000 set at 500 ms, now() at 2600 gives
    // 1000 + 2100 / 1000 = 1002.
    return _wallBase + static_cast<std::time_t>((now() - _wallBaseAt) / 1000);
}

std::int64_t EventLoop::wallTimeMs() const {
    return static_cast<std::int64_t>(_wallBase) * 1000 + (now() - _wallBaseAt);
}

// The base and the moment it was set change together, so elapsed time counts from zero again.
// Timers and frames read now() and are not moved by this.
void EventLoop::setWallTime(std::time_t t) {
    _wallBase = t;
    _wallBaseAt = now();
}

// The queue is keyed by due time and id, so due supplies the time for a bare id; an entry must be
// in both maps or in neither. fire drops both before the call, so a timer that cancels itself gets
// false.
bool EventLoop::Timers::cancel(Id id) {
    auto it = due.find(id);
    if (it == due.end()) return false;
    queue.erase({it->second, id});
    due.erase(it);
    return true;
}

std::int64_t EventLoop::Timers::next() const {
    return queue.empty() ? INT64_MAX : queue.begin()->first.first;
}

bool EventLoop::Timers::fire(std::int64_t t, Id maxId) {
    bool ran = false;
    for (auto it = queue.begin(); it != queue.end() && it->first.first <= t;) {
        // A newer timer can sort before an older one, so it is skipped rather than ending the
        // scan. With maxId 8 and t 150, (100, 9) stays and (120, 5) runs. Without the cutoff, a
        // callback that keeps adding zero-delay timers would hold the loop here.
        if (it->first.second >= maxId) {
            ++it;
            continue;
        }
        // The function is moved out and both entries are gone before the call, because the
        // callback may change these maps.
        auto fn = std::move(it->second);
        due.erase(it->first.second);
        queue.erase(it);
        fn();
        ran = true;
        // The callback may have added or cancelled timers: start again from the front.
        it = queue.begin();
    }
    return ran;
}

std::int64_t EventLoop::timeAfter(std::int64_t t, std::int64_t delayMs) {
    // The early return also keeps the clamp valid: its upper bound, END_OF_TIME_MS - t, must not
    // fall below 0.
    if (t >= END_OF_TIME_MS) return END_OF_TIME_MS;
    return t + std::clamp<std::int64_t>(delayMs, 0, END_OF_TIME_MS - t);
}

EventLoop::Id EventLoop::addTimer(std::int64_t delayMs, std::function<void()> fn) {
    const Id id = _nextId++;
    const std::int64_t at = timeAfter(now(), delayMs);
    _appTimers.queue.emplace(std::pair{at, id}, std::move(fn));
    _appTimers.due.emplace(id, at);
    return id;
}

EventLoop::Id EventLoop::addRealTimer(std::int64_t delayMs, std::function<void()> fn) {
    // On the real clock both kinds share one queue; runDue looks at _realTimers only in virtual
    // mode.
    if (_mode == ClockMode::Real) return addTimer(delayMs, std::move(fn));
    const Id id = _nextId++;
    const std::int64_t at = timeAfter(realNow(), delayMs);
    _realTimers.queue.emplace(std::pair{at, id}, std::move(fn));
    _realTimers.due.emplace(id, at);
    return id;
}

bool EventLoop::cancelTimer(Id id) {
    return _appTimers.cancel(id) || _realTimers.cancel(id);
}

EventLoop::Id EventLoop::addFrameListener(FrameListener fn) {
    const Id id = _nextId++;
    _frameListeners.emplace_back(id, std::move(fn));
    ++_liveListeners;
    // Only the step from no frames wanted to some restarts the grid. A later listener joins the
    // running one, whose frame times must not shift.
    if (_liveListeners == 1 && !_frameRequested) restartFrames();
    return id;
}

void EventLoop::removeFrameListener(Id id) {
    for (auto& [lid, fn] : _frameListeners) {
        if (lid == id && fn) {
            // The slot is emptied, not erased, since runFrame may be walking the vector by index;
            // runFrame erases it later. Testing fn above keeps a second removal from lowering the
            // count twice.
            fn = nullptr;
            --_liveListeners;
        }
    }
    // No frame is coming for what waited on one (the frame running now runs it).
    if (!framesWanted() && !_inFrame) {
        for (auto& fn : _afterFrame)
            post(std::move(fn));
        _afterFrame.clear();
    }
}

void EventLoop::requestFrame() {
    // Must come before the flag is set, since framesWanted() reads that flag.
    if (!framesWanted()) restartFrames();
    _frameRequested = true;
}

void EventLoop::restartFrames() {
    const std::int64_t t = now();
    if (_mode == ClockMode::Virtual) {
        // Index 1 puts the first frame one interval after t: from 100 the frames fall at 116, 133
        // and 150.
        _frameBase = t;
        _frameIndex = 1;
        return;
    }
    // Due at once, unless the last frame is less than a frame ago: then a frame after it, so
    // changes that keep coming (a drag) are drawn at 60 per second, not at their own rate.
    const auto interval = static_cast<std::int64_t>(1000.0 / FRAMES_PER_SECOND);
    // With the last frame at 1000, a restart at 1005 is due at 1016 and one at 1040 is due at
    // once.
    _frameBase = _lastFrameAt == INT64_MIN ? t : std::max(t, _lastFrameAt + interval);
    _frameIndex = 0;
}

void EventLoop::runAfterFrame(std::function<void()> fn) {
    if (!framesWanted() && !_inFrame) {
        post(std::move(fn));
        return;
    }
    _afterFrame.push_back(std::move(fn));
}

// Each time is computed from the base and cut to milliseconds once, so rounding does not build up:
// frame 60 lies exactly 1000 ms after the base, where 60 steps of 16 ms would reach only 960.
std::int64_t EventLoop::nextFrameTime() const {
    return _frameBase +
           static_cast<std::int64_t>(static_cast<double>(_frameIndex) * 1000.0 / FRAMES_PER_SECOND);
}

void EventLoop::runFrame(std::int64_t t) {
    // Cleared before the listeners run, so a requestFrame() from one of them asks for another
    // frame. _lastFrameAt is set early too, as restartFrames may read it during this frame.
    _frameRequested = false;
    _lastFrameAt = t;
    _inFrame = true;
    ++_frames;
    // Listeners added during this frame wait for the next one.
    const std::size_t count = _frameListeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (_frameListeners[i].second) {
            auto fn = _frameListeners[i].second; // a listener may remove itself
            fn(t);
        }
    }
    std::erase_if(_frameListeners, [](const auto& l) { return !l.second; });
    if (_frameEnd) _frameEnd(t);
    // Cleared before the tasks below run: if no further frame is wanted, what they pass to
    // runAfterFrame is posted instead of waiting for a frame that does not come.
    _inFrame = false;
    // What these tasks ask to run after a frame waits for the next one.
    auto after = std::move(_afterFrame);
    _afterFrame.clear();
    for (auto& fn : after)
        fn();
}

EventLoop::Id EventLoop::watchFd(int fd, int flags, FdHandler fn) {
    const Id id = _nextId++;
    _watches.emplace(id, Watch{fd, flags, std::move(fn)});
    return id;
}

void EventLoop::setWatchFlags(Id id, int flags) {
    if (auto it = _watches.find(id); it != _watches.end()) it->second.flags = flags;
}

void EventLoop::unwatchFd(Id id) {
    _watches.erase(id);
}

void EventLoop::post(std::function<void()> fn) {
    _posted.push_back(std::move(fn));
}

void EventLoop::endWork() {
    // Stops at zero, since settle() waits for exactly 0 and a negative count would never get
    // there.
    if (_work > 0) --_work;
}

bool EventLoop::pollIo(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<Id> ids;
    fds.reserve(_watches.size());
    for (const auto& [id, w] : _watches) {
        short events = 0;
        if (w.flags & Readable) events |= POLLIN;
        if (w.flags & Writable) events |= POLLOUT;
        fds.push_back({w.fd, events, 0});
        ids.push_back(id);
    }
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    // A timeout and an error, such as a signal interrupting the wait, are treated alike: no
    // handler runs and the caller goes on to its timers.
    if (n <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = _watches.find(ids[i]); // an earlier handler may have removed it
        if (it == _watches.end()) continue;
        int ready = 0;
        // A hang-up counts as readable so that the handler reads and meets the end of the stream.
        // poll reports hang-ups and errors even when they were not asked for.
        if (fds[i].revents & (POLLIN | POLLHUP)) ready |= Readable;
        if (fds[i].revents & POLLOUT) ready |= Writable;
        if (fds[i].revents & (POLLERR | POLLNVAL)) ready |= Failed;
        // Copied because the handler may unwatch itself, which destroys the stored function.
        auto fn = it->second.fn;
        fn(fds[i].fd, ready);
    }
    return true;
}

bool EventLoop::runPosted() {
    // Tasks posted while these run wait for the next pass.
    std::size_t count = _posted.size();
    if (!count) return false;
    // The empty test matters when a task turns the loop itself, for example through settle(), and
    // drains the queue this count was taken from.
    while (count-- && !_posted.empty()) {
        auto fn = std::move(_posted.front());
        _posted.pop_front();
        fn();
    }
    return true;
}

bool EventLoop::runDue() {
    // Taken before the posted tasks run, so timers that they or the callbacks below create wait
    // for the next pass.
    const Id limit = _nextId;
    bool ran = runPosted();
    if (_mode == ClockMode::Virtual) ran |= _realTimers.fire(realNow(), limit);
    ran |= _appTimers.fire(now(), limit);
    return ran;
}

void EventLoop::runOnce(int maxWaitMs) {
    // Comes before the wait is computed, so that anything the hook posts or schedules shortens it.
    if (_beforeWait) _beforeWait();
    // No limit is a wait longer than any timer or frame can be away.
    std::int64_t wait = maxWaitMs < 0 ? INT64_MAX : maxWaitMs;
    if (!_posted.empty()) wait = 0;
    const std::int64_t t = now();
    if (_mode == ClockMode::Real) {
        // An overdue timer gives a negative difference; it is raised to 0 because poll takes a
        // negative timeout as no limit.
        wait = std::min(wait, std::max<std::int64_t>(_appTimers.next() - t, 0));
        if (framesWanted()) wait = std::min(wait, std::max<std::int64_t>(nextFrameTime() - t, 0));
    } else {
        // App timers and frames are left out: the app clock stands still here, so sleeping brings
        // none of them nearer.
        wait = std::min(wait, std::max<std::int64_t>(_realTimers.next() - realNow(), 0));
    }
    // poll's -1 waits until a descriptor is ready; a far timer is met by waking early.
    wait = wait == INT64_MAX ? -1 : std::min<std::int64_t>(wait, INT32_MAX);
    pollIo(static_cast<int>(wait));
    runDue();
    if (_mode == ClockMode::Real && framesWanted() && now() >= nextFrameTime()) {
        // A late frame is dropped, not queued: the next one is due on the grid after now.
        const std::int64_t at = now();
        // With frames at 1000, 1016 and 1033 missed by 1040, the index moves on to 1050 and one
        // frame runs at 1040. It moves before runFrame, whose callbacks may restart the grid.
        while (nextFrameTime() <= at)
            ++_frameIndex;
        runFrame(at);
    }
}

void EventLoop::advance(std::int64_t ms) {
    if (_mode != ClockMode::Virtual) throw std::logic_error("advance needs the virtual clock");
    const std::int64_t target = timeAfter(_virtualNow, ms);
    for (;;) {
        pollIo(0);
        // Runs first so that timers added by posted tasks count when the next stop is chosen.
        runDue();
        const std::int64_t frameAt = framesWanted() ? nextFrameTime() : INT64_MAX;
        const std::int64_t at = std::min(frameAt, _appTimers.next());
        if (at > target) break;
        _virtualNow = std::max(_virtualNow, at);
        pollIo(0);
        // Timers run before a frame due at the same time, and may remove the last listener, so the
        // frame is checked again below.
        runDue();
        if (framesWanted() && nextFrameTime() <= _virtualNow) {
            ++_frameIndex;
            runFrame(_virtualNow);
        }
    }
    _virtualNow = target;
    pollIo(0);
    runDue();
}

bool EventLoop::settle(std::int64_t realLimitMs) {
    const std::int64_t deadline = realNow() + realLimitMs;
    for (;;) {
        runOnce(0);
        // Pending timers and frames do not hold this back. The first turn comes before any check
        // of the limit, so even a limit of 0 gets one pass.
        if (_work == 0 && _posted.empty()) return true;
        const std::int64_t left = deadline - realNow();
        if (left <= 0) return false;
        runOnce(static_cast<int>(std::min<std::int64_t>(left, 10)));
    }
}

void EventLoop::run() {
    if (_mode != ClockMode::Real) throw std::logic_error("run needs the real clock");
    // _quit is read between turns, so the current turn finishes first. It is not reset, and a
    // later run() returns at once.
    while (!_quit)
        runOnce(WAIT_FOREVER);
}

} // namespace platform
