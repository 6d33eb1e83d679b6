/*
 * Converts tasks, with the mails, chat messages and calendar event attached to them, to and from
 * JSON, and works out the dates, titles and keys that views show for them. Reading turns the
 * task's own times into local time and writing turns them back into UTC text; the `local` flag
 * decides whether free texts pass through the cipher on the way. Linked lists and the event sit
 * behind shared pointers to const data, so copies are cheap and edits go through copyTask, which
 * also marks the copy as locally changed. That mark and the process-wide signed-in notifier
 * together decide whether a shown date is moved by the sample-date offset. The derived values put
 * a task's own times before its event's times, but for the title and the all-day state a linked
 * event wins.
 */
#include "app/features/task/data/task_entity.h"

#include "app/core/colors.h"
#include "app/core/encrypted_text.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/record/record_fields.h"
#include "app/core/time/sample_dates.h"

#include <QJsonArray>
#include <QSet>

namespace quorin {

using namespace record;

namespace {

// mails() returns a reference, so the stand-by empty list has to be static: a temporary would be
// gone before the caller could read it.
const QList<LinkedMailEntity> &noMails()
{
    static const QList<LinkedMailEntity> empty;
    return empty;
}

const QList<LinkedMessageEntity> &noMessages()
{
    static const QList<LinkedMessageEntity> empty;
    return empty;
}

// Only an unset optional becomes null here; a set but empty text stays an empty string. secretText
// differs, as it writes null for both.
QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Encrypted in the backend form; an empty text is written as null in both forms.
QJsonValue secretText(const QString &text, bool local)
{
    if (text.isEmpty())
        return QJsonValue::Null;
    return local ? text : encryptText(text, encryptionPassphrase());
}

// Decrypts only when the backend form is read and the caller says this value was encrypted. The
// cache form is returned as stored, whatever `decrypt` says. An absent value gives an empty text,
// which matches secretText writing empty texts as null.
QString readSecret(const QJsonObject &json, const QString &key, bool local, bool decrypt)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return {};
    const QString stored = stringFrom(value, key);
    return (!local && decrypt) ? decryptText(stored, encryptionPassphrase()) : stored;
}

// Keeps an absent value apart from a text, unlike readSecret. Since secretText writes an empty
// text as null, a task title of "" comes back from either form as unset, not as "".
std::optional<QString> readOptionalSecret(const QJsonObject &json, const QString &key, bool local)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const QString stored = stringFrom(value, key);
    return local ? stored : decryptText(stored, encryptionPassphrase());
}

// Makes no check for absence, unlike localTime: whatever the key holds goes straight to
// dateTimeFrom. The time keeps the spec it was parsed with, so callers that want local time
// convert it themselves.
QDateTime requiredTime(const QJsonObject &json, const QString &key)
{
    return dateTimeFrom(json.value(key), key);
}

std::optional<QDateTime> localTime(const QJsonObject &json, const QString &key)
{
    const std::optional<QDateTime> time = optionalDateTime(json, key);
    return time ? std::optional<QDateTime>(time->toLocalTime()) : std::nullopt;
}

QJsonValue timeValue(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(taskTimeText(*time)) : QJsonValue(QJsonValue::Null);
}

// Takes the rule by value because it rewrites the end. A floating end has no zone of its own, so
// it is read as this machine's local time and fixed to an instant: in a zone two hours ahead of
// UTC, a floating 10:00 becomes the instant 08:00 UTC. Ends of another kind are written as they
// are.
QString utcRuleText(RecurrenceRule rule)
{
    if (rule.until && rule.until->kind == RecurrenceUntil::Kind::floating)
        rule.until = RecurrenceUntil::fromInstant(QDateTime(rule.until->date, rule.until->time, Qt::LocalTime));
    return rule.toString();
}

