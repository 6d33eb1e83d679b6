#pragma once

// The task record, its linked mails and chat messages, their two JSON forms (the
// backend's, with free texts encrypted, and the local cache's, plain) and the values
// lists and calendars derive from a task.

#include "app/core/record/enum_names.h"
#include "app/core/record/mail_entity_type.h"
#include "app/core/record/message_entity_type.h"
#include "app/core/time/recurrence_rule.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace quorin {

enum class TaskStatus { none, done, cancelled };

template <>
struct EnumNames<TaskStatus> {
    static constexpr const char *typeName = "TaskStatus";
    static constexpr std::array names{"none", "done", "cancelled"};
};

template <typename T>
using Shared = std::shared_ptr<const T>;

struct LinkedMailEntity {
    QString hostMail;
    QString fromName;
    QString messageId;
    QString title;
    QString threadId;
    MailEntityType type = MailEntityType::google;
    QDateTime date;
    std::optional<QString> link;
    std::optional<QString> pageToken;
    std::optional<QStringList> labelIds;
    std::optional<bool> encrypted;
    std::optional<QString> timezone;

    // Every field but the title.
    bool operator==(const LinkedMailEntity &other) const;
    LinkedMailEntity copyWith(std::optional<QStringList> newLabelIds) const;
};

struct LinkedMessageEntity {
    QString teamId;
    QString channelId;
    QString userId;
    QString messageId;
    QString threadId;
    QString userName;
    QString channelName;
    MessageEntityType type = MessageEntityType::slack;
    QDateTime date;
    std::optional<QString> link;
    std::optional<QString> pageToken;
    std::optional<bool> isDm;
    std::optional<bool> isGroupDm;
    std::optional<bool> isChannel;
    std::optional<bool> isUserTagged;
    std::optional<bool> isMe;

    bool operator==(const LinkedMessageEntity &) const = default;
};

// A reminder of a task: the keys of a calendar reminder ("method", "minutes").
struct TaskReminder {
    std::optional<QString> method;
    std::optional<qint64> minutes;

    bool operator==(const TaskReminder &) const = default;
};

// The calendar event a task was made from, kept as the event record's JSON and written
// back unchanged; the task reads only the few values it derives from it.
struct LinkedEvent {
    QJsonObject json;
};

struct TaskEntity {
    Shared<LinkedEvent> linkedEvent;
    // Never null once read or built; a null list reads as empty.
    Shared<QList<LinkedMailEntity>> linkedMails;
    Shared<QList<LinkedMessageEntity>> linkedMessages;
    std::optional<QString> id;
    std::optional<QString> ownerId;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> startAt;
    std::optional<QDateTime> endAt;
    std::optional<bool> isAllDay;
    std::optional<RecurrenceRule> rrule;
    TaskStatus status = TaskStatus::none;
    std::optional<QDateTime> recurrenceEndAt;
    std::optional<QString> recurringTaskId;
    Shared<QList<QDateTime>> excludedRecurrenceDate;
    Shared<QStringList> editedRecurrenceTaskIds;
    Shared<QList<TaskReminder>> reminders;
    std::optional<QColor> backgroundColor;
    // In memory only.
    std::optional<QDateTime> occurrenceStart;
    std::optional<QDateTime> occurrenceEnd;
    bool locallyChanged = false;

    // Value fields compare by value; the linked event and the lists compare by identity
    // (a copy shares them with its original), and locallyChanged is not compared.
    bool operator==(const TaskEntity &other) const;
    QString toString() const;

    const QList<LinkedMailEntity> &mails() const;
    const QList<LinkedMessageEntity> &messages() const;
};

// The fields a copy may replace. Linked mails, linked messages and the recurrence end
// are always carried over.
struct TaskChanges {
    std::optional<Shared<LinkedEvent>> linkedEvent;
    std::optional<std::optional<QString>> id;
    std::optional<std::optional<QString>> ownerId;
    std::optional<std::optional<QString>> title;
    std::optional<std::optional<QString>> description;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> startAt;
    std::optional<QDateTime> endAt;
    std::optional<bool> isAllDay;
    std::optional<RecurrenceRule> rrule;
    std::optional<TaskStatus> status;
    std::optional<QString> recurringTaskId;
    std::optional<Shared<QList<QDateTime>>> excludedRecurrenceDate;
    std::optional<Shared<QStringList>> editedRecurrenceTaskIds;
    std::optional<Shared<QList<TaskReminder>>> reminders;
    std::optional<QColor> backgroundColor;
    std::optional<std::optional<QDateTime>> occurrenceStart;
    std::optional<std::optional<QDateTime>> occurrenceEnd;
    bool clearRrule = false;
    bool clearRecurringTaskId = false;
};

// Every copy is marked locally changed.
TaskEntity copyTask(const TaskEntity &task, const TaskChanges &changes);

// `local` false: the backend form, free texts encrypted under the process passphrase.
QJsonObject taskToJson(const TaskEntity &task, bool local);
// Throws FormatError, TypeError, CipherError or RecurrenceError for malformed input.
TaskEntity taskFromJson(const QJsonObject &json, bool local);
QJsonObject linkedMailToJson(const LinkedMailEntity &mail, bool local);
LinkedMailEntity linkedMailFromJson(const QJsonObject &json, bool local);
QJsonObject linkedMessageToJson(const LinkedMessageEntity &message, bool local);
LinkedMessageEntity linkedMessageFromJson(const QJsonObject &json, bool local);

// A date-time as the task's JSON holds it: UTC, milliseconds, "Z".
QString taskTimeText(const QDateTime &time);

// Local midnight of 1 January 1000: the date of an undated task and the overdue section.
QDateTime overdueSectionDate();

// Derived values (shown dates follow the signed-in flag and the sample-date offset).
std::optional<QDateTime> taskStartAt(const TaskEntity &task);
std::optional<QDateTime> taskEndAt(const TaskEntity &task);
QDateTime taskDisplayStart(const TaskEntity &task);
QDateTime taskDisplayEnd(const TaskEntity &task);
bool taskIsAllDay(const TaskEntity &task);
std::optional<QString> taskDisplayTitle(const TaskEntity &task);
QString taskCalendarId(const TaskEntity &task);
QString taskItemId(const TaskEntity &task);
QString taskKey(const TaskEntity &task);
QDateTime taskDay(const TaskEntity &task);
QDateTime taskEndDay(const TaskEntity &task);
bool isTaskOverdue(const TaskEntity &task);

} // namespace quorin
