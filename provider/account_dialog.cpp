#include "provider/account_dialog.h"

#include "platform/display/native_ui.h"
#include "platform/display/stage.h"

namespace provider {

void AccountDialog::show(dashboard::Delegate& d) {
    d.setSection(_form.section);
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    const auto alive = _liveness.watch();
    platform::Group& g = _panel.open(d, topFrame(d, _form.portraitHeight, _form.landscapeHeight),
                                     _form.title, [this, alive] {
                                         if (alive) close();
                                     });
    const PanelFrame& f = _panel.frame();
    const dashboard::Theme& t = d.conf();

    // The fields stand in rows under the title: in portrait the labels at the panel's left
    // and the fields at its right, in landscape both nearer the middle.
    const double first = portrait ? 58 : 52, step = _form.fieldHeight + (portrait ? 10 : 8);
    const double fieldLeft = portrait ? f.left + f.width - 8 - 180 : f.left + 150;
    const double labelLeft = portrait ? f.left + 8 : f.left + 40;
    for (std::size_t i = 0; i < _form.fields.size(); ++i) {
        const auto& [label, masked] = _form.fields[i];
        _panel.addField(g, label,
                        {.labelLeft = labelLeft,
                         .fieldLeft = fieldLeft,
                         .top = f.top + first + double(i) * step,
                         .width = 180,
                         .height = _form.fieldHeight,
                         .secure = masked});
    }

    // The action text: pressed colour while the finger is on it; once the finger has left it,
    // it stays white; a touch that ends inside it runs the action.
    auto action = g.newText(_form.action, 0, 0, t.BOLD_FONT, 20);
    action->setTextColor(DialogPanel::WHITE);
    action->setReferencePoint(platform::ReferencePoint::BottomRight);
    action->setPosition(f.left + f.width - 20, f.top + f.height - 12);
    action->tag = ACTION_TAG;
    action->name = "action";
    platform::Text* raw = action.get();
    platform::NativeUi* ui = d.runtime().ui;
    makePressable(
        *action,
        [raw, pressed = t.TITLE_OCOLOR](bool p) {
            raw->setTextColor(p ? pressed : DialogPanel::WHITE);
        },
        [this, alive, ui] {
            if (!alive) return;
            if (ui) ui->setKeyboardFocus(nullptr);
            authenticateUser();
        },
        false);
}

void AccountDialog::alert(const std::string& message) const {
    dashboard::Delegate* d = delegate();
    if (d && d->runtime().ui) d->runtime().ui->showAlert(ALERT_TITLE, message, {"OK"}, {});
}

void AccountDialog::closeOwn() {
    dashboard::Delegate* d = delegate();
    if (!d) return;
    d->setSection(0);
    _panel.removeFields();
    _panel.removePanel();
}

void AccountDialog::hide() {
    // A dialog that is not up has nothing to close: the slot and the section are another's.
    if (!_panel.isUp()) {
        _panel.removeFields();
        return;
    }
    closeOwn();
    if (_form.hideHidesOverlay) delegate()->hideOverlay();
}

void AccountDialog::close() {
    dashboard::Delegate* d = delegate();
    if (!d) return;
    closeOwn();
    d->showWelcomeDialog();
}

void AccountDialog::cleanTexts() {
    _panel.removeFields();
}

} // namespace provider