// The rule library accepts a part twice and keeps the last; stored rules must not.
RecurrenceRule readRule(const QString &text)
{
    // The prefix is cut only for the duplicate scan; the parser below still gets the full text.
    // Left in, it would make the first name "RRULE:FREQ", and a second FREQ later in the rule
    // would go unnoticed.
    QString body = text.trimmed();
    if (body.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive))
        body = body.mid(6);
    // Names are compared trimmed and in upper case. "FREQ=DAILY;COUNT=2;count=3" yields FREQ,
    // COUNT, COUNT and throws at the third part. Empty parts, as after a closing semicolon, are
    // skipped and so do not count as repeats.
    QSet<QString> seen;
    for (const QString &part : body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        if (seen.contains(name))
            throw RecurrenceError(QStringLiteral("the rule repeats %1: \"%2\"").arg(name, text));
        seen.insert(name);
    }
    return RecurrenceRule::fromString(text);
}

// The result is never a null pointer: an absent key gives a new empty list. A field that was null
// when written therefore reads back as empty, and is written as [] the next time. Each call
// allocates its own list, which matters to TaskEntity's comparison by identity. `read` gets the
// item and its path, and an exception from it abandons the whole list.
template <typename T, typename Read>
Shared<QList<T>> readList(const QJsonObject &json, const QString &key, Read read)
{
    QList<T> list;
    const QJsonValue value = json.value(key);
    if (!isAbsent(value)) {
        const QJsonArray array = arrayFrom(value, key);
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            list.append(read(array.at(i), itemPath(key, i)));
    }
    return std::make_shared<const QList<T>>(std::move(list));
}

// ---- the linked event: the few values a task reads of the event record's JSON ----------

bool isOutlook(const QJsonObject &event)
{
    // A missing or unknown calendar type counts as not Outlook, so the event is then read by the
    // Google layout.
    return event.value(QStringLiteral("calendarType")).toString() == QLatin1String("microsoft");
}

// A missing provider record gives an empty object instead of an error. Lookups in it find nothing,
// so each caller falls through to its own default.
QJsonObject providerEvent(const QJsonObject &event)
{
    return event.value(isOutlook(event) ? QStringLiteral("msEvent") : QStringLiteral("googleEvent")).toObject();
}

// Outlook events carry an explicit flag. Google events have none: an all-day event is told by its
// start holding "date" where a timed one holds "dateTime".
bool linkedEventIsAllDay(const QJsonObject &event)
{
    const QJsonObject provider = providerEvent(event);
    if (isOutlook(event))
        return provider.value(QStringLiteral("isAllDay")).toBool(false);
    const QJsonValue start = provider.value(QStringLiteral("start"));
    return start.isObject() && start.toObject().value(QStringLiteral("date")).isString();
}

// Reads one end of the event, the start or the end as `start` says, and returns it in local time.
// Nullopt means that the time is missing or unreadable, and taskDisplayStart and taskDisplayEnd
// then use their fallback date.
std::optional<QDateTime> linkedEventTime(const QJsonObject &event, bool start, bool locallyChanged)
{
    const QJsonObject provider = providerEvent(event);
    const QJsonObject value = provider.value(start ? QStringLiteral("start") : QStringLiteral("end")).toObject();
    std::optional<QDateTime> time;
    const bool allDay = linkedEventIsAllDay(event);
    if (isOutlook(event)) {
        const QString text = value.value(QStringLiteral("dateTime")).toString();
        if (text.isEmpty())
            return std::nullopt;
        // An all-day value stands for a calendar day, not an instant, so only its first ten
        // characters are used: "2024-05-01T00:00:00" gives local midnight of 1 May. Converted from
        // UTC instead, it would land on 30 April in zones behind UTC.
        if (allDay) {
            time = QDate::fromString(text.left(10), Qt::ISODate).startOfDay(Qt::LocalTime);
        } else {
            // Graph writes UTC times without an offset.
            QDateTime parsed = parseIsoDateTime(text);
            // A parsed time in the local spec is one whose text had no offset. The clock reading
            // is kept and relabelled as UTC before the conversion: 09:00 becomes 09:00 UTC, which
            // is 11:00 in a zone two hours ahead. Without this step it would stay at 09:00 local.
            if (parsed.timeSpec() == Qt::LocalTime)
                parsed = QDateTime(parsed.date(), parsed.time(), Qt::UTC);
            time = parsed.toLocalTime();
        }
    } else if (value.value(QStringLiteral("date")).isString()) {
        time = QDate::fromString(value.value(QStringLiteral("date")).toString(), Qt::ISODate).startOfDay(Qt::LocalTime);
    } else if (value.value(QStringLiteral("dateTime")).isString()) {
        time = parseIsoDateTime(value.value(QStringLiteral("dateTime")).toString()).toLocalTime();
    }
    // A date text that does not parse gives an invalid time, not an unset one, so both are ruled
    // out before the time is shifted or returned.
    if (!time || !time->isValid())
        return std::nullopt;
    // Either mark is enough: the task's own or the one inside the event's JSON. A changed time was
    // set against the dates already on screen, so shifting it again would move it away from what
    // was chosen.
    const bool moved = locallyChanged || event.value(QStringLiteral("isLocallyChanged")).toBool(false);
    if (signedInNotifier().value() || moved)
        return time;
    return allDay ? shiftSampleDay(*time) : shiftSampleDate(*time);
}

