/*
 * Turns the three typed fields into one registration call on the delegate, after setTypedPassword
 * and setTypedEmail have handed over what was typed.
 */
#include "provider/register_dialog.h"

namespace provider {

void halvaneRegisterDialog::authenticateUser() {
    dashboard::Delegate* d = delegate();
    if (!d) return;
    // Indexes follow the constructor's field order: 0 user name, 1 password, 2 e-mail.
    const std::string username = text(0), password = text(1), email = text(2);
    if (username.empty()) return alert("Please enter your username.");
    if (password.empty()) return alert("Please enter your password.");
    if (email.empty()) return alert("Please enter your email.");
    d->setTypedPassword(password);
    d->setTypedEmail(email);
    d->registerUser(username, "", "", email, password);
}

} // namespace provider
