// The one event thread of the system: timers, frames, file descriptors and posted tasks, each
// delivered as one event, in arrival order. Everything above the platform runs inside these
// callbacks and holds no lock.
//
// Two clocks. The app clock (now(), addTimer, frames) is real in a window and virtual when
// headless: a virtual clock moves only through advance(), so tests step time instead of
// sleeping. Real timers (addRealTimer) always follow the monotonic clock; I/O libraries that
// keep their own deadlines (libcurl) use them, so they work the same under both clocks.
//
//   platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
//   loop.addTimer(100, [] { /* fires at 100 ms */ });
//   loop.advance(250);                  // fires it and runs the 15 frames up to 250 ms
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace platform {

class EventLoop {
public:
    enum class ClockMode { Real, Virtual };
    using Id = std::uint64_t;
    using FrameListener = std::function<void(std::int64_t frameTimeMs)>;
    using FdHandler = std::function<void(int fd, int revents)>;
    enum IoFlags : int { Readable = 1, Writable = 2, Failed = 4 };

    static constexpr double FRAMES_PER_SECOND = 60.0;
    // runOnce without a time limit: it waits until the next timer, frame or descriptor.
    static constexpr int WAIT_FOREVER = -1;
    // Neither clock goes past this (some 73 million years): a delay that would is cut to it,
    // so a time plus a delay or a frame's length never overflows.
    static constexpr std::int64_t END_OF_TIME_MS = INT64_MAX / 4;
    // t + delayMs, with a negative delay taken as 0 and the sum held at END_OF_TIME_MS.
    static std::int64_t timeAfter(std::int64_t t, std::int64_t delayMs);

    explicit EventLoop(ClockMode mode);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    ClockMode mode() const { return _mode; }

    // Milliseconds on the app clock since the loop was made.
    std::int64_t now() const;
    // Wall-clock time (seconds since the epoch) that moves with the app clock; the local
    // date of the records is taken from it. setWallTime pins it (the script's `clock`).
    std::time_t wallTime() const;
    // The same in milliseconds since the epoch.
    std::int64_t wallTimeMs() const;
    void setWallTime(std::time_t t);

    // One-shot timers on the app clock. Due timers fire in due-time order, then creation order.
    Id addTimer(std::int64_t delayMs, std::function<void()> fn);
    // One-shot timer on the monotonic clock, in both modes.
    Id addRealTimer(std::int64_t delayMs, std::function<void()> fn);
    // Cancels either kind; a cancelled timer never calls back. False when it already ran.
    bool cancelTimer(Id id);

    // Frame events at 60 per second while at least one listener is registered.
    // Removing a listener from inside any callback is safe; it is not called again.
    // On the real clock the first frame after idle runs in the same turn (at once when the
    // last frame is a whole frame ago), then on the grid from there; the virtual clock keeps
    // its grid of whole frames from the moment frames were first wanted again, so scripted
    // runs see the same frame times whatever the machine does.
    Id addFrameListener(FrameListener fn);
    void removeFrameListener(Id id);
    // Asks for one frame even when no listener is registered (a display that changed).
    void requestFrame();
    // Runs fn right after the next frame has been drawn and shown (after the end hook), in
    // the order asked; without a frame wanted it is posted. Work that must not delay what the
    // user sees (durable saves) waits here.
    void runAfterFrame(std::function<void()> fn);
    // Runs after the listeners of every frame: the renderer draws there.
    void setFrameEndHook(FrameListener fn) { _frameEnd = std::move(fn); }
    // Runs right before the loop waits: a window handles there the events its library has
    // already read off the connection, which the descriptor will not announce again.
    void setBeforeWaitHook(std::function<void()> fn) { _beforeWait = std::move(fn); }

    // File descriptors; the handler gets the IoFlags that are ready.
    Id watchFd(int fd, int flags, FdHandler fn);
    void setWatchFlags(Id id, int flags);
    void unwatchFd(Id id);

    // Runs fn on the loop soon after the current event, in the order posted.
    void post(std::function<void()> fn);

    // Work in flight (HTTP exchanges, Graph requests) that settle() waits for.
    void beginWork() { ++_work; }
    void endWork();
    int workInFlight() const { return _work; }

    // Real clock: waits for I/O up to maxWaitMs (WAIT_FOREVER: no limit) or the next due
    // timer or frame, then runs what is due. Virtual clock: waits for I/O up to maxWaitMs of
    // real time or the next real timer, runs posted tasks and the real timers that are due;
    // the app clock does not move.
    void runOnce(int maxWaitMs);
    // Virtual clock only: moves the app clock forward by ms, running every timer and frame
    // that falls due on the way, and polling I/O (without waiting) at each of them; it stops
    // at END_OF_TIME_MS.
    void advance(std::int64_t ms);
    // Pumps I/O, posted tasks and real timers until no work is in flight, for at most
    // realLimitMs of real time. False when the limit ran out first.
    bool settle(std::int64_t realLimitMs);
    // Real clock: runs until quit(), asleep whenever nothing is due.
    void run();
    void quit() { _quit = true; }
    bool quitting() const { return _quit; }

    // Frames run so far (tests and benchmarks read it).
    std::uint64_t frameCount() const { return _frames; }

private:
    struct Timers {
        std::map<std::pair<std::int64_t, Id>, std::function<void()>> queue;
        std::unordered_map<Id, std::int64_t> due;
        bool cancel(Id id);
        std::int64_t next() const;
        // Runs timers due at or before t; those added meanwhile wait for the next pass.
        bool fire(std::int64_t t, Id maxId);
    };
    struct Watch {
        int fd;
        int flags;
        FdHandler fn;
    };

    std::int64_t realNow() const;
    std::int64_t nextFrameTime() const;
    bool framesWanted() const { return _frameRequested || _liveListeners > 0; }
    // Frames are wanted again after idle: where the grid starts.
    void restartFrames();
    void runFrame(std::int64_t t);
    bool pollIo(int timeoutMs);
    bool runPosted();
    bool runDue();

    ClockMode _mode;
    std::chrono::steady_clock::time_point _start;
    std::int64_t _virtualNow = 0;
    std::time_t _wallBase = 0;
    std::int64_t _wallBaseAt = 0;
    std::int64_t _frameBase = 0;
    std::uint64_t _frameIndex = 1;
    std::int64_t _lastFrameAt = INT64_MIN;
    bool _inFrame = false;
    Id _nextId = 1;
    Timers _appTimers;
    Timers _realTimers;
    std::vector<std::pair<Id, FrameListener>> _frameListeners;
    int _liveListeners = 0;
    bool _frameRequested = false;
    FrameListener _frameEnd;
    std::vector<std::function<void()>> _afterFrame;
    std::function<void()> _beforeWait;
    std::map<Id, Watch> _watches;
    std::deque<std::function<void()>> _posted;
    int _work = 0;
    bool _quit = false;
    std::uint64_t _frames = 0;
};

} // namespace platform
