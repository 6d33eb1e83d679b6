#include "app/features/time_saved/application/user_action_recording.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/start_task.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>

namespace quorin {

UserLastActionStore lastActionStoreOver(QPointer<backend::BackendClient> client)
{
    return [client](QString userId, UserActionEntity action) -> QCoro::Task<> {
        if (!client)
            co_return;
        QJsonObject row;
        row.insert(QStringLiteral("user_id"), userId);
        row.insert(QStringLiteral("last_action"), userActionToJson(action));
        auto storing = client->from(QString::fromLatin1(kUserLastActionsTable)).upsert(QJsonArray{row});
        co_await storing;
    };
}

const state::Provider<UserLastActionStore> userLastActionStoreProvider{
    QStringLiteral("userLastActionStoreProvider"), [](state::Ref &ref) -> UserLastActionStore {
        if (!ref.container().exists(backend::initSupabase))
            return {};
        const auto started = ref.watch(backend::initSupabase);
        const QPointer<backend::BackendClient> *client = started.valueOrNull();
        if (!client || !*client)
            return {};
        return lastActionStoreOver(*client);
    }};

const state::Provider<std::shared_ptr<UserLastActionNotifier>> userLastActionProvider{
    QStringLiteral("userLastActionProvider"),
    [](state::Ref &) { return std::make_shared<UserLastActionNotifier>(std::nullopt); }};

UserActionEntity newUserAction(UserActionType type, std::optional<QString> oAuthType, std::optional<QString> identifier)
{
    UserActionEntity action;
    action.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    action.createdAt = QDateTime::currentDateTime();
    action.type = type;
    action.oAuthType = std::move(oAuthType);
    action.identifier = std::move(identifier);
    return action;
}

void recordUserAction(state::ProviderContainer &container, UserActionEntity action, const QString &userId, bool realUser)
{
    if (container.isDisposed())
        return;
    const std::shared_ptr<UserLastActionNotifier> last = container.read(userLastActionProvider);
    const std::optional<UserActionEntity> previous = last->value();
    // Another action in the same context is no switch: the last action stays.
    if (previous && userActionKey(*previous) == userActionKey(action))
        return;
    last->setValue(action);
    if (!realUser || userId.isEmpty())
        return;
    if (const UserLastActionStore store = container.read(userLastActionStoreProvider))
        startTask(store(userId, action), "storing the user's last action");
}

} // namespace quorin
