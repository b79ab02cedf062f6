// The main screen: background, the three readouts with their unit and row labels, the grid
// overlay, the RESET and RECORDS buttons and the km/h / mph switch. Built once into its own
// group on the stage; the readouts are placed by their bottom-right corner on x 258.
//
//   app::MainScreen screen(stage, "en");
//   screen.onReset = [] { ... };
//   screen.setReadouts({"0.00", "12.40", "80.15"}, "km/h");
#pragma once

#include "platform/base/liveness.h"
#include "platform/display/controls.h"
#include "platform/display/display.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace app {

class MainScreen {
public:
    // Positions of the screen, in content units.
    static constexpr double READOUT_RIGHT = 258;
    static constexpr double UNIT_LEFT = 259;
    static constexpr double LABEL_LEFT = 40;
    static constexpr double READOUT_BOTTOM[3] = {260, 356, 452};
    static constexpr double BUTTON_Y = 65;

    MainScreen(platform::Stage& stage, const std::string& languageCode);
    ~MainScreen();
    MainScreen(const MainScreen&) = delete;
    MainScreen& operator=(const MainScreen&) = delete;

    // Current speed, today's record, all-time record; each placed again after the change.
    void setReadouts(const std::array<std::string, 3>& texts, const std::string& unit);
    // Shows exactly one switch image.
    void showUnit(bool kmhSelected);
    // The two lines of the simulator, under the readouts.
    void showSimulatorNote();

    std::function<void()> onReset;
    std::function<void()> onRecords;
    std::function<void()> onUnit;

    platform::Group& group() const { return *_group; }
    platform::Text& readout(int i) const { return *_readouts[std::size_t(i)]; }
    platform::Text& unitLabel(int i) const { return *_units[std::size_t(i)]; }

private:
    // The constructor's steps, in drawing order.
    void _addReadouts(const std::string& languageCode);
    void _addButtons();
    void _addUnitSwitch();
    // A button's handler that calls *fn while the screen lives.
    platform::TouchListener _calling(std::function<void()>* fn);

    std::shared_ptr<platform::Group> _group;
    std::array<std::shared_ptr<platform::Text>, 3> _readouts;
    std::array<std::shared_ptr<platform::Text>, 3> _units;
    std::shared_ptr<platform::Image> _kmhImage, _mphImage;
    std::shared_ptr<platform::Button> _reset, _records, _unitButton;
    platform::Liveness _liveness;
};

} // namespace app
