// The lap band: the main screen's strip below the all-time record (from y 455) while a circuit
// is active: the running lap and its time, the last lap, and the live delta, always signed,
// red when behind and green when ahead. Built into the main screen's group on top of what is
// there, so nothing of the screen moves; a tap on it calls onTap.
//
//   app::LapBand band(mainScreen.group());
//   band.show(timer.live());
//   band.onTap = [&] { lapsScreen.show(); };
#pragma once

#include "platform/base/liveness.h"
#include "platform/display/display.h"
#include "timing/lap_timer.h"

#include <functional>
#include <memory>

namespace app {

class LapBand {
public:
    // Where the band lies: under the last readout (452) and above the simulator's notice (500).
    static constexpr double TOP = 455, HEIGHT = 42, LEFT = 30, WIDTH = 260;

    explicit LapBand(platform::Group& screen);
    ~LapBand();
    LapBand(const LapBand&) = delete;
    LapBand& operator=(const LapBand&) = delete;

    void show(const timing::LiveTiming& live);
    std::function<void()> onTap;

    platform::Group& group() const { return *_group; }
    const platform::Text& lapText() const { return *_lap; }
    const platform::Text& lastText() const { return *_last; }
    const platform::Text& deltaText() const { return *_delta; }

private:
    std::shared_ptr<platform::Group> _group;
    std::shared_ptr<platform::Text> _lap, _last, _delta;
    platform::Liveness _liveness;
};

} // namespace app
