#pragma once

// Reads and writes this device's row of "notifications".

#include "app/core/result.h"
#include "app/features/auth/notifications/notification_entity.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace quorin::backend {
class BackendClient;
}

namespace quorin {

class NotificationRowStore {
public:
    static constexpr char kSaveThrottleTag[] = "save_notification";
    static constexpr std::chrono::milliseconds kSaveWindow{1000};
    static constexpr char kTable[] = "notifications";

    explicit NotificationRowStore(QPointer<backend::BackendClient> client);

    // The row "<user id>-<device id>"; Failure::empty("Notification not found") when absent.
    QCoro::Task<Result<NotificationEntity>> fetchNotificationRow(QString deviceId, QString userId) const;

    // Holds `row` at once; the write runs behind a process-wide one-second throttle: the
    // first save of a quiet second is written at once, and the latest row saved within
    // the second is written when it ends. Writes run one after another. Each write first
    // removes this user's other rows of the same push token.
    Result<NotificationEntity> saveNotificationRow(const NotificationEntity &row) const;

    QCoro::Task<Result<bool>> updateSlackNotificationColumns(QStringList linkedSlackTeams, QStringList tokenSlackTeams, QString rowId,
                                                             QJsonObject levels, QJsonObject images) const;
    QCoro::Task<Result<bool>> updateOutlookMailNotificationColumns(QStringList linkedEmails, QString rowId, QJsonObject images,
                                                                   QJsonObject serverCodes) const;
    QCoro::Task<Result<bool>> updateGmailNotificationColumns(QJsonObject images, QJsonObject serverCodes, QStringList linkedEmails,
                                                             QString rowId) const;
    QCoro::Task<Result<bool>> updateGoogleCalendarNotificationColumns(QJsonObject images, QJsonObject serverCodes,
                                                                      QStringList linkedCalendarIds, QString rowId) const;
    QCoro::Task<Result<bool>> updateTaskNotificationColumn(QString rowId, bool show) const;

    // At sign-out: drops a save still waiting in the throttle, then deletes this
    // device's row of this user, so nothing is pushed to a signed-out device.
    QCoro::Task<Result<bool>> deleteDeviceRow(QString userId, QString deviceId) const;

private:
    QCoro::Task<Result<bool>> updateColumns(QString rowId, QJsonObject columns) const;

    QPointer<backend::BackendClient> m_client;
};

} // namespace quorin
