// The login dialog `halvaneLoginDialog`: e-mail and a masked password in native text fields,
// the action text "Login", and a close button that leads back to the welcome dialog. Its
// authenticateUser asks for the missing field, or hands both to the provider's sign-in.
//
//   provider::halvaneLoginDialog login(slot);
//   login.show(provider);   // the provider's showLoginDialog() does this
#pragma once

#include "provider/account_dialog.h"

namespace provider {

class halvaneLoginDialog final : public AccountDialog {
public:
    explicit halvaneLoginDialog(std::shared_ptr<DialogSlot> slot = std::make_shared<DialogSlot>())
        : AccountDialog(std::move(slot), {.section = dashboard::S_LOGIN,
                                          .title = "Login",
                                          .action = "Login",
                                          .portraitHeight = 200,
                                          .landscapeHeight = 170,
                                          .fieldHeight = 30,
                                          .fields = {{"Email:", false}, {"Password:", true}}}) {}

    void authenticateUser() override;
};

} // namespace provider
