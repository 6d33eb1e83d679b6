#include "app/features/auth/notifications/notification_row_store.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"
#include "app/core/failure.h"
#include "app/core/left_from_error.h"
#include "app/core/named_timers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <utility>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcNotificationRow, "quorin.auth.notifications")

const QString kColumns = QStringLiteral(
    "id, device_id, user_id, platform, fcm_token, apns_token, show_task_notification, show_calendar_notification, "
    "show_gmail_notification, show_outlook_mail_notification, linked_gmails, linked_google_calendars, linked_slack_teams, "
    "linked_outlook_mails, gmail_server_code, gcal_server_code, slack_server_code, gmail_notification_image, "
    "gcal_notification_image, slack_notification_image, outlook_mail_server_code, outlook_mail_notification_image");

struct Write {
    QPointer<backend::BackendClient> client;
    NotificationEntity row;
};

// The throttle's state, process-wide like its tag.
struct SaveQueue {
    std::optional<Write> latest; // saved, not yet written
    int writing = 0; // writes under way (one, but a cancel lets a new one start beside it)
};

SaveQueue &saveQueue()
{
    static SaveQueue queue;
    return queue;
}

QCoro::Task<> writeRow(Write write)
{
    QPointer<backend::BackendClient> client = write.client;
    if (!client)
        co_return;
    const NotificationEntity &row = write.row;
    if (row.fcmToken) {
        // One row per push token, among this user's rows only.
        auto stale = client->from(QString::fromLatin1(NotificationRowStore::kTable))
                         .eq(QStringLiteral("fcm_token"), *row.fcmToken)
                         .eq(QStringLiteral("user_id"), row.userId)
                         .neq(QStringLiteral("id"), row.id)
                         .remove();
        co_await stale;
    }
    if (!client)
        co_return;
    auto upsert = client->from(QString::fromLatin1(NotificationRowStore::kTable)).upsert(QJsonArray{notificationEntityToJson(row)});
    co_await upsert;
}

// The throttle's job: writes the latest row saved, if it was not written yet.
QCoro::Task<> writeLatest()
{
    SaveQueue &queue = saveQueue();
    if (!queue.latest)
        co_return;
    const Write next = *std::exchange(queue.latest, std::nullopt);
    ++queue.writing;
    try {
        auto write = writeRow(next);
        co_await write;
    } catch (...) {
        qCWarning(lcNotificationRow).noquote() << "writing the device's notification row failed:"
                                               << describeException(std::current_exception());
    }
    --queue.writing;
}

} // namespace

