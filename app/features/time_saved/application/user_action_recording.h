#pragma once

// Where the user works: the features record each action in a working context here. What
// happens to it (a counted switch from the last action, the new last action kept on
// every device) belongs to the time-saved recorder, which the time-saved module installs
// in every container; without it nothing is recorded.

#include "app/core/record/user_action_entity.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

using UserLastActionNotifier = ValueNotifier<std::optional<UserActionEntity>>;
// "userLastActionProvider": this container's last action, none at first.
extern const state::Provider<std::shared_ptr<UserLastActionNotifier>> userLastActionProvider;

// The recorder of one container; unset until the time-saved module installs it.
struct UserActionRecorder {
    std::function<void(UserActionEntity)> record;
};
// "userActionRecorderProvider"
extern const state::Provider<std::shared_ptr<UserActionRecorder>> userActionRecorderProvider;

// A new action of `type` with a fresh id and the current local time.
UserActionEntity newUserAction(UserActionType type, std::optional<QString> oAuthType, std::optional<QString> identifier);

// Hands `action` to the container's recorder and returns at once.
void recordUserAction(state::ProviderContainer &container, UserActionEntity action);

} // namespace quorin
