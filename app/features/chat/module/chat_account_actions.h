#pragma once

#include "app/core/state/provider.h"

namespace quorin {

// The settings window's connect and disconnect of a Slack workspace (the accounts feature
// stores the account) followed by the conversation list: a connected workspace's
// conversations are listed, a disconnected one's leave the sidebar at once. A warm-up
// step of every container, after the accounts feature filled the window's hooks.
state::ProviderSubscription followChatAccountActions(state::ProviderContainer &container);

// The settings window's Chat page reads the workspaces and their channels from the
// conversation list through its hooks.
state::ProviderSubscription handChatWorkspacesToSettings(state::ProviderContainer &container);

// The device's Slack notification settings follow each change of the conversation list,
// through the accounts feature's part of the settings hooks.
state::ProviderSubscription followChatListWithNotifications(state::ProviderContainer &container);

} // namespace quorin
