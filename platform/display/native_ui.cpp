/*
 * Lays out and draws the alerts and text fields that lie over the stage, and takes their input.
 * Input that alters an alert, a field or the focus changes the state, invalidates the stage and
 * only then calls the listener, so the listener sees the new state. Drawing and hit testing both
 * take their button rectangles from buttonBoxes(), which keeps what is seen and what is pressed in
 * step. Text layouts live in maps beside the alerts and fields and are erased along with them. A
 * field reaches its NativeUi through _ui, which is null once either side has let go.
 */
#include "platform/display/native_ui.h"

#include "platform/base/log.h"
#include "platform/display/display_detail.h"
#include "platform/display/picture_files.h"

#include <algorithm>
#include <map>

namespace platform {

namespace detail {

// The labels match the alert's buttons by position; drawOverlay() sets their number.
struct AlertLayouts {
    KeptLayout title, message;
    std::vector<KeptLayout> labels;
};

// References into a std::map stay valid while other entries come and go. The fields are keyed by
// address, so an entry must go with its field, or a later field at the same address would find it.
struct NativeUiLayouts {
    std::map<std::uint64_t, AlertLayouts> alerts; // by alert id
    std::map<const TextField*, KeptLayout> fields;
};

} // namespace detail

namespace {

// In content units. Text gets 270 - 2 * 16 = 238 of the panel's width.
constexpr double PANEL_WIDTH = 270, PADDING = 16, BUTTON_HEIGHT = 44;

// Counts characters by skipping continuation bytes (10xxxxxx): "é" is C3 A9, of which only C3
// counts, so its length is 1.
std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A masked field shows, and dumps, one bullet per character, never its text.
std::string masked(const std::string& text) {
    std::string shown;
    for (std::size_t i = utf8Length(text); i > 0; --i)
        shown += "\u2022";
    return shown;
}

// The point is the layout's top left corner, not its baseline.
void drawLayout(cairo_t* cr, const detail::TextLayout& t, double x, double y, Color c) {
    detail::setColor(cr, c, 1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, t.layout);
}

} // namespace

void TextField::setText(const std::string& text) {
    _text = text;
    // A removed field still takes the new text, but has no stage to redraw.
    if (_ui) _ui->_stage.invalidate();
}

void TextField::setIsSecure(bool v) {
    _secure = v;
    if (_ui) _ui->_stage.invalidate();
}

void TextField::setFrame(double left, double top, double width, double height) {
    _x = left;
    _y = top;
    _w = width;
    _h = height;
    if (_ui) _ui->_stage.invalidate();
}

// _remove() clears _ui, which turns a second call into a no-op.
void TextField::removeSelf() {
    if (_ui) _ui->_remove(this);
}

NativeUi::NativeUi(Stage& stage)
    : _stage(stage), _layouts(std::make_unique<detail::NativeUiLayouts>()) {
    _stage.setOverlay(this);
}

NativeUi::~NativeUi() {
    // Callers may hold fields longer than this object lives; with _ui cleared, their setters no
    // longer reach it.
    for (auto& f : _fields)
        f->_ui = nullptr;
    _stage.setOverlay(nullptr);
}

std::uint64_t NativeUi::showAlert(const std::string& title, const std::string& message,
                                  std::vector<std::string> buttons, AlertListener listener) {
    if (buttons.size() > 3) {
        log("Native alert \"" + title + "\": only three buttons are shown");
        buttons.resize(3);
    }
    Alert a{_nextId++, title, message, std::move(buttons), std::move(listener)};
    _alerts.push_back(std::move(a));
    // _pressedButton refers to the newest alert. Cleared here, a touch that went down on the alert
    // below cannot press a button of this one when it is released.
    _pressedButton = 0;
    _stage.invalidate();
    return _alerts.back().id;
}

bool NativeUi::cancelAlert(std::uint64_t id) {
    auto it =
        std::find_if(_alerts.begin(), _alerts.end(), [id](const Alert& a) { return a.id == id; });
    if (it == _alerts.end()) return false;
    // Moved out because erase() destroys the alert and the listener in it. It is called last, when
    // `it` is no longer used, so it may open or close other alerts.
    auto fn = std::move(it->listener);
    _layouts->alerts.erase(it->id);
    _alerts.erase(it);
    _stage.invalidate();
    if (fn) fn(AlertEvent{"cancelled", 0});
    return true;
}

bool NativeUi::press(int n) {
    if (_alerts.empty()) return false;
    Alert& a = _alerts.back();
    if (n < 1 || n > int(a.buttons.size())) return false;
    // Closed before the listener runs, so the listener may open the next alert.
    auto fn = std::move(a.listener);
    _layouts->alerts.erase(a.id);
    _alerts.pop_back();
    _pressedButton = 0;
    _stage.invalidate();
    if (fn) fn(AlertEvent{"clicked", n});
    return true;
}

// The field is shared between the caller and _fields, so it stays on screen even when the caller
// drops its pointer. It does not take the keyboard by itself.
std::shared_ptr<TextField> NativeUi::newTextField(double left, double top, double width,
                                                  double height, UserInputListener listener) {
    auto f = std::make_shared<TextField>();
    f->_ui = this;
    f->_x = left;
    f->_y = top;
    f->_w = width;
    f->_h = height;
    f->listener = std::move(listener);
    _fields.push_back(f);
    _stage.invalidate();
    return f;
}

std::vector<std::shared_ptr<TextField>> NativeUi::textFields() const {
    return _fields;
}

void NativeUi::_remove(TextField* field) {
    // A removed field loses the keyboard silently: no "ended" is sent.
    if (_focus == field) _focus = nullptr;
    auto keep = std::find_if(_fields.begin(), _fields.end(),
                             [field](const auto& f) { return f.get() == field; });
    if (keep == _fields.end()) return;
    auto hold = *keep; // the field may be held only here
    _layouts->fields.erase(field);
    _fields.erase(keep);
    hold->_ui = nullptr;
    _stage.invalidate();
}

// Calls a copy of the listener, so the listener may replace field->listener or remove the field
// without destroying the function that is running.
void NativeUi::emit(TextField* field, const char* phase) {
    if (!field || !field->listener) return;
    auto fn = field->listener;
    fn(UserInputEvent{phase, field->_text, field});
}

// The focus moves before either event, so both listeners see the new holder. Giving the keyboard
// to the field that has it sends nothing.
void NativeUi::setKeyboardFocus(TextField* field) {
    if (field == _focus) return;
    TextField* old = _focus;
    _focus = field;
    _stage.invalidate();
    if (old) emit(old, "ended");
    // The "ended" listener may have moved the focus again; then this field gets no "began".
    if (field && _focus == field) emit(field, "began");
}

bool NativeUi::type(int n, const std::string& text) {
    if (n < 1 || n > int(_fields.size())) return false;
    auto field = _fields[std::size_t(n - 1)]; // kept alive while its listener runs
    setKeyboardFocus(field.get());
    field->_text = text;
    _stage.invalidate();
    emit(field.get(), "editing");
    // The "editing" listener may have passed the keyboard on or removed the field; another field's
    // focus must not be dismissed here.
    if (_focus == field.get()) setKeyboardFocus(nullptr);
    return true;
}

void NativeUi::handleTextInput(const std::string& utf8) {
    if (!_focus) return;
    _focus->_text += utf8;
    _stage.invalidate();
    emit(_focus, "editing");
}

// Removes the last whole character, not the last byte. For "aé" (61 C3 A9) the search starts at
// A9, steps back to the lead byte C3 at index 1, and erasing from there leaves "a".
void NativeUi::handleBackspace() {
    if (!_focus || _focus->_text.empty()) return;
    std::string& s = _focus->_text;
    std::size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    s.erase(at);
    _stage.invalidate();
    emit(_focus, "editing");
}

// The field keeps the keyboard and its text; putting the keyboard away is left to the listener.
void NativeUi::handleReturn() {
    if (!_focus) return;
    emit(_focus, "submitted");
}

// Centres the panel on the stage and returns the button rectangles in button order, with the
// panel's top and height. With a title 20 high, a message 32 high and two buttons, the height is
// 16 + 20 + 6 + 32 + 16 + 44 = 134; on a stage 480 high the top is 173 and the buttons start at
// 263.
std::vector<NativeUi::ButtonBox> NativeUi::buttonBoxes(const Alert& a, double& top,
                                                       double& height) const {
    // Creates the entry on an alert's first layout, so this const method still fills the kept
    // layouts.
    detail::AlertLayouts& kept = _layouts->alerts[a.id];
    const double inner = PANEL_WIDTH - 2 * PADDING;
    const auto& title = kept.title.get(a.title, systemFontBold, 17, inner, PANGO_ALIGN_CENTER);
    const auto& message = kept.message.get(a.message, systemFont, 13, inner, PANGO_ALIGN_CENTER);
    const std::size_t n = a.buttons.size();
    // Three buttons are stacked, one or two share a row, and none leaves the panel without a
    // button row.
    const double rows = n == 3 ? 3 : (n ? 1 : 0);
    height = PADDING + title.height + 6 + message.height + PADDING + rows * BUTTON_HEIGHT;
    top = (_stage.contentHeight() - height) / 2;
    const double left = (_stage.contentWidth() - PANEL_WIDTH) / 2;
    const double buttonsTop = top + height - rows * BUTTON_HEIGHT;
    std::vector<ButtonBox> boxes;
    for (std::size_t i = 0; i < n; ++i) {
        if (n == 3) {
            const double y = buttonsTop + double(i) * BUTTON_HEIGHT;
            boxes.push_back({left, y, left + PANEL_WIDTH, y + BUTTON_HEIGHT});
        } else {
            // Two buttons get 135 each, a single one the full 270.
            const double w = PANEL_WIDTH / double(n);
            boxes.push_back({left + double(i) * w, buttonsTop, left + double(i + 1) * w,
                             buttonsTop + BUTTON_HEIGHT});
        }
    }
    return boxes;
}

bool NativeUi::handleTouch(TouchPhase phase, double x, double y) {
    if (_alerts.empty()) {
        // A touch that began on a field is the field's to its end: its end must not reach
        // what lies under the field (a dialog's panel puts the keyboard away on one).
        if (phase != TouchPhase::Began) {
            // Read before it is cleared, so the event that ends the touch still counts as the
            // field's.
            const bool ours = _fieldTouch;
            if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) _fieldTouch = false;
            return ours;
        }
        _fieldTouch = false;
        // A touch that hits no field leaves the focus alone and is passed on.
        for (const auto& f : _fields) {
            if (x >= f->_x && x <= f->_x + f->_w && y >= f->_y && y <= f->_y + f->_h) {
                setKeyboardFocus(f.get());
                _fieldTouch = true;
                return true;
            }
        }
        return false;
    }
    double top, height;
    // Only the newest alert is tested, since it alone takes touches.
    const auto boxes = buttonBoxes(_alerts.back(), top, height);
    int hit = 0;
    // Edges count as inside, and the later button wins a shared one: on a stage 320 wide two
    // buttons meet at x = 160, and a touch there gives 2.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (x >= boxes[i].x0 && x <= boxes[i].x1 && y >= boxes[i].y0 && y <= boxes[i].y1)
            hit = int(i) + 1;
    if (phase == TouchPhase::Began || phase == TouchPhase::Moved) {
        // A move follows the finger from button to button only while one is pressed. Once it
        // slides off them all, the press is given up, and coming back does not restore it.
        const int pressed = phase == TouchPhase::Began || _pressedButton ? hit : 0;
        if (pressed != _pressedButton) {
            _pressedButton = pressed;
            _stage.invalidate();
        }
    } else if (phase == TouchPhase::Ended) {
        // Taken and cleared before press() runs the listener, which may open another alert. The
        // button fires only when the release lies on the one last shown pressed.
        const int pressed = _pressedButton;
        _pressedButton = 0;
        _stage.invalidate();
        if (pressed && pressed == hit) (void)press(hit);
    } else {
        _pressedButton = 0;
        _stage.invalidate();
    }
    return true; // an alert is modal: nothing below gets the touch
}

