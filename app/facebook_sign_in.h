// The sign-in: a Facebook login through the platform's bridge, the Graph request "me" for the
// user's Facebook id, then the back-end login of type "facebook" on the app's `cloud`. A
// completed back-end login requests the profile, submits today's record to both boards and
// fetches the world records. In the simulator a test login of type "user" takes its place.
//
//   app::FacebookSignIn signIn(main, [&] { records.getSpeedRecordsForCurrentUnit(); });
//   signIn.startFacebookLogin();
#pragma once

#include "client/cloud_event.h"
#include "platform/base/liveness.h"
#include "platform/social/facebook.h"

#include <functional>
#include <memory>

namespace app {

class Main;

class FacebookSignIn {
public:
    FacebookSignIn(Main& main, std::function<void()> getSpeedRecordsForCurrentUnit);

    void startFacebookLogin();
    void facebookListener(const platform::FacebookEvent& event);
    void loginCloudWithFB();
    void cloudListener(const client::cloudEvent& event);
    // The back-end login with the settings' test account; counts as signed in at once.
    void simulatorLogin();

private:
    void _initCloud();

    Main& _main;
    std::function<void()> _getSpeedRecordsForCurrentUnit;
    platform::Liveness _liveness;
};

} // namespace app
