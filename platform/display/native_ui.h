// Native alerts and text fields: they float above the display tree, drawn by the stage as an
// overlay (alerts as modal dialogs). Several alerts may be open at once; the newest is on top
// and takes the touches. Scripts press alert buttons with press() and fill text fields with
// type().
//
//   ui.showAlert("Facebook Login", "You need to login ...", {"Login", "Cancel"},
//                [](const platform::AlertEvent& e) {
//                    if (e.action == "clicked" && e.index == 1) startLogin();
//                });
#pragma once

#include "platform/display/stage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AlertEvent {
    std::string action{}; // "clicked", or "cancelled" when closed by cancelAlert
    int index = 0;        // 1-based button
};
using AlertListener = std::function<void(const AlertEvent&)>;

struct Alert {
    std::uint64_t id = 0;
    std::string title, message;
    std::vector<std::string> buttons; // at most three
    AlertListener listener;
};

class TextField;
class NativeUi;
namespace detail {
struct NativeUiLayouts;
}

// Phases "began", "editing", "ended", "submitted"; text is the field's text after the change.
struct UserInputEvent {
    std::string phase{};
    std::string text{};
    TextField* target = nullptr;
};
using UserInputListener = std::function<void(const UserInputEvent&)>;

class TextField {
public:
    const std::string& text() const { return _text; }
    void setText(const std::string& text); // no event, as when the program sets it
    bool isSecure() const { return _secure; }
    void setIsSecure(bool v);
    // The frame in content units.
    double x() const { return _x; }
    double y() const { return _y; }
    double width() const { return _w; }
    double height() const { return _h; }
    void setFrame(double left, double top, double width, double height);
    // Set with the field, before its first frame: the overlay's kept picture is drawn again
    // only when the field or an alert changes through a call.
    double fontSize = 14;
    std::string placeholder;
    UserInputListener listener;
    // Removes the field from the screen; safe to call twice.
    void removeSelf();
    bool removed() const { return _ui == nullptr; }

private:
    friend class NativeUi;
    NativeUi* _ui = nullptr;
    std::string _text;
    bool _secure = false;
    double _x = 0, _y = 0, _w = 0, _h = 0;
};

class NativeUi : public Overlay {
public:
    explicit NativeUi(Stage& stage);
    ~NativeUi() override;
    NativeUi(const NativeUi&) = delete;
    NativeUi& operator=(const NativeUi&) = delete;

    // Buttons beyond the third are dropped with a log line.
    std::uint64_t showAlert(const std::string& title, const std::string& message,
                            std::vector<std::string> buttons, AlertListener listener);
    // Closes an alert without a button: its listener gets "cancelled". False when not open.
    bool cancelAlert(std::uint64_t id);
    // Open alerts, oldest first.
    const std::vector<Alert>& alerts() const { return _alerts; }
    // Presses button n (1-based) of the newest alert: closes it, then calls its listener.
    // False when no alert is open or n is not one of its buttons.
    [[nodiscard]] bool press(int n);

    std::shared_ptr<TextField> newTextField(double left, double top, double width, double height,
                                            UserInputListener listener = {});
    // Open text fields in creation order.
    std::vector<std::shared_ptr<TextField>> textFields() const;
    // Sets field n (1-based) as typed by the user: "began" (when it did not have the
    // keyboard), "editing", then "ended". False when there is no such field.
    [[nodiscard]] bool type(int n, const std::string& text);
    // Gives the keyboard to a field ("began"), or dismisses it (null: the field ends).
    void setKeyboardFocus(TextField* field);
    TextField* keyboardFocus() const { return _focus; }

    // Window input. Touches at content coordinates while an alert is open go to it (true), and
    // so does a touch that begins on a text field, to its end.
    bool handleTouch(TouchPhase phase, double x, double y);
    // Typed text and keys for the field with the keyboard.
    void handleTextInput(const std::string& utf8);
    void handleBackspace();
    void handleReturn(); // "submitted"
    bool wantsTextInput() const { return _focus != nullptr; }

    // The open alerts and text fields, as `dump` writes them.
    Json dumpAlerts() const;
    Json dumpTextFields() const;

    void drawOverlay(void* cairo, const Stage& stage) override;
    bool overlayShows() const override { return !_alerts.empty() || !_fields.empty(); }

    // Engine internals.
    void _remove(TextField* field);

private:
    friend class TextField;
    struct ButtonBox {
        double x0, y0, x1, y1;
    };
    std::vector<ButtonBox> buttonBoxes(const Alert& a, double& top, double& height) const;
    // The overlay's steps: a text field; an alert over a shade, then its buttons.
    void drawField(void* cairo, const TextField& field);
    void drawAlert(void* cairo, const Stage& stage, const Alert& alert, bool newest);
    void drawAlertButtons(void* cairo, const Alert& alert, const std::vector<ButtonBox>& boxes,
                          bool newest);
    void emit(TextField* field, const char* phase);

    Stage& _stage;
    // The alerts' and fields' text layouts, kept between frames.
    std::unique_ptr<detail::NativeUiLayouts> _layouts;
    std::vector<Alert> _alerts;
    std::vector<std::shared_ptr<TextField>> _fields;
    TextField* _focus = nullptr;
    std::uint64_t _nextId = 1;
    int _pressedButton = 0;
    bool _fieldTouch = false; // the touch going on began on a text field
};

} // namespace platform
