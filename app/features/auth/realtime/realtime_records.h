#pragma once

// The records that the user's realtime channel hands to the shell. The tasks, inbox and
// chat subsystems own the full records; these carry the row as it came, plus the fields
// every receiver needs.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace quorin::realtime {

// A "tasks" row.
struct TaskEntity {
    QString id;
    QString ownerId;
    QJsonObject row;
    bool operator==(const TaskEntity &) const = default;
};

// An "inbox_config" row.
struct InboxConfigEntity {
    QString id;
    QString userId;
    QJsonObject row;
    bool operator==(const InboxConfigEntity &) const = default;
};

// A "message_unread" row.
struct MessageUnreadEntity {
    QString id;
    QString channelId;
    QString teamId;
    QString userId;
    QDateTime lastMessageUserReadAt;
    bool operator==(const MessageUnreadEntity &) const = default;
};

// A chat event; only the Slack case exists. `event` has "team" set to the team id.
struct MessageEventEntity {
    QString messageEventType;
    QJsonObject event;
    bool operator==(const MessageEventEntity &) const = default;
};

// Each reader throws TypeError or FormatError for a row it cannot read.
TaskEntity taskEntityFromBackendJson(const QJsonObject &row);
InboxConfigEntity inboxConfigEntityFromJson(const QJsonObject &row);
MessageUnreadEntity messageUnreadEntityFromJson(const QJsonObject &row);
// From {"messageEventType": "slack", "_messageEvent": {...}}.
MessageEventEntity messageEventEntityFromJson(const QJsonObject &json);

} // namespace quorin::realtime
