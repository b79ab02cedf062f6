/*
 * Builds the speedometer's display as one group on the stage and afterwards changes only its texts
 * and which unit image is visible. The constructor adds the readouts first, then the buttons and
 * the unit switch, so the controls lie above the background and the grid. Taps travel from a
 * button through a guarded listener to one of the public callbacks, which the owner may fill in
 * after construction. Nothing is computed here: finished texts come in through setReadouts, and
 * the owner answers a unit tap by calling showUnit.
 */
#include "app/main_screen.h"

#include "app/translations.h"
#include "platform/display/stage.h"

namespace app {
namespace detail {

const platform::Color PALE_YELLOW{255, 255, 204, 255};
const platform::Color WHITE{255, 255, 255, 255};

// The text is created at 0,0 and placed last, because x and y are meant for the corner or edge
// named by ref, which has to be set first.
std::shared_ptr<platform::Text> label(platform::Group& g, const std::string& text, double size,
                                      platform::Color colour, platform::ReferencePoint ref,
                                      double x, double y) {
    auto t = g.newText(text, 0, 0, platform::systemFontBold, size);
    t->setTextColor(colour);
    t->setReferencePoint(ref);
    t->setPosition(x, y);
    return t;
}

} // namespace detail

MainScreen::MainScreen(platform::Stage& stage, const std::string& languageCode)
    : _group(stage.root().newGroup()) {
    _group->name = "mainScreen";
    _addReadouts(languageCode);
    _addButtons();
    _addUnitSwitch();
    // Starts on km/h to match the "km/h" texts the unit labels were created with. Until this call
    // neither switch image has been hidden.
    showUnit(true);
}

void MainScreen::_addReadouts(const std::string& languageCode) {
    using platform::ReferencePoint;
    platform::Group& g = *_group;
    auto background = g.newImageRect("gps_background.png", 320, 568);
    background->setPosition(160, 284);
    background->name = "background";
    // Names for dumps: current, today, allTime.
    const char* rowNames[3] = {"current", "today", "allTime"};

    for (int i = 0; i < 3; ++i) {
        // Row i sits on READOUT_BOTTOM[i], so the rows are 96 units apart: 260, 356, 452.
        _readouts[std::size_t(i)] =
            detail::label(g, "0.00", 45, i == 0 ? detail::PALE_YELLOW : detail::WHITE,
                          ReferencePoint::BottomRight, READOUT_RIGHT, READOUT_BOTTOM[i]);
        _readouts[std::size_t(i)]->name = std::string(rowNames[i]) + "Readout";
    }
    for (int i = 0; i < 3; ++i) {
        // The unit starts one unit right of the readout's edge (259 against 258) and is lifted by
        // 7 so the small text sits level with the large digits: 253 for the first row.
        _units[std::size_t(i)] =
            detail::label(g, "km/h", 10, i == 0 ? detail::PALE_YELLOW : detail::WHITE,
                          ReferencePoint::BottomLeft, UNIT_LEFT, READOUT_BOTTOM[i] - 7);
        _units[std::size_t(i)]->name = std::string(rowNames[i]) + "Unit";
    }
    const char* rows[3][2] = {{"Current", "Speed"}, {"TODAYS", "record"}, {"All-time", "record"}};
    for (int i = 0; i < 3; ++i) {
        const auto colour = i == 0 ? detail::PALE_YELLOW : detail::WHITE;
        // The two label lines are centred 30 and 14 above the readout's bottom: 230 and 246 for
        // the first row, named currentLabel1 and currentLabel2.
        const double first = READOUT_BOTTOM[i] - 30;
        for (int line = 0; line < 2; ++line) {
            auto t =
                detail::label(g, std::string(translations::get(rows[i][line], languageCode)), 10,
                              colour, ReferencePoint::CenterLeft, LABEL_LEFT, first + 16 * line);
            t->name = std::string(rowNames[i]) + "Label" + std::to_string(line + 1);
        }
    }
    // Added after the texts so that it covers them, and faint enough for them to show through. The
    // buttons are added later and stay above it.
    auto grid = g.newImageRect("font_fx_gitter.png", 320, 568);
    grid->setPosition(160, 284);
    grid->setAlpha(0.2);
    grid->name = "grid";
}

// Takes a pointer to the callback member, not a copy, so a handler assigned or replaced after the
// buttons were built is the one that runs.
platform::TouchListener MainScreen::_calling(std::function<void()>* fn) {
    // Handlers reach the screen only while it lives: the buttons live in the stage's tree,
    // which may outlive this object.
    return [alive = _liveness.watch(), fn](const platform::TouchEvent&) {
        // The order of the tests matters: fn points into this object, so it may be read only once
        // alive has held. An unset callback is skipped, since calling an empty std::function
        // throws.
        if (alive && *fn) (*fn)();
        return true;
    };
}

void MainScreen::_addButtons() {
    auto button = [&](const std::string& text, double x, std::function<void()>* fn) {
        platform::ButtonOptions o;
        o.defaultFile = "button1.gif";
        o.overFile = "button2.gif";
        o.width = 85;
        o.height = 42;
        o.label = text;
        o.fontSize = 12;
        o.emboss = true;
        o.onRelease = _calling(fn);
        auto b = platform::newButton(*_group, std::move(o));
        b->setPosition(x, BUTTON_Y);
        return b;
    };
    _reset = button("RESET", 270, &onReset);
    _reset->name = "resetButton";
    _records = button("RECORDS", 50, &onRecords);
    _records->name = "recordsButton";
}

// The switch is two images on the same spot with a nearly transparent button over them. A tap does
// not swap the images by itself; that happens when showUnit is called.
void MainScreen::_addUnitSwitch() {
    platform::Group& g = *_group;
    _kmhImage = g.newImageRect("segmentedControl_kmhSelected.png", 97, 43);
    _kmhImage->setPosition(160, BUTTON_Y);
    _mphImage = g.newImageRect("segmentedControl_mphSelected.png", 97, 43);
    _mphImage->setPosition(160, BUTTON_Y);
    _kmhImage->name = "kmhSelected";
    _mphImage->name = "mphSelected";
    platform::ButtonOptions u;
    u.defaultFile = "segmentedControl_kmhSelected.png";
    u.overFile = "segmentedControl_mphSelected.png";
    u.width = 97;
    u.height = 43;
    u.onRelease = _calling(&onUnit);
    _unitButton = platform::newButton(g, std::move(u));
    _unitButton->setPosition(160, BUTTON_Y);
    // Practically invisible, yet it takes the taps on the switch.
    _unitButton->setAlpha(0.01);
    _unitButton->name = "unitButton";
}

MainScreen::~MainScreen() {
    // The stage's tree holds the group too, so releasing the pointer alone would leave the screen
    // on display.
    _group->removeSelf();
}

void MainScreen::setReadouts(const std::array<std::string, 3>& texts, const std::string& unit) {
    for (int i = 0; i < 3; ++i) {
        auto& r = *_readouts[std::size_t(i)];
        r.setText(texts[std::size_t(i)]);
        // The anchor and position are set again because the new text can have another width. Going
        // from "0.00" to "244.02", the readout grows to the left and its right edge stays on 258,
        // clear of the unit.
        r.setReferencePoint(platform::ReferencePoint::BottomRight);
        r.setPosition(READOUT_RIGHT, READOUT_BOTTOM[i]);
        auto& u = *_units[std::size_t(i)];
        u.setText(unit);
        u.setReferencePoint(platform::ReferencePoint::BottomLeft);
        u.setPosition(UNIT_LEFT, READOUT_BOTTOM[i] - 7);
    }
}

void MainScreen::showUnit(bool kmhSelected) {
    _kmhImage->setIsVisible(kmhSelected);
    _mphImage->setIsVisible(!kmhSelected);
}

// Each call adds two new texts to the group, so it is meant to be called once. They start at 500
// and 520, below the last readout's bottom at 452.
void MainScreen::showSimulatorNote() {
    const double tops[2] = {500, 520};
    const char* lines[2] = {"Location events not", "supported on Simulator!"};
    for (int i = 0; i < 2; ++i) {
        auto t = _group->newText(lines[i], 0, 0, "Verdana-Bold", 13);
        t->setTextColor(detail::WHITE);
        t->setReferencePoint(platform::ReferencePoint::TopCenter);
        t->setPosition(160, tops[i]);
        t->name = "simulatorNote" + std::to_string(i + 1);
    }
}

} // namespace app
