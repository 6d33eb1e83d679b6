/*
 * Keeps a copy of one backend table up to date by reading it whole. The constructor listens for
 * changes, joins the channel and starts a first read; each change and each join then starts
 * another through readRows. Reads may run side by side, so they are numbered when they start, and
 * an answer is taken only if no later read has been applied.
 */
#include "app/shell/global_config_stream.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/realtime.h"
#include "app/core/start_task.h"

namespace quorin::shell {

namespace {

const QString kTable = QStringLiteral("global_config");

} // namespace

GlobalConfigStream::GlobalConfigStream(QPointer<backend::BackendClient> client, QObject *parent)
    : QObject(parent), m_client(std::move(client))
{
    if (!m_client)
        return;
    using backend::PostgresChangeEvent;
    backend::RealtimeClient &realtime = m_client->realtime();
    m_channel = realtime.channel(QStringLiteral("public:") + kTable);
    m_channel->onPostgresChanges(PostgresChangeEvent::all, QStringLiteral("public"), kTable, {}, this,
                                 [this](const backend::PostgresChangePayload &) { readRows(); });
    // A rejoin may have missed changes: read again whenever the channel is joined.
    m_channel->subscribe(this, [this](backend::ChannelStatus status, const QString &) {
        if (status == backend::ChannelStatus::subscribed)
            readRows();
    });
    readRows();
}

GlobalConfigStream::~GlobalConfigStream()
{
    // The client may be gone before this object. The task is started without this object as its
    // owner, since it has to go on after the destructor.
    if (m_client && m_channel)
        startTask(m_client->realtime().removeChannel(m_channel), "leaving the global configuration channel");
}

void GlobalConfigStream::readRows()
{
    if (!m_client)
        return;
    const quint64 serial = ++m_reads;
    // The client is passed as a parameter, not captured: the lambda object dies with this
    // statement, while parameters live on in the coroutine's frame.
    auto reading = [](QPointer<backend::BackendClient> client) -> QCoro::Task<QJsonArray> {
        auto select = client->from(kTable).select();
        const QJsonArray rows = co_await select;
        co_return rows;
    }(m_client);
    const QPointer<GlobalConfigStream> self(this);
    const std::function<void(QJsonArray)> apply = [self, serial](QJsonArray rows) {
        // Answers may overtake each other; an older read never replaces a newer one.
        if (!self || serial < self->m_applied)
            return;
        // Set even when the rows are the same, so older answers stay shut out: if read 3 answers
        // before read 2, m_applied is 3 and read 2 is dropped. Equal rows send no signal, so an
        // empty table at the first read stays silent.
        self->m_applied = serial;
        if (rows == self->m_rows)
            return;
        self->m_rows = rows;
        Q_EMIT self->rowsChanged(self->m_rows);
    };
    startTask(this, std::move(reading), "reading the global configuration", apply);
}

} // namespace quorin::shell
