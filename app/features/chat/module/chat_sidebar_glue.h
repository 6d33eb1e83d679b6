#pragma once

// The conversation sidebar follows the display options of the user record, which lives
// in another feature: the chat module hands them over here, once per container and at
// every change of the record.

#include "app/core/state/provider.h"

namespace quorin {

struct UserEntity;

namespace chat_ui {
struct SidebarOptions;
}

chat_ui::SidebarOptions sidebarOptionsOf(const UserEntity &user);

state::ProviderSubscription handSidebarOptionsToChat(state::ProviderContainer &container);

// The sidebar's channel-list card follows the device's preferences: pending while the chat
// tutorial is not completed; its button completes it.
state::ProviderSubscription handChannelListTutorialToChat(state::ProviderContainer &container);

// The chat views' hooks into the device's preferences, the time-saved records and the
// usage events; the frequently used emoji follow the preferences.
state::ProviderSubscription handAppHooksToChat(state::ProviderContainer &container);

} // namespace quorin