// The date for tasks without a usable time. It lies in the year 1000, whatever the name says, and
// is taken from overdueSectionDate so that undated tasks and the overdue section cannot drift
// apart.
QDateTime yearOne()
{
    return overdueSectionDate();
}

// Applies the same rule to the task's own times as linkedEventTime does to the event's: signed in,
// the real time in local form; signed out, a changed time as it stands and an untouched one
// shifted. Keep the two in step, or a task and its event would be shown on different days.
std::optional<QDateTime> shownTime(const std::optional<QDateTime> &stored, bool locallyChanged)
{
    if (!stored)
        return std::nullopt;
    if (signedInNotifier().value())
        return stored->toLocalTime();
    if (locallyChanged)
        return stored;
    return shiftSampleDate(*stored);
}

// Compares the pointers, not what they point to. Two null pointers match, while two separate lists
// with equal content do not.
template <typename T>
bool sameObject(const Shared<T> &a, const Shared<T> &b)
{
    return a.get() == b.get();
}

} // namespace

bool LinkedMailEntity::operator==(const LinkedMailEntity &other) const
{
    return hostMail == other.hostMail && fromName == other.fromName && messageId == other.messageId
        && threadId == other.threadId && type == other.type && date == other.date && link == other.link
        && pageToken == other.pageToken && labelIds == other.labelIds && encrypted == other.encrypted
        && timezone == other.timezone;
}

// Passing nullopt keeps the present labels, so this cannot unset them; passing an empty list
// replaces them with no labels.
LinkedMailEntity LinkedMailEntity::copyWith(std::optional<QStringList> newLabelIds) const
{
    LinkedMailEntity copy = *this;
    if (newLabelIds)
        copy.labelIds = std::move(newLabelIds);
    return copy;
}

// The reference points into the shared list and lives only as long as some task or pointer holds
// that list. Don't keep it after a temporary task has gone.
const QList<LinkedMailEntity> &TaskEntity::mails() const
{
    return linkedMails ? *linkedMails : noMails();
}

const QList<LinkedMessageEntity> &TaskEntity::messages() const
{
    return linkedMessages ? *linkedMessages : noMessages();
}

// A task and a plain copy of it are equal because they share their lists. Two tasks parsed from
// the same JSON are not, since taskFromJson builds new lists on each call. Where content matters,
// compare the lists themselves.
bool TaskEntity::operator==(const TaskEntity &other) const
{
    return id == other.id && ownerId == other.ownerId && title == other.title && description == other.description
        && createdAt == other.createdAt && updatedAt == other.updatedAt && startAt == other.startAt
        && endAt == other.endAt && isAllDay == other.isAllDay && rrule == other.rrule
        && recurringTaskId == other.recurringTaskId && status == other.status
        && recurrenceEndAt == other.recurrenceEndAt && backgroundColor == other.backgroundColor
        && occurrenceStart == other.occurrenceStart && occurrenceEnd == other.occurrenceEnd
        && sameObject(linkedEvent, other.linkedEvent) && sameObject(linkedMails, other.linkedMails)
        && sameObject(linkedMessages, other.linkedMessages)
        && sameObject(excludedRecurrenceDate, other.excludedRecurrenceDate)
        && sameObject(editedRecurrenceTaskIds, other.editedRecurrenceTaskIds) && sameObject(reminders, other.reminders);
}

