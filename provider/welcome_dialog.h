// The welcome dialog `halvaneWelcomeDialog`: what the provider puts up when a section is asked
// for while signed out. Centred on the screen, it offers to register a new account, to log in,
// and (when the provider has a Facebook application id) to log in with Facebook; its close
// button hides it with the overlay.
//
//   provider::halvaneWelcomeDialog welcome(slot);   // slot: shared with the other two dialogs
//   welcome.show(provider);
#pragma once

#include "platform/base/liveness.h"

#include "provider/dialog_panel.h"

#include "dashboard/window_interfaces.h"

#include <memory>

namespace provider {

class halvaneWelcomeDialog final : public dashboard::DelegateWindow {
public:
    // The buttons' label colours at rest and while pressed.
    static constexpr platform::Color ORANGE{244, 126, 32, 255};
    static constexpr platform::Color DARK_ORANGE{135, 70, 18, 255};

    explicit halvaneWelcomeDialog(std::shared_ptr<DialogSlot> slot = std::make_shared<DialogSlot>())
        : _panel(std::move(slot)) {}

    void show(dashboard::Delegate& delegate) override;
    // Closes it and makes the overlay invisible; nothing before the first show.
    void hide() override;

    const DialogPanel& panel() const { return _panel; }

private:
    DialogPanel _panel;
    platform::Liveness _liveness;
};

} // namespace provider
