// What the login and register dialogs share: native text fields beside their labels, the
// action text at the lower right of the panel that works as a button (tag 5000), the
// validation alert, and hide, close and cleanTexts, which remove only this dialog's own panel
// and fields.
//
//   class halvaneLoginDialog final : public provider::AccountDialog { ... };
//   login.show(provider); login.authenticateUser(); login.close();
#pragma once

#include "platform/base/liveness.h"

#include "provider/dialog_panel.h"

#include "dashboard/window_interfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace provider {

class AccountDialog : public dashboard::DialogWindow {
public:
    static constexpr int ACTION_TAG = 5000;
    // The title of every validation alert.
    static constexpr const char* ALERT_TITLE = "Halvane Cloud";

    // Builds the dialog with empty fields.
    void show(dashboard::Delegate& delegate) override;
    // Validates the fields and hands them on to the provider.
    virtual void authenticateUser() = 0;
    // Closes it while it is up (the register dialog also hides the overlay).
    void hide() override;
    // Closes it and shows the welcome dialog.
    void close() override;
    void cleanTexts() override;

    const DialogPanel& panel() const { return _panel; }

protected:
    struct Form {
        int section = 0;
        const char* title = "";
        const char* action = "";
        double portraitHeight = 0, landscapeHeight = 0;
        double fieldHeight = 30;
        std::vector<std::pair<const char*, bool>> fields{}; // label, masked
        bool hideHidesOverlay = false;
    };
    AccountDialog(std::shared_ptr<DialogSlot> slot, Form form)
        : _panel(std::move(slot)), _form(std::move(form)) {}

    // The native alert "Halvane Cloud" with message and the button "OK".
    void alert(const std::string& message) const;
    std::string text(std::size_t field) const { return _panel.text(field); }
    dashboard::Delegate* delegate() const { return _panel.delegate(); }

private:
    void closeOwn();

    DialogPanel _panel;
    Form _form;
    platform::Liveness _liveness;
};

} // namespace provider
