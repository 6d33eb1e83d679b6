/*
 * Converts a device's notification row to and from the JSON the backend stores, and gives it a
 * printable form and a hash. Reading and writing name the same keys, so a new column has to be
 * added to both, and to the text form if it should show in logs. A field that is none is left out
 * when writing and comes back as none when reading, which keeps "not set" apart from an empty list
 * or object. The hash is built on the written JSON, so it follows the writer by itself.
 */
#include "app/features/auth/notifications/notification_entity.h"

#include "app/core/errors.h"
#include "app/core/record/json_fields.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorin {

namespace {

// Absent and null both give none, while an empty array gives an empty list. One item that is not
// text rejects the whole list with a TypeError naming the key, rather than being skipped, so a
// caller never gets a shortened list.
std::optional<QStringList> optionalTextList(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw TypeError(key + QStringLiteral(" is not a list"));
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            throw TypeError(key + QStringLiteral(" holds a value that is not text"));
        list << item.toString();
    }
    return list;
}

// Checks only that the value is an object. What its keys hold is left as it came, since the
// columns differ: label lists or null for mail, flags for calendars, texts for codes and pictures.
std::optional<QJsonObject> optionalMap(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw TypeError(key + QStringLiteral(" is not an object"));
    return value.toObject();
}

// Leaves the key out when there is no list, but writes an empty list as []. Without this
// difference a row with no linked accounts would read back as one whose accounts were never set.
void put(QJsonObject &json, const QString &key, const std::optional<QStringList> &list)
{
    if (list)
        json.insert(key, QJsonArray::fromStringList(*list));
}

// The same rule for objects: none writes no key, an empty object writes {}.
void put(QJsonObject &json, const QString &key, const std::optional<QJsonObject> &map)
{
    if (map)
        json.insert(key, *map);
}

// Shows none as null and an empty list as [], so the two can be told apart in a log. The items are
// not quoted: "a" and "b" give [a, b].
QString printable(const std::optional<QStringList> &list)
{
    return list ? QString(u'[' + list->join(QStringLiteral(", ")) + u']') : QStringLiteral("null");
}

QString printable(const std::optional<QJsonObject> &map)
{
    return map ? QString::fromUtf8(QJsonDocument(*map).toJson(QJsonDocument::Compact)) : QStringLiteral("null");
}

// For the server codes, which must not appear in logs. The keys stay readable, so one can see
// which accounts have a code: {"acc":"xyz"} prints as {"acc":"***"}.
QString masked(const std::optional<QJsonObject> &map)
{
    if (!map)
        return QStringLiteral("null");
    QJsonObject copy;
    for (auto it = map->begin(); it != map->end(); ++it)
        copy.insert(it.key(), QStringLiteral("***"));
    return printable(copy);
}

} // namespace

// User "u1" and device "d1" give "u1-d1". The controller builds both its bare row and the
// registered row with this, so the two name the same stored row; changing the form would detach
// devices from the rows they already have.
QString notificationRowId(const QString &userId, const QString &deviceId)
{
    return userId + u'-' + deviceId;
}

// Only the three identifying fields are required. The others may be absent or null, and a list or
// object column of the wrong type throws a TypeError, so the caller gets either a complete row or
// none at all.
NotificationEntity notificationEntityFromJson(const QJsonObject &json)
{
    NotificationEntity row;
    row.id = json::requireString(json, QStringLiteral("id"));
    row.deviceId = json::requireString(json, QStringLiteral("device_id"));
    row.userId = json::requireString(json, QStringLiteral("user_id"));
    row.platform = json::optionalString(json, QStringLiteral("platform"));
    row.fcmToken = json::optionalString(json, QStringLiteral("fcm_token"));
    row.apnsToken = json::optionalString(json, QStringLiteral("apns_token"));
    row.showTaskNotification = json::optionalBool(json, QStringLiteral("show_task_notification"));
    row.showCalendarNotification = optionalMap(json, QStringLiteral("show_calendar_notification"));
    row.showGmailNotification = optionalMap(json, QStringLiteral("show_gmail_notification"));
    row.showSlackNotification = optionalMap(json, QStringLiteral("show_slack_notification"));
    row.showOutlookMailNotification = optionalMap(json, QStringLiteral("show_outlook_mail_notification"));
    row.linkedGmails = optionalTextList(json, QStringLiteral("linked_gmails"));
    row.linkedGoogleCalendars = optionalTextList(json, QStringLiteral("linked_google_calendars"));
    row.linkedSlackTeams = optionalTextList(json, QStringLiteral("linked_slack_teams"));
    row.tokenSlackTeams = optionalTextList(json, QStringLiteral("token_slack_teams"));
    row.linkedOutlookMails = optionalTextList(json, QStringLiteral("linked_outlook_mails"));
    row.gmailServerCode = optionalMap(json, QStringLiteral("gmail_server_code"));
    row.gcalServerCode = optionalMap(json, QStringLiteral("gcal_server_code"));
    row.slackServerCode = optionalMap(json, QStringLiteral("slack_server_code"));
    row.gmailNotificationImage = optionalMap(json, QStringLiteral("gmail_notification_image"));
    row.gcalNotificationImage = optionalMap(json, QStringLiteral("gcal_notification_image"));
    row.slackNotificationImage = optionalMap(json, QStringLiteral("slack_notification_image"));
    row.outlookMailServerCode = optionalMap(json, QStringLiteral("outlook_mail_server_code"));
    row.outlookMailNotificationImage = optionalMap(json, QStringLiteral("outlook_mail_notification_image"));
    return row;
}

