// What the three account dialogs share: the provider's one display slot `_loginDisplayGroup`,
// which one of them holds at a time; the common look (a dark rounded panel over the overlay
// with the logo, the title in red and the close button); label buttons; and the dialog's own
// native text fields, which float above the display and must be removed explicitly. A dialog
// removes only its own panel and fields, and one that takes the slot over removes the fields
// of the dialog that held it, so no field is ever left floating.
//
//   provider::DialogPanel panel(slot);
//   platform::Group& g = panel.open(delegate, provider::topFrame(delegate, 200, 170), "Login",
//                                   [this] { close(); });
//   auto email = panel.addField(g, "Email:", {.top = 80, .width = 180, .height = 30});
#pragma once

#include "dashboard/delegate.h"

#include "platform/display/native_ui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace provider {

class DialogPanel;

class DialogSlot {
public:
    // panel now holds the slot; the previous holder loses its text fields with its panel.
    void take(DialogPanel& panel);
    void leave(const DialogPanel& panel);

private:
    DialogPanel* _holder = nullptr;
};

// A panel's place on screen, in content units.
struct PanelFrame {
    double left = 0, top = 0, width = 0, height = 0;
};
// As wide as the screen less WINDOW_PADDING on each side in portrait, 40 units narrower on each
// side in landscape; centred on the screen, or 20 units below its top edge.
PanelFrame centredFrame(dashboard::Delegate& d, double portraitHeight, double landscapeHeight);
PanelFrame topFrame(dashboard::Delegate& d, double portraitHeight, double landscapeHeight);

// A native text field beside its label, on one line centred at top + height / 2.
struct FieldPlace {
    double labelLeft = 0, fieldLeft = 0, top = 0, width = 180, height = 30;
    bool secure = false;
};

class DialogPanel {
public:
    // The dialog's look, shared by the three.
    static constexpr platform::Color TITLE_RED{237, 28, 36, 255};
    static constexpr platform::Color WHITE{255, 255, 255, 255};

    explicit DialogPanel(std::shared_ptr<DialogSlot> slot = std::make_shared<DialogSlot>());
    ~DialogPanel();
    DialogPanel(const DialogPanel&) = delete;
    DialogPanel& operator=(const DialogPanel&) = delete;

    // Remembers d, drops the fields of the previous show, takes the slot (removing whatever
    // panel it holds), makes the overlay visible and draws the panel, logo, title and close
    // button. Gives the panel's group.
    platform::Group& open(dashboard::Delegate& d, const PanelFrame& frame, const std::string& title,
                          std::function<void()> onClose);
    // This dialog's panel is on screen.
    bool isUp() const;
    // Removes this dialog's panel, and empties the slot when it still holds it.
    void removePanel();
    // Removes this dialog's text fields that are still there.
    void removeFields();

    // A label in the regular font at 16 in white and a native text field beside it.
    std::shared_ptr<platform::TextField> addField(platform::Group& g, const std::string& label,
                                                  const FieldPlace& place);
    // The current text of field i (in creation order); "" when there is none.
    std::string text(std::size_t i) const;
    const std::vector<std::shared_ptr<platform::TextField>>& fields() const { return _fields; }

    dashboard::Delegate* delegate() const { return _delegate; }
    const PanelFrame& frame() const { return _frame; }
    platform::Group* group() const { return _group.get(); }

    // The slot went to another dialog, which removed this panel.
    void _released();

private:
    std::shared_ptr<DialogSlot> _slot;
    dashboard::Delegate* _delegate = nullptr;
    std::shared_ptr<platform::Group> _group{};
    std::vector<std::shared_ptr<platform::TextField>> _fields{};
    PanelFrame _frame{};
};

// How a pressable element looks and acts: look(true) while pressed; action when a touch that
// began on it ends inside its bounds (edges count). With rearm the pressed look comes back
// when the touch returns inside; without it, leaving the element ends the pressed look.
void makePressable(platform::DisplayObject& element, std::function<void(bool pressed)> look,
                   std::function<void()> action, bool rearm = true);

// A text that works as a push button: its colour changes while pressed.
std::shared_ptr<platform::Text> newLabelButton(platform::Group& g, const std::string& text,
                                               const std::string& font, double size,
                                               platform::Color rest, platform::Color pressed,
                                               std::function<void()> action);

} // namespace provider
