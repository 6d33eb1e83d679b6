#include "app/features/auth/realtime/realtime_records.h"

#include "app/core/errors.h"
#include "app/core/record/json_fields.h"

namespace quorin::realtime {

TaskEntity taskEntityFromBackendJson(const QJsonObject &row)
{
    TaskEntity task;
    task.id = json::requireString(row, QStringLiteral("id"));
    task.ownerId = json::optionalString(row, QStringLiteral("owner_id")).value_or(QString());
    task.row = row;
    return task;
}

InboxConfigEntity inboxConfigEntityFromJson(const QJsonObject &row)
{
    InboxConfigEntity config;
    config.id = json::requireString(row, QStringLiteral("id"));
    config.userId = json::optionalString(row, QStringLiteral("user_id")).value_or(QString());
    config.row = row;
    return config;
}

MessageUnreadEntity messageUnreadEntityFromJson(const QJsonObject &row)
{
    MessageUnreadEntity unread;
    unread.id = json::requireString(row, QStringLiteral("id"));
    unread.channelId = json::requireString(row, QStringLiteral("channel_id"));
    unread.teamId = json::requireString(row, QStringLiteral("team_id"));
    unread.userId = json::requireString(row, QStringLiteral("user_id"));
    const QString readAt = json::requireString(row, QStringLiteral("last_message_user_read_at"));
    unread.lastMessageUserReadAt = QDateTime::fromString(readAt, Qt::ISODateWithMs);
    if (!unread.lastMessageUserReadAt.isValid())
        throw FormatError(QStringLiteral("last_message_user_read_at is not a date-time"));
    return unread;
}

MessageEventEntity messageEventEntityFromJson(const QJsonObject &json)
{
    const QString type = json::requireString(json, QStringLiteral("messageEventType"));
    if (type != u"slack")
        throw FormatError(QStringLiteral("unknown message event type"));
    const QJsonValue event = json.value(QStringLiteral("_messageEvent"));
    if (!event.isObject())
        throw TypeError(QStringLiteral("_messageEvent is not an object"));
    return MessageEventEntity{type, event.toObject()};
}

} // namespace quorin::realtime
