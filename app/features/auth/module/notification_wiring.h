#pragma once

// This device's notification controller in every container: made for the signed-in user
// once the device id is known, set up after the first frame of each build, and its row
// deleted before a sign-out ends the session.

#include "app/core/state/provider.h"

#include <memory>

namespace quorin {

class NotificationController;

// "notificationControllerProvider"
extern const state::Provider<std::shared_ptr<NotificationController>> notificationControllerProvider;

// The warm-up step of the accounts module: keeps the controller alive, sets it up after
// each build and adds its forgetDevice() to the container's sign-out steps.
state::ProviderSubscription keepNotificationsAlive(state::ProviderContainer &container);

} // namespace quorin
