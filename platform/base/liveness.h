// Tells a callback whether the object that made it still exists. The object keeps a Liveness
// as its last member; a callback that may run after the object is gone (a posted task, an HTTP
// completion, a listener kept by a longer-lived owner) captures a watch() and tests it before
// it touches the object. Everything runs on the event thread, so nothing can end the object
// between the test and the use.
//
//   loop.post([this, alive = _liveness.watch()] {
//       if (alive) _deliver();
//   });
#pragma once

#include <memory>

namespace platform {

class Liveness {
public:
    class Watch {
    public:
        explicit operator bool() const { return !_flag.expired(); }

    private:
        friend class Liveness;
        explicit Watch(std::weak_ptr<char> flag) : _flag(std::move(flag)) {}
        std::weak_ptr<char> _flag;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    [[nodiscard]] Watch watch() const { return Watch(_flag); }
    // For an owner whose destructor must stop its callbacks before it tears down the rest.
    void end() { _flag.reset(); }

private:
    std::shared_ptr<char> _flag = std::make_shared<char>('\0');
};

} // namespace platform
