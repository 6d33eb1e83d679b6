#pragma once

// Where the switches and the last action live on the backend: the table
// "user_action_switches" with the count procedure over it, and the table
// "user_last_actions" with its realtime channel. Data sources throw; the repositories
// return a Failure instead.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

namespace backend {
class BackendClient;
class RealtimeChannel;
} // namespace backend

inline constexpr char kUserActionSwitchesTable[] = "user_action_switches";
inline constexpr char kUserLastActionsTable[] = "user_last_actions";
inline constexpr char kActionCountProcedure[] = "getactioncountfordaterange";

class SupabaseUserActionSwitchDatasource {
public:
    explicit SupabaseUserActionSwitchDatasource(QPointer<backend::BackendClient> client);

    // Stored once: a switch whose id is stored already (the other device's copy of the
    // same transition) leaves that row as it is, with the time it was first stored.
    QCoro::Task<> saveSwitch(UserActionSwitchEntity entity);
    // The counts of each pair among the user's switches between `start` and `end` (now
    // when none), in the procedure's order.
    QCoro::Task<QList<UserActionSwitchCountEntity>> fetchCounts(QDateTime start, std::optional<QDateTime> end, QString userId);

private:
    QPointer<backend::BackendClient> m_client;
};

using LastActionHandler = std::function<void(const UserActionEntity &)>;

class SupabaseUserLastActionDatasource {
public:
    explicit SupabaseUserLastActionDatasource(QPointer<backend::BackendClient> client);
    ~SupabaseUserLastActionDatasource();

    QCoro::Task<> saveLastAction(UserActionEntity action, QString userId);
    QCoro::Task<std::optional<UserActionEntity>> fetchLastAction(QString userId);
    // Leaves the channel held (and waits for it), then follows the user's row: every
    // change with a readable "last_action" reaches `onChange`.
    QCoro::Task<> subscribeLastAction(LastActionHandler onChange, QString userId);

private:
    QPointer<backend::BackendClient> m_client;
    QPointer<backend::RealtimeChannel> m_channel;
    // Handlers of the channel die with the data source.
    std::unique_ptr<QObject> m_context;
};

class UserActionSwitchRepository {
public:
    explicit UserActionSwitchRepository(std::shared_ptr<SupabaseUserActionSwitchDatasource> remote);

    QCoro::Task<Result<UserActionSwitchEntity>> saveSwitch(UserActionSwitchEntity entity);
    QCoro::Task<Result<QList<UserActionSwitchCountEntity>>> fetchCounts(QDateTime start, QString userId,
                                                                          std::optional<QDateTime> end = std::nullopt);

private:
    std::shared_ptr<SupabaseUserActionSwitchDatasource> m_remote;
};

class UserLastActionRepository {
public:
    explicit UserLastActionRepository(std::shared_ptr<SupabaseUserLastActionDatasource> remote);

    QCoro::Task<Result<UserActionEntity>> saveLastAction(UserActionEntity action, QString userId);
    QCoro::Task<Result<std::optional<UserActionEntity>>> fetchLastAction(QString userId);
    QCoro::Task<UnitResult> subscribeLastAction(LastActionHandler onChange, QString userId);

private:
    std::shared_ptr<SupabaseUserLastActionDatasource> m_remote;
};

// "supabaseUserActionSwitchDatasourceProvider", "supabaseUserLastActionDatasourceProvider":
// over the container's started backend client (none yet: every call fails).
extern const state::Provider<std::shared_ptr<SupabaseUserActionSwitchDatasource>> supabaseUserActionSwitchDatasourceProvider;
extern const state::Provider<std::shared_ptr<SupabaseUserLastActionDatasource>> supabaseUserLastActionDatasourceProvider;
// "userActionSwitchRepositoryProvider", "userLastActionRepositoryProvider"
extern const state::Provider<std::shared_ptr<UserActionSwitchRepository>> userActionSwitchRepositoryProvider;
extern const state::Provider<std::shared_ptr<UserLastActionRepository>> userLastActionRepositoryProvider;

} // namespace quorin
