#include "app/features/time_saved/data/user_action_switch_repository.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/realtime.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/record/record_fields.h"
#include "app/core/start_task.h"

#include <QJsonArray>
#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcTimeSavedData, "quorin.time_saved.data")

backend::BackendClient &requireClient(const QPointer<backend::BackendClient> &client)
{
    if (!client)
        throw StateError(QStringLiteral("the backend client is not started"));
    return *client;
}

// The procedure reads zone-less local date-times.
QString localIsoText(const QDateTime &time)
{
    return record::isoDateTime(time.toLocalTime());
}

QPointer<backend::BackendClient> containerClient(state::Ref &ref)
{
    if (!ref.container().exists(backend::initSupabase))
        return {};
    const auto started = ref.watch(backend::initSupabase);
    const QPointer<backend::BackendClient> *client = started.valueOrNull();
    return client ? *client : QPointer<backend::BackendClient>();
}

} // namespace

SupabaseUserActionSwitchDatasource::SupabaseUserActionSwitchDatasource(QPointer<backend::BackendClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<> SupabaseUserActionSwitchDatasource::saveSwitch(UserActionSwitchEntity entity)
{
    auto storing = requireClient(m_client).from(QString::fromLatin1(kUserActionSwitchesTable))
                       .upsert(QJsonArray{userActionSwitchToJson(entity)}, QStringLiteral("id"), backend::TableQuery::Duplicates::ignore);
    co_await storing;
}

QCoro::Task<QList<UserActionSwitchCountEntity>> SupabaseUserActionSwitchDatasource::fetchCounts(
    QDateTime start, std::optional<QDateTime> end, QString userId)
{
    QJsonObject arguments{{QStringLiteral("uid"), userId},
                          {QStringLiteral("start_date"), localIsoText(start)},
                          {QStringLiteral("end_date"), localIsoText(end.value_or(QDateTime::currentDateTime()))}};
    auto calling = requireClient(m_client).rpc(QString::fromLatin1(kActionCountProcedure), arguments);
    const QJsonValue answer = co_await calling;
    const QJsonArray rows = record::arrayFrom(answer, QString::fromLatin1(kActionCountProcedure));
    QList<UserActionSwitchCountEntity> counts;
    counts.reserve(rows.size());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const QString where = record::itemPath(QStringLiteral("rows"), index);
        counts.append(userActionSwitchCountFromRow(record::objectFrom(rows.at(index), where), where));
    }
    co_return counts;
}

SupabaseUserLastActionDatasource::SupabaseUserLastActionDatasource(QPointer<backend::BackendClient> client)
    : m_client(std::move(client)), m_context(std::make_unique<QObject>())
{
}

SupabaseUserLastActionDatasource::~SupabaseUserLastActionDatasource()
{
    if (m_channel && m_client) {
        startTask(m_client->realtime().removeChannel(m_channel), "leaving the last-action channel");
    }
}

QCoro::Task<> SupabaseUserLastActionDatasource::saveLastAction(UserActionEntity action, QString userId)
{
    const QJsonObject row{{QStringLiteral("user_id"), userId}, {QStringLiteral("last_action"), userActionToJson(action)}};
    auto storing = requireClient(m_client).from(QString::fromLatin1(kUserLastActionsTable))
                       .upsert(QJsonArray{row}, QStringLiteral("user_id"));
    co_await storing;
}

QCoro::Task<std::optional<UserActionEntity>> SupabaseUserLastActionDatasource::fetchLastAction(QString userId)
{
    auto selecting = requireClient(m_client).from(QString::fromLatin1(kUserLastActionsTable)).eq(QStringLiteral("user_id"), userId).select();
    const QJsonArray rows = co_await selecting;
    if (rows.isEmpty())
        co_return std::nullopt;
    const QJsonObject row = record::objectFrom(rows.first(), QStringLiteral("rows[0]"));
    co_return userActionFromJson(record::objectFrom(row.value(QStringLiteral("last_action")), QStringLiteral("last_action")),
                                 QStringLiteral("last_action"));
}

