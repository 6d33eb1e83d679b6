#pragma once

// This device's row of "notifications": what the backend pushes to it and how.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

struct NotificationEntity {
    // User id, "-", device id.
    QString id;
    QString deviceId;
    QString userId;
    std::optional<QString> platform;
    // This system writes the device id here.
    std::optional<QString> fcmToken;
    std::optional<QString> apnsToken;
    std::optional<bool> showTaskNotification;
    // Maps from text to a JSON value, kept as they come.
    std::optional<QJsonObject> showCalendarNotification;
    std::optional<QJsonObject> showGmailNotification;
    std::optional<QJsonObject> showSlackNotification;
    std::optional<QJsonObject> showOutlookMailNotification;
    std::optional<QStringList> linkedGmails;
    std::optional<QStringList> linkedGoogleCalendars;
    std::optional<QStringList> linkedSlackTeams;
    std::optional<QStringList> tokenSlackTeams;
    std::optional<QStringList> linkedOutlookMails;
    std::optional<QJsonObject> gmailServerCode;
    std::optional<QJsonObject> gcalServerCode;
    std::optional<QJsonObject> slackServerCode;
    std::optional<QJsonObject> gmailNotificationImage;
    std::optional<QJsonObject> gcalNotificationImage;
    std::optional<QJsonObject> slackNotificationImage;
    std::optional<QJsonObject> outlookMailServerCode;
    std::optional<QJsonObject> outlookMailNotificationImage;

    bool operator==(const NotificationEntity &) const = default;
    // "NotificationEntity(id: ..., deviceId: ..., ...)" in field order; unset fields print "null".
    // Server codes are masked.
    QString toString() const;
};

size_t qHash(const NotificationEntity &row, size_t seed = 0) noexcept;

// Requires "id", "device_id" and "user_id" as text; list elements must be text. Throws
// TypeError otherwise. Unknown keys are ignored.
NotificationEntity notificationEntityFromJson(const QJsonObject &json);
// Every set field under its key; unset fields left out.
QJsonObject notificationEntityToJson(const NotificationEntity &row);

QString notificationRowId(const QString &userId, const QString &deviceId);

} // namespace quorin
