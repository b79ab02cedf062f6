/*
 * Draws the common body of the account dialogs and keeps one of them on screen at a time. A dialog
 * gets its place from centredFrame or topFrame, calls open, which claims the shared DialogSlot and
 * draws into the delegate's login display group, and then adds its fields. When another panel
 * claims the slot, the previous holder is told through _released to drop its fields and group. The
 * close button and the label buttons get their touch handling from makePressable.
 */
#include "provider/dialog_panel.h"

#include "platform/display/stage.h"

namespace provider {

void DialogSlot::take(DialogPanel& panel) {
    // A panel that is opened again stays the holder and is not released here, which is why open
    // drops its old fields itself.
    if (_holder && _holder != &panel) _holder->_released();
    _holder = &panel;
}

void DialogSlot::leave(const DialogPanel& panel) {
    // A panel that has already lost the slot changes nothing, so a late leave cannot unseat its
    // successor.
    if (_holder == &panel) _holder = nullptr;
}

namespace detail {

PanelFrame frame(dashboard::Delegate& d, double portraitHeight, double landscapeHeight,
                 bool centred) {
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    // With WINDOW_PADDING 10, a landscape stage of 480 by 320 gives an inset of 50 and a width of
    // 380; a panel 200 high then has its top at 60 when centred, else at 20.
    const double inset = d.conf().WINDOW_PADDING + (portrait ? 0 : 40);
    const double height = portrait ? portraitHeight : landscapeHeight;
    return {inset, centred ? (h - height) / 2 : 20, w - 2 * inset, height};
}

} // namespace detail

PanelFrame centredFrame(dashboard::Delegate& d, double portraitHeight, double landscapeHeight) {
    return detail::frame(d, portraitHeight, landscapeHeight, true);
}

PanelFrame topFrame(dashboard::Delegate& d, double portraitHeight, double landscapeHeight) {
    return detail::frame(d, portraitHeight, landscapeHeight, false);
}

DialogPanel::DialogPanel(std::shared_ptr<DialogSlot> slot) : _slot(std::move(slot)) {}

// The shared slot keeps a raw pointer and may outlive this panel. removePanel returns early
// without a group, so leave is called here as well; a second call does nothing.
DialogPanel::~DialogPanel() {
    removeFields();
    removePanel();
    _slot->leave(*this);
}

platform::Group& DialogPanel::open(dashboard::Delegate& d, const PanelFrame& frame,
                                   const std::string& title, std::function<void()> onClose) {
    _delegate = &d;
    removeFields();
    // The slot holds one panel at a time: whatever it holds goes, with its dialog's fields.
    _slot->take(*this);
    _group = d.takeSlot(&dashboard::DisplaySlots::_loginDisplayGroup);
    d.showOverlay();
    _frame = frame;

    const dashboard::Theme& t = d.conf();
    platform::Group& g = *_group;
    auto panel =
        g.newRoundedRect(frame.left, frame.top, frame.width, frame.height, t.CORNER_RADIUS);
    panel->setFillColor({0, 0, 0, 200});
    panel->setStrokeColor(WHITE);
    panel->setStrokeWidth(5);
    panel->name = "panel";
    // A touch that ends on the panel puts the keyboard away; none goes through to the app.
    panel->setTouchListener([ui = d.runtime().ui](const platform::TouchEvent& e) {
        if (ui && e.phase == platform::TouchPhase::Ended) ui->setKeyboardFocus(nullptr);
        return true;
    });

    double titleLeft = frame.left + 15;
    double lineY = frame.top + 30;
    if (auto logo = t.newPicture(g, t.interfaceImage(1).icon, t.globalScale / 4)) {
        logo->setReferencePoint(platform::ReferencePoint::TopLeft);
        logo->setPosition(frame.left + 12, frame.top + 10);
        logo->name = "logo";
        const platform::Bounds b = logo->contentBounds();
        titleLeft = b.xMax + 10;
        lineY = (b.yMin + b.yMax) / 2;
    }
    auto heading = g.newText(title, 0, 0, t.BOLD_FONT, 20);
    heading->setTextColor(TITLE_RED);
    heading->setReferencePoint(platform::ReferencePoint::CenterLeft);
    heading->setPosition(titleLeft, lineY + t.TEXT_BASELINE_CORRECTION);
    heading->name = "title";

    // The same picture for the normal and the pressed look.
    if (auto close = t.newPicture(g, t.interfaceImage(10).icon, t.globalScale)) {
        close->setPosition(frame.left + frame.width - 24, frame.top + 24);
        close->name = "closeButton";
        makePressable(
            *close, [](bool) {}, std::move(onClose));
    }
    return g;
}

bool DialogPanel::isUp() const {
    // The delegate can take the group off the stage without telling this panel, so holding a group
    // is not proof that it shows.
    return _group && _group->isOnStage();
}

void DialogPanel::removePanel() {
    if (!_group) return;
    _group->removeSelf();
    // The display slot may hold a newer group by now; giving it back then would remove someone
    // else's panel.
    if (_delegate && _delegate->slots()._loginDisplayGroup == _group)
        _delegate->giveBackSlot(&dashboard::DisplaySlots::_loginDisplayGroup);
    _group.reset();
    _slot->leave(*this);
}

void DialogPanel::removeFields() {
    for (const auto& f : _fields)
        f->removeSelf();
    _fields.clear();
}

void DialogPanel::_released() {
    removeFields();
    // The display slot is left as it is, because the panel taking over replaces its group next.
    // With _group empty, a later removePanel here does nothing.
    if (_group) _group->removeSelf();
    _group.reset();
}

std::shared_ptr<platform::TextField>
DialogPanel::addField(platform::Group& g, const std::string& label, const FieldPlace& place) {
    const dashboard::Theme& t = _delegate->conf();
    const double middle = place.top + place.height / 2;
    auto text = g.newText(label, 0, 0, t.REGULAR_FONT, 16);
    text->setTextColor(WHITE);
    text->setReferencePoint(platform::ReferencePoint::CenterLeft);
    text->setPosition(place.labelLeft, middle + t.TEXT_BASELINE_CORRECTION);
    platform::NativeUi* ui = _delegate->runtime().ui;
    // Without a native UI the label still shows, but no field is kept: the caller gets null, and
    // text gives an empty string.
    if (!ui) return nullptr;
    // Editing that ends, or Return, puts the keyboard away (moving on to the next field
    // keeps it: that field has it by then).
    auto field = ui->newTextField(place.fieldLeft, place.top, place.width, place.height,
                                  [ui](const platform::UserInputEvent& e) {
                                      if ((e.phase == "ended" || e.phase == "submitted") &&
                                          ui->keyboardFocus() == e.target)
                                          ui->setKeyboardFocus(nullptr);
                                  });
    field->setIsSecure(place.secure);
    _fields.push_back(field);
    return field;
}

std::string DialogPanel::text(std::size_t i) const {
    return i < _fields.size() ? _fields[i]->text() : std::string();
}

void makePressable(platform::DisplayObject& element, std::function<void(bool)> look,
                   std::function<void()> action, bool rearm) {
    struct State {
        bool tracking = false;
        bool pressed = false;
    };
    // Shared, so that copies of the listener work on the same touch state.
    auto state = std::make_shared<State>();
    platform::DisplayObject* raw = &element;
    element.setTouchListener([state, raw, look = std::move(look), action = std::move(action),
                              rearm](const platform::TouchEvent& e) {
        platform::Stage* stage = raw->stage();
        const bool inside = raw->contentBounds().contains(e.x, e.y);
        const auto setPressed = [&](bool p) {
            if (p == state->pressed) return;
            state->pressed = p;
            look(p);
        };
        if (e.phase == platform::TouchPhase::Began) {
            state->tracking = true;
            if (stage) stage->setFocus(raw);
            setPressed(true);
            return true;
        }
        if (e.phase == platform::TouchPhase::Moved) {
            // Press, slide out, slide back: with rearm the look goes on, off, on. Without it the
            // look stays off after leaving, yet tracking remains set, so a release inside still
            // runs the action.
            if (state->tracking && (rearm || !inside)) setPressed(inside);
            return true;
        }
        if (stage) stage->setFocus(nullptr);
        // Worked out before tracking is cleared. A phase other than Ended, such as a cancelled
        // touch, only resets the state. The resting look comes back before the action runs, since
        // the element may be gone afterwards.
        const bool release = state->tracking && e.phase == platform::TouchPhase::Ended && inside;
        state->tracking = false;
        setPressed(false);
        if (release && action) {
            auto run = action; // the action may remove the element and its listener
            run();
        }
        return true;
    });
}

std::shared_ptr<platform::Text> newLabelButton(platform::Group& g, const std::string& text,
                                               const std::string& font, double size,
                                               platform::Color rest, platform::Color pressed,
                                               std::function<void()> action) {
    auto label = g.newText(text, 0, 0, font, size);
    label->setTextColor(rest);
    // A raw pointer, because the label holds this listener itself: a shared one would keep the
    // label alive for good.
    platform::Text* raw = label.get();
    makePressable(
        *label, [raw, rest, pressed](bool p) { raw->setTextColor(p ? pressed : rest); },
        std::move(action));
    return label;
}

} // namespace provider