QCoro::Task<> SupabaseUserLastActionDatasource::subscribeLastAction(LastActionHandler onChange, QString userId)
{
    backend::BackendClient &client = requireClient(m_client);
    const QPointer<backend::BackendClient> guard = m_client;
    if (m_channel) {
        QPointer<backend::RealtimeChannel> old = std::exchange(m_channel, nullptr);
        auto leaving = client.realtime().removeChannel(old);
        co_await leaving;
        if (!guard)
            co_return;
    }
    backend::RealtimeChannel *channel = guard->realtime().channel(QString::fromLatin1(kUserLastActionsTable));
    channel->onPostgresChanges(backend::PostgresChangeEvent::all, QStringLiteral("public"),
                               QString::fromLatin1(kUserLastActionsTable), QStringLiteral("user_id=eq.") + userId,
                               m_context.get(), [onChange](const backend::PostgresChangePayload &payload) {
                                   const QJsonValue last = payload.newRecord.value(QStringLiteral("last_action"));
                                   if (!last.isObject())
                                       return;
                                   try {
                                       const UserActionEntity action = userActionFromJson(last.toObject(), QStringLiteral("last_action"));
                                       if (onChange)
                                           onChange(action);
                                   } catch (const std::exception &error) {
                                       qCWarning(lcTimeSavedData) << "a last action the channel brought is unreadable:" << error.what();
                                   }
                               });
    channel->subscribe(m_context.get());
    m_channel = channel;
}

UserActionSwitchRepository::UserActionSwitchRepository(std::shared_ptr<SupabaseUserActionSwitchDatasource> remote)
    : m_remote(std::move(remote))
{
}

QCoro::Task<Result<UserActionSwitchEntity>> UserActionSwitchRepository::saveSwitch(UserActionSwitchEntity entity)
{
    try {
        auto saving = m_remote->saveSwitch(entity);
        co_await saving;
        co_return entity;
    } catch (...) {
        co_return leftFromError<UserActionSwitchEntity>();
    }
}

QCoro::Task<Result<QList<UserActionSwitchCountEntity>>> UserActionSwitchRepository::fetchCounts(
    QDateTime start, QString userId, std::optional<QDateTime> end)
{
    try {
        auto fetching = m_remote->fetchCounts(start, end, userId);
        QList<UserActionSwitchCountEntity> counts = co_await fetching;
        co_return counts;
    } catch (...) {
        co_return leftFromError<QList<UserActionSwitchCountEntity>>();
    }
}

UserLastActionRepository::UserLastActionRepository(std::shared_ptr<SupabaseUserLastActionDatasource> remote)
    : m_remote(std::move(remote))
{
}

QCoro::Task<Result<UserActionEntity>> UserLastActionRepository::saveLastAction(UserActionEntity action, QString userId)
{
    try {
        auto saving = m_remote->saveLastAction(action, userId);
        co_await saving;
        co_return action;
    } catch (...) {
        co_return leftFromError<UserActionEntity>();
    }
}

QCoro::Task<Result<std::optional<UserActionEntity>>> UserLastActionRepository::fetchLastAction(QString userId)
{
    try {
        auto fetching = m_remote->fetchLastAction(userId);
        std::optional<UserActionEntity> action = co_await fetching;
        co_return action;
    } catch (...) {
        co_return leftFromError<std::optional<UserActionEntity>>();
    }
}

QCoro::Task<UnitResult> UserLastActionRepository::subscribeLastAction(LastActionHandler onChange, QString userId)
{
    try {
        auto subscribing = m_remote->subscribeLastAction(std::move(onChange), userId);
        co_await subscribing;
        co_return Unit{};
    } catch (...) {
        co_return leftFromError<Unit>();
    }
}

const state::Provider<std::shared_ptr<SupabaseUserActionSwitchDatasource>> supabaseUserActionSwitchDatasourceProvider{
    QStringLiteral("supabaseUserActionSwitchDatasourceProvider"),
    [](state::Ref &ref) { return std::make_shared<SupabaseUserActionSwitchDatasource>(containerClient(ref)); }};

const state::Provider<std::shared_ptr<SupabaseUserLastActionDatasource>> supabaseUserLastActionDatasourceProvider{
    QStringLiteral("supabaseUserLastActionDatasourceProvider"),
    [](state::Ref &ref) { return std::make_shared<SupabaseUserLastActionDatasource>(containerClient(ref)); }};

const state::Provider<std::shared_ptr<UserActionSwitchRepository>> userActionSwitchRepositoryProvider{
    QStringLiteral("userActionSwitchRepositoryProvider"), [](state::Ref &ref) {
        return std::make_shared<UserActionSwitchRepository>(ref.watch(supabaseUserActionSwitchDatasourceProvider));
    }};

const state::Provider<std::shared_ptr<UserLastActionRepository>> userLastActionRepositoryProvider{
    QStringLiteral("userLastActionRepositoryProvider"), [](state::Ref &ref) {
        return std::make_shared<UserLastActionRepository>(ref.watch(supabaseUserLastActionDatasourceProvider));
    }};

} // namespace quorin