// All values go into one arg() call, which fills the places in a single pass. With chained calls,
// an id that contained "%2" would itself be filled in by the next value.
QString TaskEntity::toString() const
{
    // Free texts are left out: they are the user's content.
    return QStringLiteral("TaskEntity(id: %1, status: %2, start_at: %3, end_at: %4, rrule: %5, recurring_task_id: %6)")
        .arg(printableText(id), enumToString(status), printableTime(startAt), printableTime(endAt),
             rrule ? rrule->toString() : QStringLiteral("null"), printableText(recurringTaskId));
}

// An unset field in `changes` leaves the task's value alone. Fields with a nested optional can
// also be emptied: an outer optional that is set around an unset inner one clears the title, for
// example. Fields with a single optional can only be replaced, which is why the rule and the
// recurring task's id have clear flags.
TaskEntity copyTask(const TaskEntity &task, const TaskChanges &changes)
{
    TaskEntity copy = task;
    if (changes.linkedEvent)
        copy.linkedEvent = *changes.linkedEvent;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.ownerId)
        copy.ownerId = *changes.ownerId;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.description)
        copy.description = *changes.description;
    if (changes.createdAt)
        copy.createdAt = changes.createdAt;
    if (changes.updatedAt)
        copy.updatedAt = changes.updatedAt;
    if (changes.startAt)
        copy.startAt = changes.startAt;
    if (changes.endAt)
        copy.endAt = changes.endAt;
    if (changes.isAllDay)
        copy.isAllDay = changes.isAllDay;
    if (changes.rrule)
        copy.rrule = changes.rrule;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.recurringTaskId)
        copy.recurringTaskId = changes.recurringTaskId;
    if (changes.excludedRecurrenceDate)
        copy.excludedRecurrenceDate = *changes.excludedRecurrenceDate;
    if (changes.editedRecurrenceTaskIds)
        copy.editedRecurrenceTaskIds = *changes.editedRecurrenceTaskIds;
    if (changes.reminders)
        copy.reminders = *changes.reminders;
    if (changes.backgroundColor)
        copy.backgroundColor = changes.backgroundColor;
    if (changes.occurrenceStart)
        copy.occurrenceStart = *changes.occurrenceStart;
    if (changes.occurrenceEnd)
        copy.occurrenceEnd = *changes.occurrenceEnd;
    // The clear flags are applied after the replacements, so a change that both sets and clears
    // the rule ends without one.
    if (changes.clearRrule)
        copy.rrule.reset();
    if (changes.clearRecurringTaskId)
        copy.recurringTaskId.reset();
    // Set even when `changes` is empty. From here on, shownTime and linkedEventTime leave the
    // copy's dates unshifted while signed out.
    copy.locallyChanged = true;
    return copy;
}

// The conversion to UTC has to come before formatting, as the "Z" is a fixed suffix and not
// derived from the value. Local 10:00 on 1 May 2024, two hours ahead of UTC, gives
// "2024-05-01T08:00:00.000Z".
QString taskTimeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime overdueSectionDate()
{
    return QDate(1000, 1, 1).startOfDay(Qt::LocalTime);
}

QJsonObject linkedMailToJson(const LinkedMailEntity &mail, bool local)
{
    QJsonObject json;
    json.insert(QStringLiteral("title"), secretText(mail.title, local));
    json.insert(QStringLiteral("host_mail"), mail.hostMail);
    json.insert(QStringLiteral("from_name"), secretText(mail.fromName, local));
    json.insert(QStringLiteral("message_id"), mail.messageId);
    json.insert(QStringLiteral("thread_id"), mail.threadId);
    json.insert(QStringLiteral("type"), enumName(mail.type));
    json.insert(QStringLiteral("date"), taskTimeText(mail.date));
    json.insert(QStringLiteral("link"), nullable(mail.link));
    json.insert(QStringLiteral("page_token"), nullable(mail.pageToken));
    json.insert(QStringLiteral("label_ids"), mail.labelIds ? QJsonValue(toJsonArray(*mail.labelIds)) : QJsonValue(QJsonValue::Null));
    // Written as true in both forms, whatever mail.encrypted holds. In the backend form it tells
    // linkedMailFromJson to decrypt the title; in the cache form readSecret ignores it. A mail
    // whose flag was unset therefore comes back with it set, and no longer equals the original.
    json.insert(QStringLiteral("encrypted"), true);
    json.insert(QStringLiteral("timezone"), nullable(mail.timezone));
    return json;
}

