// The controls kit: push buttons with a normal and a pressed look and an optional label. A
// button captures the touch that begins on it, shows the pressed look while the touch stays
// inside its bounds (edges count), and calls onRelease when the touch ends inside.
//
//   auto reset = platform::newButton(stage.root(), {.defaultFile = "button1.gif",
//       .overFile = "button2.gif", .width = 85, .height = 42, .label = "RESET", .emboss = true,
//       .onRelease = [](const platform::TouchEvent&) { return true; }});
//   reset->setPosition(270, 65);
#pragma once

#include "platform/display/display.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct ButtonOptions {
    // Push button: two image files (the pressed one defaults to the normal one).
    std::string defaultFile{}, overFile{};
    // Picture button: both looks from a sheet (frames 1-based); used when sheet is set.
    std::shared_ptr<ImageSheet> sheet{};
    int defaultFrame = 0, overFrame = 0;
    // Drawn size; absent: the picture's own size.
    std::optional<double> width{}, height{};

    std::string label{};
    std::string font = systemFontBold;
    double fontSize = 14;
    Color labelColor{255, 255, 255, 255};
    Color labelOverColor{255, 255, 255, 255};
    // Embossed look: a light line under the label and a dark one above it.
    bool emboss = false;

    TouchListener onPress{};   // touch began on the button
    TouchListener onRelease{}; // touch ended inside it
    TouchListener onEvent{};   // every touch phase the button takes
    int tag = 0;               // carried by the button and its elements
};

class Button : public Group {
public:
    const char* kind() const override { return "button"; }
    bool isPressed() const { return _pressed; }
    Image& defaultImage() const { return *_default; }
    Image& overImage() const { return *_over; }
    Text* labelText() const { return _label.get(); }
    void setLabel(const std::string& text);

    // Engine internals.
    Button(std::shared_ptr<detail::StageLink> link, ButtonOptions options);
    void _build();

private:
    bool onTouch(const TouchEvent& e);
    void setPressed(bool pressed);

    ButtonOptions _options;
    std::shared_ptr<Image> _default, _over;
    std::shared_ptr<Text> _label, _embossLight, _embossDark;
    bool _pressed = false;
    bool _tracking = false;
};

// Builds a button in parent, centred on 0, 0 (its reference point is Center).
std::shared_ptr<Button> newButton(Group& parent, ButtonOptions options);

} // namespace platform
