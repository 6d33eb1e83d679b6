/*
 * Connects the chat data layer to the backend tables, to Slack and to the local database. The
 * first part reads and writes read-state and member rows through a backend client that is checked
 * on each call. The second part is a chain of providers: request frames and the backend client
 * feed the Slack loader, page reader and writer, these feed the Slack datasource, and the message
 * repository picks its sources by whether the user is signed in.
 */
#include "app/features/chat/data/chat_providers.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/db/app_database.h"

#include <QDebug>
#include <QJsonArray>

namespace quorin {

namespace {

// The client is held by a QPointer, which turns null when the client is destroyed, and the
// provider below may hand out null from the start. The check therefore belongs at each use, not at
// construction. Its callers are coroutines, so the StateError reaches whoever awaits the task.
QPointer<backend::BackendClient> requireClient(const QPointer<backend::BackendClient> &client)
{
    if (!client)
        throw StateError(QStringLiteral("the backend client is not running"));
    return client;
}

} // namespace

// Narrows by user, channel list and team together, then converts each JSON row, keeping the order
// in which the rows arrived. No matching rows gives an empty list.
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

// Unlike unreadRows, this has no user filter: rows are chosen by team and channel alone.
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

// The table call takes an array, so the single row is wrapped in one.
QCoro::Task<> BackendReadStateSource::upsertUnread(MessageUnreadEntity row)
{
    const backend::TableQuery query = requireClient(m_client)->from(QStringLiteral("message_unread"));
    auto writing = query.upsert(QJsonArray{messageUnreadEntityToJson(row)});
    co_await writing;
}

// The rows arrive already encoded as bytes and are moved on without being parsed or checked here,
// so the caller is responsible for their form.
QCoro::Task<> BackendMemberInfoTable::upsertMemberInfo(QByteArray encodedRows)
{
    const backend::TableQuery query = requireClient(m_client)->from(QStringLiteral("message_member_info"));
    auto writing = query.upsertEncoded(std::move(encodedRows));
    co_await writing;
}

namespace {

// Builds a new frame on each call, so the loader, page reader, writer and datasource each hold
// their own. The account access is watched through the caller's ref, which ties it to the provider
// being built.
std::shared_ptr<SlackRequestFrame> slackFrame(state::Ref &ref)
{
    // Notices go to the log until the chat screens show them.
    return std::make_shared<SlackRequestFrame>(ref.watch(slackAccountAccessProvider), [](const QString &text) {
        qInfo().noquote() << "Slack:" << text;
    });
}

const state::Provider<QPointer<backend::BackendClient>> chatBackendClientProvider{
    QStringLiteral("chatBackendClientProvider"), [](state::Ref &ref) -> QPointer<backend::BackendClient> {
        // Tested before the watch, so a container without the backend start yields null and asking
        // for the chat client does not bring that start into being.
        if (!ref.container().exists(backend::initSupabase))
            return nullptr;
        const auto started = ref.watch(backend::initSupabase);
        // A start that has no value gives null as well, so users of this provider must accept a
        // null client.
        if (const QPointer<backend::BackendClient> *client = started.valueOrNull())
            return *client;
        return nullptr;
    }};

} // namespace

// The table object is made even when the client is null; the error then appears at the first
// upsert, not while the provider is built.
const state::Provider<std::shared_ptr<ChatMemberInfoWriter>> chatMemberInfoWriterProvider{
    QStringLiteral("chatMemberInfoWriterProvider"), [](state::Ref &ref) -> std::shared_ptr<ChatMemberInfoWriter> {
        return std::make_shared<BackendMemberInfoTable>(ref.watch(chatBackendClientProvider));
    }};

// The loader and the message writer get separate BackendReadStateSource objects over the same
// client. With a null client, building still works and the read-state calls throw.
const state::Provider<std::shared_ptr<SlackWorkspaceLoader>> slackWorkspaceLoaderProvider{
    QStringLiteral("slackWorkspaceLoaderProvider"), [](state::Ref &ref) {
        return std::make_shared<SlackWorkspaceLoader>(
            slackFrame(ref), std::make_shared<BackendReadStateSource>(ref.watch(chatBackendClientProvider)));
    }};

const state::Provider<std::shared_ptr<SlackMessagePageReader>> slackMessagePageReaderProvider{
    QStringLiteral("slackMessagePageReaderProvider"),
    [](state::Ref &ref) { return std::make_shared<SlackMessagePageReader>(slackFrame(ref)); }};

const state::Provider<std::shared_ptr<SlackMessageWriter>> slackMessageWriterProvider{
    QStringLiteral("slackMessageWriterProvider"), [](state::Ref &ref) {
        return std::make_shared<SlackMessageWriter>(
            slackFrame(ref), std::make_shared<BackendReadStateSource>(ref.watch(chatBackendClientProvider)));
    }};

// Takes the loader, page reader and writer from their providers instead of making its own, so it
// works with the same instances as other users of those providers.
const state::Provider<std::shared_ptr<SlackMessageDatasource>> slackMessageDatasourceProvider{
    QStringLiteral("slackMessageDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<SlackMessageDatasource>(slackFrame(ref), ref.watch(slackWorkspaceLoaderProvider),
                                                        ref.watch(slackMessagePageReaderProvider),
                                                        ref.watch(slackMessageWriterProvider));
    }};

const state::Provider<std::shared_ptr<DriftMessageDatasource>> driftMessageDatasourceProvider{
    QStringLiteral("driftMessageDatasourceProvider"),
    [](state::Ref &) { return std::make_shared<DriftMessageDatasource>(db::appDatabase()); }};

// Built on top of the Slack datasource, so asking for the sample workspace also builds the whole
// Slack chain, even when signed out.
const state::Provider<std::shared_ptr<DemoMessageDatasource>> demoMessageDatasourceProvider{
    QStringLiteral("demoMessageDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<DemoMessageDatasource>(ref.watch(slackMessageDatasourceProvider));
    }};

// The signed-in flag is read once while building and is not watched through ref, so the choice of
// sources stays with the repository that was built.
const state::Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider{
    QStringLiteral("messageRepositoryProvider"), [](state::Ref &ref) {
        // Signed out, the sample workspace stands for Slack and the local store alike; the
        // container is the session, so what the user does there lasts as long as it.
        if (!signedInNotifier().value()) {
            // One object is registered under both source types, so a change made through one is
            // there when reading through the other.
            const std::shared_ptr<DemoMessageDatasource> demo = ref.watch(demoMessageDatasourceProvider);
            return std::make_shared<MessageRepository>(
                MessageRepository::Sources{{DatasourceType::slack, demo}, {DatasourceType::drift, demo}});
        }
        // Only the branch taken asks for its datasources: signed in, the demo datasource is not
        // requested here.
        return std::make_shared<MessageRepository>(
            MessageRepository::Sources{{DatasourceType::slack, ref.watch(slackMessageDatasourceProvider)},
                                       {DatasourceType::drift, ref.watch(driftMessageDatasourceProvider)}});
    }};

// Gives an empty string in three cases: signed out, no backend client, or a client without a
// current user. Callers must treat empty as "no user" and not use it as an id in a query.
QString chatSignedInUserId(state::ProviderContainer &container)
{
    if (!signedInNotifier().value())
        return {};
    // A one-time read, so the result is a snapshot and has to be asked for again after the session
    // changes.
    const QPointer<backend::BackendClient> client = container.read(chatBackendClientProvider);
    if (!client)
        return {};
    const std::optional<backend::AuthUser> user = client->auth().currentUser();
    return user ? user->id() : QString();
}

} // namespace quorin
