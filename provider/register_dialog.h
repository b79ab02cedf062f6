// The register dialog `halvaneRegisterDialog`: user name, a masked password and e-mail in
// native text fields, the action text "Register", and a close button that leads back to the
// welcome dialog. Its authenticateUser asks for the first missing field, or registers the
// account through the provider, whose answer leads to a login with the e-mail and password.
//
//   provider::halvaneRegisterDialog registration(slot);
//   registration.show(provider);   // the provider's showRegisterDialog() does this
#pragma once

#include "provider/account_dialog.h"

namespace provider {

class halvaneRegisterDialog final : public AccountDialog {
public:
    explicit halvaneRegisterDialog(
        std::shared_ptr<DialogSlot> slot = std::make_shared<DialogSlot>())
        : AccountDialog(std::move(slot),
                        {.section = dashboard::S_REGISTER,
                         .title = "Register",
                         .action = "Register",
                         .portraitHeight = 220,
                         .landscapeHeight = 200,
                         .fieldHeight = 25,
                         .fields = {{"Username:", false}, {"Password:", true}, {"Email:", false}},
                         .hideHidesOverlay = true}) {}

    void authenticateUser() override;
};

} // namespace provider