// Fields come first, then the alerts from oldest to newest. Each alert lays its own shade over all
// before it, so two open alerts leave 0.6 * 0.6 = 0.36 of the light below.
void NativeUi::drawOverlay(void* cairo, const Stage& stage) {
    auto* cr = static_cast<cairo_t*>(cairo);
    for (const auto& f : _fields) {
        cairo_save(cr);
        cairo_rectangle(cr, f->_x, f->_y, f->_w, f->_h);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The path is kept so that the border strokes the same rectangle.
        cairo_fill_preserve(cr);
        if (f.get() == _focus)
            cairo_set_source_rgb(cr, 0.2, 0.45, 0.9);
        else
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Keeps text and caret off the border until cairo_restore() lifts the clip. A field
        // narrower than 2 gets an empty clip rather than a negative width.
        cairo_rectangle(cr, f->_x + 1, f->_y + 1, std::max(f->_w - 2, 0.0),
                        std::max(f->_h - 2, 0.0));
        cairo_clip(cr);
        std::string shown = f->_text;
        Color color{0, 0, 0, 255};
        if (f->_secure) shown = masked(f->_text);
        // A focused empty field shows only its caret, not the placeholder.
        if (shown.empty() && f.get() != _focus) {
            shown = f->placeholder;
            color = {160, 160, 160, 255};
        }
        const auto& t = _layouts->fields[f.get()].get(shown, systemFont, f->fontSize, 0);
        const double ty = f->_y + (f->_h - t.height) / 2;
        drawLayout(cr, t, f->_x + 4, ty, color);
        if (f.get() == _focus) {
            // The caret stands after the text, as typing and backspace work only at its end. With
            // x = 10 and a layout 50 wide it is at 10 + 4 + 50 + 1 = 65. For a masked field the
            // width is that of the bullets.
            const double cx = f->_x + 4 + (f->_text.empty() && !f->_secure ? 0 : t.width) + 1;
            cairo_set_source_rgb(cr, 0.2, 0.45, 0.9);
            cairo_rectangle(cr, cx, ty, 1.5, t.height);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    for (std::size_t k = 0; k < _alerts.size(); ++k) {
        const Alert& a = _alerts[k];
        const bool newest = k + 1 == _alerts.size();
        double top, height;
        const auto boxes = buttonBoxes(a, top, height);
        const double left = (stage.contentWidth() - PANEL_WIDTH) / 2;
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, stage.contentWidth(), stage.contentHeight());
        cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
        cairo_fill(cr);
        const double r = 12;
        cairo_new_path(cr);
        addRoundedRect(cr, left, top, PANEL_WIDTH, height, r);
        cairo_set_source_rgba(cr, 0.96, 0.96, 0.96, 1);
        cairo_fill(cr);
        // buttonBoxes laid these out and keeps them.
        detail::AlertLayouts& kept = _layouts->alerts[a.id];
        const double inner = PANEL_WIDTH - 2 * PADDING;
        const auto& title = kept.title.get(a.title, systemFontBold, 17, inner, PANGO_ALIGN_CENTER);
        drawLayout(cr, title, left + PADDING, top + PADDING, {0, 0, 0, 255});
        const auto& message =
            kept.message.get(a.message, systemFont, 13, inner, PANGO_ALIGN_CENTER);
        drawLayout(cr, message, left + PADDING, top + PADDING + title.height + 6, {0, 0, 0, 255});
        // One slot per button must exist before the loop indexes them; slots already there keep
        // their layouts.
        kept.labels.resize(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const ButtonBox& b = boxes[i];
            // Older alerts must not show the press, since _pressedButton counts the newest one's
            // buttons.
            if (newest && _pressedButton == int(i) + 1) {
                cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
                cairo_set_source_rgba(cr, 0.82, 0.82, 0.82, 1);
                cairo_fill(cr);
            }
            cairo_set_source_rgba(cr, 0.75, 0.75, 0.75, 1);
            cairo_set_line_width(cr, 0.5);
            cairo_move_to(cr, b.x0, b.y0);
            cairo_line_to(cr, b.x1, b.y0);
            // Only the second of two side by side buttons gets a dividing line; stacked ones are
            // parted by their top lines.
            if (i > 0 && boxes.size() < 3) {
                cairo_move_to(cr, b.x0, b.y0);
                cairo_line_to(cr, b.x0, b.y1);
            }
            cairo_stroke(cr);
            // The last button is set in bold, and the label leaves 4 free on each side.
            const auto& label = kept.labels[i].get(
                a.buttons[i], i + 1 == boxes.size() ? systemFontBold : systemFont, 17,
                b.x1 - b.x0 - 8, PANGO_ALIGN_CENTER);
            drawLayout(cr, label, b.x0 + 4, b.y0 + (BUTTON_HEIGHT - label.height) / 2,
                       {0, 122, 255, 255});
        }
        cairo_restore(cr);
    }
}

Json NativeUi::dumpAlerts() const {
    Json out = Json::array();
    for (const auto& a : _alerts)
        out.push_back({{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}});
    return out;
}

// Bounds are edges, not a size: a field at (10, 20) sized 100 by 30 gives 10, 20, 110, 50.
Json NativeUi::dumpTextFields() const {
    Json out = Json::array();
    for (const auto& f : _fields)
        out.push_back({{"text", f->_secure ? masked(f->_text) : f->_text},
                       {"isSecure", f->_secure},
                       {"bounds", {f->_x, f->_y, f->_x + f->_w, f->_y + f->_h}}});
    return out;
}

} // namespace platform