// The identifying fields are written even when empty; the rest go through the helpers that leave
// out what is none. The keys must match those of the reader above letter for letter, because a
// misspelt optional key would simply read back as none.
QJsonObject notificationEntityToJson(const NotificationEntity &row)
{
    QJsonObject json{{QStringLiteral("id"), row.id}, {QStringLiteral("device_id"), row.deviceId}, {QStringLiteral("user_id"), row.userId}};
    json::putOptional(json, QStringLiteral("platform"), row.platform);
    json::putOptional(json, QStringLiteral("fcm_token"), row.fcmToken);
    json::putOptional(json, QStringLiteral("apns_token"), row.apnsToken);
    json::putOptional(json, QStringLiteral("show_task_notification"), row.showTaskNotification);
    put(json, QStringLiteral("show_calendar_notification"), row.showCalendarNotification);
    put(json, QStringLiteral("show_gmail_notification"), row.showGmailNotification);
    put(json, QStringLiteral("show_slack_notification"), row.showSlackNotification);
    put(json, QStringLiteral("show_outlook_mail_notification"), row.showOutlookMailNotification);
    put(json, QStringLiteral("linked_gmails"), row.linkedGmails);
    put(json, QStringLiteral("linked_google_calendars"), row.linkedGoogleCalendars);
    put(json, QStringLiteral("linked_slack_teams"), row.linkedSlackTeams);
    put(json, QStringLiteral("token_slack_teams"), row.tokenSlackTeams);
    put(json, QStringLiteral("linked_outlook_mails"), row.linkedOutlookMails);
    put(json, QStringLiteral("gmail_server_code"), row.gmailServerCode);
    put(json, QStringLiteral("gcal_server_code"), row.gcalServerCode);
    put(json, QStringLiteral("slack_server_code"), row.slackServerCode);
    put(json, QStringLiteral("gmail_notification_image"), row.gmailNotificationImage);
    put(json, QStringLiteral("gcal_notification_image"), row.gcalNotificationImage);
    put(json, QStringLiteral("slack_notification_image"), row.slackNotificationImage);
    put(json, QStringLiteral("outlook_mail_server_code"), row.outlookMailServerCode);
    put(json, QStringLiteral("outlook_mail_notification_image"), row.outlookMailNotificationImage);
    return json;
}

// Meant for logs and debugging, not for parsing. Push tokens and server codes are masked, yet a
// missing one still prints as null, so it stays visible whether a value was there. A new field
// that holds a credential needs the same masking.
QString NotificationEntity::toString() const
{
    QStringList parts;
    parts << QString(QStringLiteral("id: ") + id) << QString(QStringLiteral("deviceId: ") + deviceId)
          << QString(QStringLiteral("userId: ") + userId) << QString(QStringLiteral("platform: ") + json::printable(platform))
          << QString(QStringLiteral("fcmToken: ") + (fcmToken ? QStringLiteral("***") : QStringLiteral("null")))
          << QString(QStringLiteral("apnsToken: ") + (apnsToken ? QStringLiteral("***") : QStringLiteral("null")))
          << QString(QStringLiteral("showTaskNotification: ") + json::printable(showTaskNotification))
          << QString(QStringLiteral("showCalendarNotification: ") + printable(showCalendarNotification))
          << QString(QStringLiteral("showGmailNotification: ") + printable(showGmailNotification))
          << QString(QStringLiteral("showSlackNotification: ") + printable(showSlackNotification))
          << QString(QStringLiteral("showOutlookMailNotification: ") + printable(showOutlookMailNotification))
          << QString(QStringLiteral("linkedGmails: ") + printable(linkedGmails))
          << QString(QStringLiteral("linkedGoogleCalendars: ") + printable(linkedGoogleCalendars))
          << QString(QStringLiteral("linkedSlackTeams: ") + printable(linkedSlackTeams))
          << QString(QStringLiteral("tokenSlackTeams: ") + printable(tokenSlackTeams))
          << QString(QStringLiteral("linkedOutlookMails: ") + printable(linkedOutlookMails))
          << QString(QStringLiteral("gmailServerCode: ") + masked(gmailServerCode))
          << QString(QStringLiteral("gcalServerCode: ") + masked(gcalServerCode))
          << QString(QStringLiteral("slackServerCode: ") + masked(slackServerCode))
          << QString(QStringLiteral("gmailNotificationImage: ") + printable(gmailNotificationImage))
          << QString(QStringLiteral("gcalNotificationImage: ") + printable(gcalNotificationImage))
          << QString(QStringLiteral("slackNotificationImage: ") + printable(slackNotificationImage))
          << QString(QStringLiteral("outlookMailServerCode: ") + masked(outlookMailServerCode))
          << QString(QStringLiteral("outlookMailNotificationImage: ") + printable(outlookMailNotificationImage));
    return QStringLiteral("NotificationEntity(") + parts.join(QStringLiteral(", ")) + u')';
}

// Rows with the same content hash alike because a QJsonObject keeps its keys sorted, whatever
// order they were inserted in. The order inside a list does count: ["a","b"] and ["b","a"] give
// different texts. The leading type name goes into the hash as a fixed part.
size_t qHash(const NotificationEntity &row, size_t seed) noexcept
{
    return qHashMulti(seed, QStringLiteral("NotificationEntity"),
                      QJsonDocument(notificationEntityToJson(row)).toJson(QJsonDocument::Compact));
}

} // namespace quorin
