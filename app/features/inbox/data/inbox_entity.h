#pragma once

// The inbox's records: one item (a mail or a chat message with the user's state of it and
// its AI suggestion), the item's state row of the backend table "inbox_config", the
// suggestion, and the list of one day or search as it is published and cached.

#include "app/features/inbox/data/inbox_enums.h"
// The linked mail and linked message records are the task's own.
#include "app/features/task/application/task_actions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorin::inbox {

// Stands for "as soon as possible" in a suggestion's target date: 1 January 1000, 00:00 local.
QDateTime asapTargetDate();
bool isAsapTargetDate(const QDateTime &date);

// The AI suggestion of one item, matched to the item by `id` alone. Shared, never
// compared by value: two suggestions are the same only when they are one object.
struct InboxSuggestionEntity {
    QString id;
    std::optional<QString> summary;
    InboxSuggestionReason reason = InboxSuggestionReason::none;
    std::optional<InboxSuggestionDateType> dateType;
    std::optional<QString> reasonedBody;
    std::optional<QDateTime> targetDate; // local time
    std::optional<qint64> duration;      // minutes
    std::optional<bool> isAsap;
    std::optional<bool> isDateOnly;

    InboxSuggestionEntity copyWithTargetDate(std::optional<QDateTime> date) const;
    QJsonObject toJson() const;
    // Throws TypeError on a missing "id", an unknown "reason" or "date_type"; a date that
    // does not read is left out.
    static InboxSuggestionEntity fromJson(const QJsonObject &json);
    QString toString() const;
};
using SharedSuggestion = std::shared_ptr<const InboxSuggestionEntity>;
// A suggestion's "target_date" text: "ASAP" is asapTargetDate(); a day alone (with
// "is_date_only") is its local midnight; other ISO 8601 texts in local time; none for a
// text that is no date.
std::optional<QDateTime> suggestionTargetDate(const QString &text, bool isDateOnly);

// The user's state of one item: one row of "inbox_config".
struct InboxConfigEntity {
    QString id;
    QString userId;
    QDateTime dateTime;
    std::optional<QDateTime> updatedAt;
    std::optional<bool> isRead;
    std::optional<bool> isDeleted;
    std::optional<bool> isTask;
    // The item this row was changed for on this device; never stored.
    std::optional<QString> inboxId;

    bool operator==(const InboxConfigEntity &other) const;
    QJsonObject toJson() const;
    // Throws TypeError on a missing or malformed "id", "user_id" or "date_time".
    static InboxConfigEntity fromJson(const QJsonObject &json);
    QString toString() const;
};

struct InboxEntity {
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<LinkedMailEntity> linkedMail;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<InboxConfigEntity> config;
    SharedSuggestion suggestion;
    std::optional<bool> isPinned;
    std::optional<bool> isSuggestion;

    // Title and description are not compared; the suggestion by identity.
    bool operator==(const InboxEntity &other) const;
    QJsonObject toJson(bool local = true) const;
    // Throws TypeError on a missing "id" or "title" or a member of the wrong type.
    static InboxEntity fromJson(const QJsonObject &json);
    QString toString() const;
};
size_t qHash(const InboxEntity &item, size_t seed = 0);

struct InboxListEntity {
    QList<InboxEntity> inboxes;
    QList<QDateTime> separator;

    bool operator==(const InboxListEntity &) const = default;
    QJsonObject toJson() const;
    // The compact JSON text of toJson, written directly (as the local cache keeps it).
    QByteArray toJsonText() const;
    // Throws without "inboxes" or "separator"; items and dates that do not read are dropped.
    static InboxListEntity fromJson(const QJsonObject &json);
    // The list of a cached text: what fromJson makes of Qt's document of it, read without
    // the document where the text is plain. Throws FormatError for a text that is not a JSON
    // object, and as fromJson does.
    static InboxListEntity fromJsonText(QByteArrayView text);
    QString toString() const;
};

// The same instant and wall time with its offset fixed: read as an instant at once,
// where a local time is converted through the zone database at every comparison.
QDateTime withFixedOffset(const QDateTime &date);
// withFixedOffset of the local date-time at the instant, without making the local time.
QDateTime fixedOffsetDateAt(qint64 msecsSinceEpoch);

// ISO 8601 in UTC with milliseconds (microseconds when there are any) and "Z".
QString utcIsoText(const QDateTime &date);
// ISO 8601 of the local wall time, without a zone designator.
QString localIsoText(const QDateTime &date);

} // namespace quorin::inbox