LinkedMailEntity linkedMailFromJson(const QJsonObject &json, bool local)
{
    LinkedMailEntity mail;
    // Has to be read before the title, which depends on it: in the backend form a title without
    // the flag is taken as plain text. The sender's name has no such condition and is always
    // decrypted there.
    mail.encrypted = json::optionalBool(json, QStringLiteral("encrypted"));
    mail.title = readSecret(json, QStringLiteral("title"), local, mail.encrypted.value_or(false));
    mail.fromName = readSecret(json, QStringLiteral("from_name"), local, true);
    mail.hostMail = json::requireString(json, QStringLiteral("host_mail"));
    mail.messageId = json::requireString(json, QStringLiteral("message_id"));
    mail.threadId = json::requireString(json, QStringLiteral("thread_id"));
    // A missing or unknown type does not fail the mail; it falls back to google. The ids and the
    // date have no such default.
    mail.type = enumFromName<MailEntityType>(json.value(QStringLiteral("type")).toString()).value_or(MailEntityType::google);
    mail.date = requiredTime(json, QStringLiteral("date")).toLocalTime();
    const QJsonValue labels = json.value(QStringLiteral("label_ids"));
    if (!isAbsent(labels))
        mail.labelIds = stringListFrom(labels, QStringLiteral("label_ids"));
    mail.link = json::optionalString(json, QStringLiteral("link"));
    mail.pageToken = json::optionalString(json, QStringLiteral("page_token"));
    mail.timezone = json::optionalString(json, QStringLiteral("timezone"));
    return mail;
}

