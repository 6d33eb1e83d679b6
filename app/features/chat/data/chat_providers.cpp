#include "app/features/chat/data/chat_providers.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"

#include <QDebug>
#include <QJsonArray>

namespace quorin {

namespace {

QPointer<backend::BackendClient> requireClient(const QPointer<backend::BackendClient> &client)
{
    if (!client)
        throw StateError(QStringLiteral("the backend client is not running"));
    return client;
}

} // namespace

QCoro::Task<QList<MessageUnreadEntity>> BackendReadStateSource::unreadRows(QString userId, QString teamId,
                                                                         QStringList channelIds)
{
    backend::TableQuery query = requireClient(m_client)->from(QStringLiteral("message_unread"));
    query.eq(QStringLiteral("user_id"), userId).in(QStringLiteral("channel_id"), channelIds).eq(QStringLiteral("team_id"), teamId);
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    QList<MessageUnreadEntity> read;
    for (const QJsonValue &row : rows)
        read.append(messageUnreadEntityFromJson(row.toObject()));
    co_return read;
}

QCoro::Task<QList<MessageChannelLastEntity>> BackendReadStateSource::lastMessageRows(QString teamId,
                                                                                   QStringList channelIds)
{
    backend::TableQuery query = requireClient(m_client)->from(QStringLiteral("message_channel_last"));
    query.in(QStringLiteral("channel_id"), channelIds).eq(QStringLiteral("team_id"), teamId);
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    QList<MessageChannelLastEntity> read;
    for (const QJsonValue &row : rows)
        read.append(messageChannelLastEntityFromJson(row.toObject()));
    co_return read;
}

namespace {

const state::Provider<QPointer<backend::BackendClient>> chatBackendClientProvider{
    QStringLiteral("chatBackendClientProvider"), [](state::Ref &ref) -> QPointer<backend::BackendClient> {
        if (!ref.container().exists(backend::initSupabase))
            return nullptr;
        const auto started = ref.watch(backend::initSupabase);
        if (const QPointer<backend::BackendClient> *client = started.valueOrNull())
            return *client;
        return nullptr;
    }};

} // namespace

const state::Provider<std::shared_ptr<SlackWorkspaceLoader>> slackWorkspaceLoaderProvider{
    QStringLiteral("slackWorkspaceLoaderProvider"), [](state::Ref &ref) {
        auto frame = std::make_shared<SlackRequestFrame>(ref.watch(slackAccountAccessProvider), [](const QString &text) {
            qInfo().noquote() << "Slack:" << text;
        });
        return std::make_shared<SlackWorkspaceLoader>(
            std::move(frame), std::make_shared<BackendReadStateSource>(ref.watch(chatBackendClientProvider)));
    }};

} // namespace quorin