NotificationRowStore::NotificationRowStore(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<NotificationEntity>> NotificationRowStore::fetchNotificationRow(QString deviceId, QString userId) const
{
    QPointer<backend::BackendClient> client = m_client;
    try {
        if (!client)
            throw StateError(QStringLiteral("no backend client"));
        auto select = client->from(QString::fromLatin1(kTable)).eq(QStringLiteral("id"), notificationRowId(userId, deviceId)).limit(1).select(kColumns);
        const QJsonArray rows = co_await select;
        if (rows.isEmpty())
            co_return Result<NotificationEntity>(Failure::empty(QStringLiteral("Notification not found")));
        co_return Result<NotificationEntity>(notificationEntityFromJson(rows.first().toObject()));
    } catch (...) {
        co_return leftFromError<NotificationEntity>();
    }
}

Result<NotificationEntity> NotificationRowStore::saveNotificationRow(const NotificationEntity &row) const
{
    // Without a client there is nobody to write to (the write would do nothing).
    if (!m_client)
        return Result<NotificationEntity>(row);
    saveQueue().latest = Write{m_client, row};
    // The write dies with the client that would carry it.
    named::throttleLatest(QString::fromLatin1(kSaveThrottleTag), kSaveWindow, m_client.data(), writeLatest);
    return Result<NotificationEntity>(row);
}

QCoro::Task<Result<bool>> NotificationRowStore::updateColumns(QString rowId, QJsonObject columns) const
{
    QPointer<backend::BackendClient> client = m_client;
    try {
        if (!client)
            throw StateError(QStringLiteral("no backend client"));
        // A whole row saved and not yet written (the first registration of this device)
        // goes first: an update that came before it would find no row to land on. A
        // write that hangs is not waited on for longer than the request bound.
        QElapsedTimer waited;
        waited.start();
        while ((saveQueue().latest || saveQueue().writing > 0) && waited.elapsed() < 10'000) {
            auto pausing = QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await pausing;
        }
        if (!client)
            throw StateError(QStringLiteral("no backend client"));
        columns.insert(QStringLiteral("id"), rowId);
        // An update of one row by its key: an upsert that names only these columns.
        auto update = client->from(QString::fromLatin1(kTable)).upsert(QJsonArray{columns});
        co_await update;
        co_return Result<bool>(true);
    } catch (...) {
        co_return leftFromError<bool>();
    }
}

QCoro::Task<Result<bool>> NotificationRowStore::updateSlackNotificationColumns(QStringList linkedSlackTeams, QStringList tokenSlackTeams,
                                                                               QString rowId, QJsonObject levels, QJsonObject images) const
{
    auto update = updateColumns(rowId, {{QStringLiteral("linked_slack_teams"), QJsonArray::fromStringList(linkedSlackTeams)},
                                        {QStringLiteral("slack_notification_image"), images},
                                        {QStringLiteral("show_slack_notification"), levels},
                                        {QStringLiteral("token_slack_teams"), QJsonArray::fromStringList(tokenSlackTeams)}});
    co_return co_await update;
}

QCoro::Task<Result<bool>> NotificationRowStore::updateOutlookMailNotificationColumns(QStringList linkedEmails, QString rowId,
                                                                                     QJsonObject images, QJsonObject serverCodes) const
{
    auto update = updateColumns(rowId, {{QStringLiteral("linked_outlook_mails"), QJsonArray::fromStringList(linkedEmails)},
                                        {QStringLiteral("outlook_mail_server_code"), serverCodes},
                                        {QStringLiteral("outlook_mail_notification_image"), images}});
    co_return co_await update;
}

QCoro::Task<Result<bool>> NotificationRowStore::updateGmailNotificationColumns(QJsonObject images, QJsonObject serverCodes,
                                                                               QStringList linkedEmails, QString rowId) const
{
    auto update = updateColumns(rowId, {{QStringLiteral("linked_gmails"), QJsonArray::fromStringList(linkedEmails)},
                                        {QStringLiteral("gmail_server_code"), serverCodes},
                                        {QStringLiteral("gmail_notification_image"), images}});
    co_return co_await update;
}

QCoro::Task<Result<bool>> NotificationRowStore::updateGoogleCalendarNotificationColumns(QJsonObject images, QJsonObject serverCodes,
                                                                                        QStringList linkedCalendarIds,
                                                                                        QString rowId) const
{
    auto update = updateColumns(rowId, {{QStringLiteral("linked_google_calendars"), QJsonArray::fromStringList(linkedCalendarIds)},
                                        {QStringLiteral("gcal_server_code"), serverCodes},
                                        {QStringLiteral("gcal_notification_image"), images}});
    co_return co_await update;
}

QCoro::Task<Result<bool>> NotificationRowStore::updateTaskNotificationColumn(QString rowId, bool show) const
{
    auto update = updateColumns(rowId, {{QStringLiteral("show_task_notification"), show}});
    co_return co_await update;
}

QCoro::Task<Result<bool>> NotificationRowStore::deleteDeviceRow(QString userId, QString deviceId) const
{
    // A write still waiting would bring the row back after the delete.
    named::cancel(QString::fromLatin1(kSaveThrottleTag));
    saveQueue().latest.reset();
    QPointer<backend::BackendClient> client = m_client;
    // A write already under way ends first, or it could land after the delete.
    const int bound = (client ? client->options().requestTimeoutMs : 30'000) * 2;
    for (int waited = 0; saveQueue().writing > 0 && waited < bound; waited += 20) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await pause;
    }
    try {
        if (!client)
            throw StateError(QStringLiteral("no backend client"));
        auto remove = client->from(QString::fromLatin1(kTable))
                          .eq(QStringLiteral("id"), notificationRowId(userId, deviceId))
                          .eq(QStringLiteral("user_id"), userId)
                          .remove();
        co_await remove;
        co_return Result<bool>(true);
    } catch (...) {
        co_return leftFromError<bool>();
    }
}

} // namespace quorin