QJsonObject linkedMessageToJson(const LinkedMessageEntity &message, bool local)
{
    QJsonObject json;
    json.insert(QStringLiteral("team_id"), message.teamId);
    json.insert(QStringLiteral("channel_id"), message.channelId);
    json.insert(QStringLiteral("user_id"), message.userId);
    json.insert(QStringLiteral("message_id"), message.messageId);
    json.insert(QStringLiteral("thread_id"), message.threadId);
    json.insert(QStringLiteral("user_name"), secretText(message.userName, local));
    json.insert(QStringLiteral("channel_name"), secretText(message.channelName, local));
    json.insert(QStringLiteral("type"), enumName(message.type));
    json.insert(QStringLiteral("date"), taskTimeText(message.date));
    json.insert(QStringLiteral("link"), nullable(message.link));
    json.insert(QStringLiteral("page_token"), nullable(message.pageToken));
    // Writes an unset flag as null, so that it stays distinct from a flag known to be false.
    const auto flag = [](const std::optional<bool> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    json.insert(QStringLiteral("is_dm"), flag(message.isDm));
    json.insert(QStringLiteral("is_group_dm"), flag(message.isGroupDm));
    json.insert(QStringLiteral("is_channel"), flag(message.isChannel));
    json.insert(QStringLiteral("is_user_tagged"), flag(message.isUserTagged));
    json.insert(QStringLiteral("is_me"), flag(message.isMe));
    return json;
}

LinkedMessageEntity linkedMessageFromJson(const QJsonObject &json, bool local)
{
    LinkedMessageEntity message;
    message.teamId = json::requireString(json, QStringLiteral("team_id"));
    message.channelId = json::requireString(json, QStringLiteral("channel_id"));
    message.userId = json::requireString(json, QStringLiteral("user_id"));
    message.messageId = json::requireString(json, QStringLiteral("message_id"));
    message.threadId = json::requireString(json, QStringLiteral("thread_id"));
    message.userName = readSecret(json, QStringLiteral("user_name"), local, true);
    message.channelName = readSecret(json, QStringLiteral("channel_name"), local, true);
    message.type = enumFromName<MessageEntityType>(json.value(QStringLiteral("type")).toString())
                       .value_or(MessageEntityType::slack);
    // Kept as parsed: a UTC time stays UTC.
    message.date = requiredTime(json, QStringLiteral("date"));
    message.link = json::optionalString(json, QStringLiteral("link"));
    message.pageToken = json::optionalString(json, QStringLiteral("page_token"));
    message.isDm = json::optionalBool(json, QStringLiteral("is_dm"));
    message.isGroupDm = json::optionalBool(json, QStringLiteral("is_group_dm"));
    message.isChannel = json::optionalBool(json, QStringLiteral("is_channel"));
    message.isUserTagged = json::optionalBool(json, QStringLiteral("is_user_tagged"));
    message.isMe = json::optionalBool(json, QStringLiteral("is_me"));
    return message;
}

// Both forms have the same keys; `local` changes only the free texts. Unset values are written as
// null and not left out. The occurrence times and the locally changed mark are not written, so
// they do not survive a round trip.
QJsonObject taskToJson(const TaskEntity &task, bool local)
{
    // An unset text and an empty one both end up as null, the second through secretText.
    const auto text = [local](const std::optional<QString> &value) {
        return value ? secretText(*value, local) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject json;
    json.insert(QStringLiteral("id"), nullable(task.id));
    json.insert(QStringLiteral("owner_id"), nullable(task.ownerId));
    json.insert(QStringLiteral("title"), text(task.title));
    json.insert(QStringLiteral("description"), text(task.description));
    json.insert(QStringLiteral("created_at"), timeValue(task.createdAt));
    json.insert(QStringLiteral("updated_at"), timeValue(task.updatedAt));
    json.insert(QStringLiteral("start_at"), timeValue(task.startAt));
    json.insert(QStringLiteral("end_at"), timeValue(task.endAt));
    json.insert(QStringLiteral("is_all_day"), task.isAllDay ? QJsonValue(*task.isAllDay) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("rrule"), task.rrule ? QJsonValue(utcRuleText(*task.rrule)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("recurring_task_id"), nullable(task.recurringTaskId));
    json.insert(QStringLiteral("linked_event"), task.linkedEvent ? QJsonValue(task.linkedEvent->json) : QJsonValue(QJsonValue::Null));
    // Going through mails() and messages() means that a null list is written as [], whereas the
    // excluded dates, edited ids and reminders below write null for a null pointer.
    QJsonArray mails;
    for (const LinkedMailEntity &mail : task.mails())
        mails.append(linkedMailToJson(mail, local));
    json.insert(QStringLiteral("linked_mails"), mails);
    QJsonArray messages;
    for (const LinkedMessageEntity &message : task.messages())
        messages.append(linkedMessageToJson(message, local));
    json.insert(QStringLiteral("linked_messages"), messages);
    json.insert(QStringLiteral("status"), enumName(task.status));
    json.insert(QStringLiteral("recurrence_end_at"), timeValue(task.recurrenceEndAt));
    if (task.excludedRecurrenceDate) {
        QJsonArray dates;
        for (const QDateTime &date : *task.excludedRecurrenceDate)
            dates.append(taskTimeText(date));
        json.insert(QStringLiteral("excluded_recurrence_date"), dates);
    } else {
        json.insert(QStringLiteral("excluded_recurrence_date"), QJsonValue::Null);
    }
    json.insert(QStringLiteral("edited_recurrence_task_ids"),
                task.editedRecurrenceTaskIds ? QJsonValue(toJsonArray(*task.editedRecurrenceTaskIds)) : QJsonValue(QJsonValue::Null));
    if (task.reminders) {
        QJsonArray reminders;
        for (const TaskReminder &reminder : *task.reminders) {
            QJsonObject item;
            json::putOptional(item, QStringLiteral("method"), reminder.method);
            json::putOptional(item, QStringLiteral("minutes"), reminder.minutes);
            reminders.append(item);
        }
        json.insert(QStringLiteral("reminders"), reminders);
    } else {
        json.insert(QStringLiteral("reminders"), QJsonValue::Null);
    }
    json.insert(QStringLiteral("background_color"),
                task.backgroundColor ? QJsonValue(colorToHex(*task.backgroundColor)) : QJsonValue(QJsonValue::Null));
    return json;
}

// Any exception thrown by a helper leaves this function, so a caller gets a whole task or none.
// Absent values become unset fields, except that lists become empty ones and the status becomes
// none.
TaskEntity taskFromJson(const QJsonObject &json, bool local)
{
    TaskEntity task;
    task.id = json::optionalString(json, QStringLiteral("id"));
    task.ownerId = json::optionalString(json, QStringLiteral("owner_id"));
    task.recurringTaskId = json::optionalString(json, QStringLiteral("recurring_task_id"));
    task.isAllDay = json::optionalBool(json, QStringLiteral("is_all_day"));
    task.title = readOptionalSecret(json, QStringLiteral("title"), local);
    task.description = readOptionalSecret(json, QStringLiteral("description"), local);
    task.createdAt = localTime(json, QStringLiteral("created_at"));
    task.updatedAt = localTime(json, QStringLiteral("updated_at"));
    task.startAt = localTime(json, QStringLiteral("start_at"));
    task.endAt = localTime(json, QStringLiteral("end_at"));
    task.recurrenceEndAt = localTime(json, QStringLiteral("recurrence_end_at"));
    if (const std::optional<QString> rule = json::optionalString(json, QStringLiteral("rrule")))
        task.rrule = readRule(*rule);
    // The event is wrapped as it came, with no check beyond its being an object. Its content is
    // looked at only when a derived value is asked for.
    const QJsonValue event = json.value(QStringLiteral("linked_event"));
    if (!isAbsent(event))
        task.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{objectFrom(event, QStringLiteral("linked_event"))});
    task.linkedMails = readList<LinkedMailEntity>(json, QStringLiteral("linked_mails"), [local](const QJsonValue &value, const QString &where) {
        return inContext(where, [&] { return linkedMailFromJson(objectFrom(value, where), local); });
    });
    task.linkedMessages = readList<LinkedMessageEntity>(json, QStringLiteral("linked_messages"), [local](const QJsonValue &value, const QString &where) {
        return inContext(where, [&] { return linkedMessageFromJson(objectFrom(value, where), local); });
    });
    task.status = enumFromName<TaskStatus>(json.value(QStringLiteral("status")).toString()).value_or(TaskStatus::none);
    task.excludedRecurrenceDate = readList<QDateTime>(json, QStringLiteral("excluded_recurrence_date"), [](const QJsonValue &value, const QString &where) {
        return dateTimeFrom(value, where).toLocalTime();
    });
    task.editedRecurrenceTaskIds = [&] {
        const QJsonValue value = json.value(QStringLiteral("edited_recurrence_task_ids"));
        QStringList ids;
        if (!isAbsent(value)) {
            const QJsonArray array = arrayFrom(value, QStringLiteral("edited_recurrence_task_ids"));
            // Ids that are not strings are accepted and turned into text, so the number 42 is read
            // as "42". They are written back as strings.
            for (const QJsonValue &item : array)
                ids.append(item.isString() ? item.toString() : item.toVariant().toString());
        }
        return std::make_shared<const QStringList>(std::move(ids));
    }();
    task.reminders = readList<TaskReminder>(json, QStringLiteral("reminders"), [](const QJsonValue &value, const QString &where) {
        const QJsonObject item = objectFrom(value, where);
        return inContext(where, [&] {
            return TaskReminder{json::optionalString(item, QStringLiteral("method")), json::optionalInt(item, QStringLiteral("minutes"))};
        });
    });
    if (const std::optional<QString> color = json::optionalString(json, QStringLiteral("background_color")))
        task.backgroundColor = hexToColor(*color);
    return task;
}

std::optional<QDateTime> taskStartAt(const TaskEntity &task)
{
    return shownTime(task.startAt, task.locallyChanged);
}

std::optional<QDateTime> taskEndAt(const TaskEntity &task)
{
    return shownTime(task.endAt, task.locallyChanged);
}

// Tries the task's own start, then the event's, then the fixed early date, so callers always get a
// value to sort by. Use taskStartAt where having no date must be told apart.
QDateTime taskDisplayStart(const TaskEntity &task)
{
    if (const auto start = taskStartAt(task))
        return *start;
    if (task.linkedEvent) {
        if (const auto start = linkedEventTime(task.linkedEvent->json, true, task.locallyChanged))
            return *start;
    }
    return yearOne();
}

QDateTime taskDisplayEnd(const TaskEntity &task)
{
    if (const auto end = taskEndAt(task))
        return *end;
    if (task.linkedEvent) {
        if (const auto end = linkedEventTime(task.linkedEvent->json, false, task.locallyChanged))
            return *end;
    }
    return yearOne();
}

// With a linked event the task's own flag is not consulted, not even when the event's record lacks
// the details and the answer is therefore false.
bool taskIsAllDay(const TaskEntity &task)
{
    if (task.linkedEvent)
        return linkedEventIsAllDay(task.linkedEvent->json);
    return task.isAllDay.value_or(false);
}

// A linked event without a text title gives nullopt; the task's own title is not used in its
// place.
std::optional<QString> taskDisplayTitle(const TaskEntity &task)
{
    if (!task.linkedEvent)
        return task.title;
    const QJsonObject &event = task.linkedEvent->json;
    const QJsonValue title = providerEvent(event).value(isOutlook(event) ? QStringLiteral("subject") : QStringLiteral("summary"));
    return title.isString() ? std::optional<QString>(title.toString()) : std::nullopt;
}

// The literal at the end is the id shared by tasks that have no event, or whose event names no
// calendar.
QString taskCalendarId(const TaskEntity &task)
{
    if (task.linkedEvent) {
        const QJsonValue id = task.linkedEvent->json.value(QStringLiteral("calendar")).toObject().value(QStringLiteral("id"));
        if (id.isString())
            return id.toString();
    }
    return QStringLiteral("taskCalendarId");
}

// Here the event's id comes before the task's, the reverse of taskKey. The two can differ for the
// same task and must not be swapped for one another. A missing id gives an empty string.
QString taskItemId(const TaskEntity &task)
{
    if (task.linkedEvent)
        return providerEvent(task.linkedEvent->json).value(QStringLiteral("id")).toString();
    return task.id.value_or(QString());
}

QString taskKey(const TaskEntity &task)
{
    if (task.id)
        return *task.id;
    if (!task.linkedEvent)
        return {};
    // The event record's key: its id, "-", the calendar's id and e-mail.
    const QJsonObject &event = task.linkedEvent->json;
    // Missing parts are filled in differently: the event's id and the e-mail become the word
    // "null", the calendar's id becomes nothing. An event lacking the first two, in calendar "c1",
    // has the key "null-c1null".
    const QJsonValue id = providerEvent(event).value(QStringLiteral("id"));
    const QJsonObject calendar = event.value(QStringLiteral("calendar")).toObject();
    const QJsonValue email = calendar.value(QStringLiteral("email"));
    return (id.isString() ? id.toString() : QStringLiteral("null")) + QLatin1Char('-')
        + calendar.value(QStringLiteral("id")).toString() + (email.isString() ? email.toString() : QStringLiteral("null"));
}

// An occurrence's time replaces the task's own and is used without a sample shift. date() gives
// the day in the value's own time spec, so occurrence times need to be in local time: 23:00 UTC on
// 1 May would count as 1 May even where it is already 2 May.
QDateTime taskDay(const TaskEntity &task)
{
    const QDateTime time = task.occurrenceStart ? *task.occurrenceStart : taskDisplayStart(task);
    return time.date().startOfDay(Qt::LocalTime);
}

QDateTime taskEndDay(const TaskEntity &task)
{
    const QDateTime time = task.occurrenceEnd ? *task.occurrenceEnd : taskDisplayEnd(task);
    return time.date().startOfDay(Qt::LocalTime);
}

// Whole days are compared, so a timed task that ended at 09:00 today becomes overdue only
// tomorrow. All-day tasks go by their start day because calendar services give the end of an
// all-day event as the day after: an event on 1 May ends on 2 May and by that date would turn
// overdue on 3 May, not on 2 May. An undated task falls in the year 1000 and so counts as overdue.
bool isTaskOverdue(const TaskEntity &task)
{
    const QDateTime today = QDate::currentDate().startOfDay(Qt::LocalTime);
    return (taskIsAllDay(task) ? taskDay(task) : taskEndDay(task)) < today;
}

} // namespace quorin
