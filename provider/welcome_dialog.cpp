/*
 * Offers the choices of a signed-out player and turns each button press into a call on the
 * delegate. show sets the section, opens the panel and places the rows by orientation; hide resets
 * the section, removes the panel and then hides the overlay. The button callbacks carry a liveness
 * watch, so a press that arrives after the dialog is gone does nothing.
 */
#include "provider/welcome_dialog.h"

namespace provider {

void halvaneWelcomeDialog::show(dashboard::Delegate& d) {
    d.setSection(dashboard::S_WELCOME);
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    const auto alive = _liveness.watch();
    platform::Group& g = _panel.open(d, centredFrame(d, 300, 200), "Welcome!", [this, alive] {
        if (alive) hide();
    });
    const PanelFrame& f = _panel.frame();
    const dashboard::Theme& t = d.conf();
    const double centre = f.left + f.width / 2;
    // Centres the text on the given point; y counts from the panel's top, so rows move with the
    // panel.
    const auto place = [&](const std::shared_ptr<platform::Text>& text, double x, double y) {
        text->setReferencePoint(platform::ReferencePoint::Center);
        text->setPosition(x, f.top + y + t.TEXT_BASELINE_CORRECTION);
    };
    const auto label = [&](const std::string& text, double y) {
        auto l = g.newText(text, 0, 0, t.REGULAR_FONT, 16);
        l->setTextColor(DialogPanel::WHITE);
        place(l, centre, y);
    };
    const auto button = [&](const char* name, const std::string& text, double x, double y,
                            void (dashboard::Delegate::*action)()) {
        // Copied as a pointer because the press handler runs long after show and its locals are
        // gone.
        dashboard::Delegate* delegate = &d;
        auto b = newLabelButton(g, text, t.BOLD_FONT, 17, ORANGE, DARK_ORANGE,
                                [delegate, action, alive] {
                                    if (alive) (delegate->*action)();
                                });
        b->name = name;
        place(b, x, y);
    };
    // Rows from the top of the panel; in landscape the two logins share the last row.
    const double rows[] = {portrait ? 85.0 : 72.0, portrait ? 120.0 : 102.0,
                           portrait ? 168.0 : 140.0, portrait ? 203.0 : 170.0};
    label("New to Halvane Cloud?", rows[0]);
    button("registerAccount", "Register a new account", centre, rows[1],
           &dashboard::Delegate::showRegisterDialog);
    label("Already registered?", rows[2]);
    if (!d.usesFacebook()) {
        button("loginAccount", "Login", centre, rows[3], &dashboard::Delegate::showLoginDialog);
    } else if (portrait) {
        // With Facebook, portrait adds a fifth row 40 units lower: 203 + 40 = 243 from the top.
        button("loginAccount", "Login", centre, rows[3], &dashboard::Delegate::showLoginDialog);
        button("loginFAccount", "Login with Facebook", centre, rows[3] + 40,
               &dashboard::Delegate::facebookLogin);
    } else {
        // The shares are of the panel's width: at a width of 400 the buttons centre on 120 and
        // 264.
        button("loginAccount", "Login", f.left + f.width * 0.3, rows[3],
               &dashboard::Delegate::showLoginDialog);
        button("loginFAccount", "Login with Facebook", f.left + f.width * 0.66, rows[3],
               &dashboard::Delegate::facebookLogin);
    }
}

void halvaneWelcomeDialog::hide() {
    dashboard::Delegate* d = _panel.delegate();
    if (!d) return;
    d->setSection(0);
    _panel.removePanel();
    d->hideOverlay();
}

} // namespace provider
