/*
 * Stops at the first empty field with an alert, so the delegate is asked to sign in only with both
 * texts filled.
 */
#include "provider/login_dialog.h"

namespace provider {

void halvaneLoginDialog::authenticateUser() {
    dashboard::Delegate* d = delegate();
    if (!d) return;
    const std::string email = text(0), password = text(1);
    if (email.empty()) return alert("Please enter your username.");
    if (password.empty()) return alert("Please enter your password.");
    d->setTypedPassword(password);
    d->authenticateUser(email, password);
}

} // namespace provider
