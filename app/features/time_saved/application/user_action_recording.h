#pragma once

// Where the user works: each action in a working context becomes the user's last action
// when it is the first one or lies in another context than the last (a switch of
// context, which the time-saved statistics count). A real user's last action is stored
// on the backend, so the statistics follow it on every device.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/time_saved/application/user_action_entity.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

namespace backend {
class BackendClient;
}

// The backend table of the users' last actions: one row per user.
inline constexpr char kUserLastActionsTable[] = "user_last_actions";

// Stores a real user's last action; throws what the backend throws.
using UserLastActionStore = std::function<QCoro::Task<>(QString userId, UserActionEntity action)>;
// An upsert of {"user_id", "last_action"} into "user_last_actions" through `client`.
UserLastActionStore lastActionStoreOver(QPointer<backend::BackendClient> client);
// "userLastActionStoreProvider": an upsert of {"user_id", "last_action"} into
// "user_last_actions" through the container's backend client; unset without one.
extern const state::Provider<UserLastActionStore> userLastActionStoreProvider;

using UserLastActionNotifier = ValueNotifier<std::optional<UserActionEntity>>;
// "userLastActionProvider": this container's last action, none at first.
extern const state::Provider<std::shared_ptr<UserLastActionNotifier>> userLastActionProvider;

// A new action of `type` with a fresh id and the current local time.
UserActionEntity newUserAction(UserActionType type, std::optional<QString> oAuthType, std::optional<QString> identifier);

// Records `action` for the user `userId` and returns at once: the action becomes the last
// one unless the last one is of the same context; a real user's new last action is then
// stored (a failed store is logged and changes nothing in memory).
void recordUserAction(state::ProviderContainer &container, UserActionEntity action, const QString &userId, bool realUser);

} // namespace quorin
