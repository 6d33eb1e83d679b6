/*
 * Turns inbox items, their states and their suggestions into JSON and back, and defines when two
 * of them are equal. An item reads its nested mail, message, state and suggestion, and a list
 * reads its items, so an error deep inside an item rises to the list, which drops that item alone.
 * Times are written in two ways: states as UTC instants, suggestion targets as local wall time
 * without an offset. Helpers also give dates a fixed offset from UTC, with a table per thread that
 * spares repeated zone lookups.
 */
#include "app/features/inbox/data/inbox_entity.h"

#include "app/core/errors.h"
#include "app/core/record/json_fields.h"
#include "app/core/record/record_fields.h"

#include <QHash>
#include <QJsonArray>

#include <cstdlib>
#include <string>

namespace quorin::inbox {

using namespace quorin::json;

namespace {

QJsonValue orNull(const std::optional<QString> &value)
{
    // An explicit null keeps the key in the object, so the written form has the same keys whether
    // or not a value is set.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The same instant and the same kind of time (UTC or local).
bool sameTime(const QDateTime &a, const QDateTime &b)
{
    // QDateTime's own comparison looks at the instant alone, so 11:00 UTC would equal 12:00 local
    // time in a zone one hour ahead. Times with a fixed offset count as non-UTC here, like local
    // ones.
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}
bool sameTime(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || sameTime(*a, *b));
}

// Reads a required enum by name. There is no fallback: a missing key, a value that is not a string
// and an unknown name all throw, and the message lists the accepted names.
template<typename E>
E knownEnum(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throw TypeError(QStringLiteral("\"%1\" must be one of %2").arg(key, enumNameList<E>()));
    const std::optional<E> known = enumFromName<E>(value.toString());
    if (!known)
        throw TypeError(QStringLiteral("\"%1\" is not one of %2").arg(key, enumNameList<E>()));
    return *known;
}

QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

QDateTime asapTargetDate()
{
    // A marker, not a real date. Code that moves or displays target dates has to test for it with
    // isAsapTargetDate() first.
    return QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

bool isAsapTargetDate(const QDateTime &date)
{
    return date.isValid() && date.date() == QDate(1000, 1, 1) && date.toLocalTime().time() == QTime(0, 0);
}

QDateTime withFixedOffset(const QDateTime &date)
{
    // Invalid dates and dates that are not in local time pass through unchanged, so callers need
    // not check first.
    if (!date.isValid() || date.timeSpec() != Qt::LocalTime)
        return date;
    // One conversion through the zone database: the instant; the offset is then the wall
    // time's distance from it.
    const qint64 instant = date.toMSecsSinceEpoch();
    // The same clock digits are read as if they were UTC. Local 12:00 in a zone one hour ahead is
    // the instant 11:00 UTC, so the difference is 3,600,000 ms and the offset 3600 seconds. Zones
    // behind UTC give a negative offset.
    const qint64 wall = QDateTime(date.date(), date.time(), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(instant, Qt::OffsetFromUTC, int((wall - instant) / 1000));
}

namespace {

constexpr qint64 kHourMSecs = 3'600'000;

// The local zone's offsets by hour of instants, read from the C library's rules at both
// ends of each hour the first time one of its instants is asked for: a day's thousands
// of items then take their offsets from a table instead of a conversion each. An hour
// whose ends differ holds a change of the clock and is converted per instant. It follows
// a change of TZ (tests switch it).
struct LocalHourOffsets {
    bool ready = false;
    // Tells an unset TZ from one set to empty text, since `setting` is empty in both cases.
    bool hasSetting = false;
    std::string setting;
    // Keyed by whole hours since the epoch. An empty value is also an answer: it records that the
    // offset changes within the hour, so the two ends are not read again.
    QHash<qint64, std::optional<int>> byHour;
};

int localOffsetAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

std::optional<int> steadyLocalOffsetOfHour(qint64 msecs)
{
    // Each thread fills its own table, so no lock is needed, at the price of repeating the first
    // lookups per thread.
    thread_local LocalHourOffsets table;
    const char *setting = std::getenv("TZ");
    // Checked on every call, before any lookup, because offsets kept from the previous zone would
    // be wrong under the new one.
    if (!table.ready || table.hasSetting != (setting != nullptr) || (setting && table.setting != setting)) {
        table.ready = true;
        table.hasSetting = setting != nullptr;
        table.setting = setting ? setting : "";
        table.byHour.clear();
    }
    // Rounds down for instants before 1970 too, where plain division would round towards zero. -1
    // gives hour -1 and so does -3,600,000, while -3,600,001 gives -2. Otherwise the hours on both
    // sides of the epoch would share entry 0.
    const qint64 hour = msecs >= 0 ? msecs / kHourMSecs : -((-msecs + kHourMSecs - 1) / kHourMSecs);
    auto found = table.byHour.constFind(hour);
    if (found == table.byHour.cend()) {
        // Bounds the memory: 100,000 hours are about eleven years. `found` points at the end here
        // and is set again by the insert below, so no iterator into the cleared table is used.
        if (table.byHour.size() > 100'000)
            table.byHour.clear();
        const int first = localOffsetAt(hour * kHourMSecs);
        // The last millisecond of the hour, not the first of the next. A change exactly on the
        // hour therefore leaves both neighbouring hours steady, for example 3600 before and 7200
        // after. A change at half past makes the ends differ and stores an empty value.
        const int last = localOffsetAt(hour * kHourMSecs + kHourMSecs - 1);
        found = table.byHour.insert(hour, first == last ? std::optional(first) : std::nullopt);
    }
    return *found;
}

} // namespace

QDateTime fixedOffsetDateAt(qint64 msecsSinceEpoch)
{
    // Within an hour that holds a clock change, the offset depends on the instant itself, so it is
    // converted singly.
    const std::optional<int> offset = steadyLocalOffsetOfHour(msecsSinceEpoch);
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC,
                                          offset ? *offset : localOffsetAt(msecsSinceEpoch));
}

QString utcIsoText(const QDateTime &date)
{
    // The format has no zone part, so the Z is added by hand; it is true only because of the
    // conversion to UTC just before. 09:00 in a zone one hour ahead gives "08:00:00.000Z".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString localIsoText(const QDateTime &date)
{
    // Without an offset the text keeps the wall time but not the instant, so it must not be used
    // where devices in different zones share data.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// ---- suggestion -----------------------------------------------------------------------

InboxSuggestionEntity InboxSuggestionEntity::copyWithTargetDate(std::optional<QDateTime> date) const
{
    InboxSuggestionEntity copy = *this;
    // An empty `date` clears the target. The other fields, `isAsap` and `isDateOnly` included, are
    // not adjusted to match.
    copy.targetDate = std::move(date);
    return copy;
}

QJsonObject InboxSuggestionEntity::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("summary"), orNull(summary));
    json.insert(QStringLiteral("reason"), enumName(reason));
    json.insert(QStringLiteral("date_type"), dateType ? QJsonValue(enumName(*dateType)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("duration"), orNull(duration));
    json.insert(QStringLiteral("reasoned_body"), orNull(reasonedBody));
    json.insert(QStringLiteral("target_date"), targetDate ? QJsonValue(localIsoText(*targetDate)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("is_asap"), orNull(isAsap));
    json.insert(QStringLiteral("is_date_only"), orNull(isDateOnly));
    return json;
}

InboxSuggestionEntity InboxSuggestionEntity::fromJson(const QJsonObject &json)
{
    InboxSuggestionEntity suggestion;
    suggestion.id = requireString(json, QStringLiteral("id"));
    // Both enums must be present and known, even though `dateType` can be empty in memory.
    suggestion.reason = knownEnum<InboxSuggestionReason>(json, QStringLiteral("reason"));
    suggestion.dateType = knownEnum<InboxSuggestionDateType>(json, QStringLiteral("date_type"));
    suggestion.summary = optionalString(json, QStringLiteral("summary"));
    suggestion.reasonedBody = optionalString(json, QStringLiteral("reasoned_body"));
    suggestion.isAsap = optionalBool(json, QStringLiteral("is_asap"));
    suggestion.isDateOnly = optionalBool(json, QStringLiteral("is_date_only"));
    suggestion.duration = optionalInt(json, QStringLiteral("duration"));
    // `isDateOnly` has to be read before this, as it decides how the text is understood. A null or
    // any other value that is not a string leaves the target empty.
    const QJsonValue target = json.value(QStringLiteral("target_date"));
    if (target.isString())
        suggestion.targetDate = suggestionTargetDate(target.toString(), suggestion.isDateOnly.value_or(false));
    return suggestion;
}

std::optional<QDateTime> suggestionTargetDate(const QString &text, bool isDateOnly)
{
    if (text == QLatin1String("ASAP"))
        return asapTargetDate();
    // A date without time of day is that day's local midnight.
    const bool dateOnly = isDateOnly && !text.contains(QLatin1Char('T'));
    // "2025-01-15" becomes "2025-01-15T00:00:00". Text that already has a "T" is left alone even
    // when flagged as date only, since a second time part would make it unreadable.
    const QDateTime parsed = record::parseIsoDateTime(dateOnly ? text + QStringLiteral("T00:00:00") : text);
    // Unreadable text costs the suggestion its date, not its existence: nothing is thrown.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString InboxSuggestionEntity::toString() const
{
    return QStringLiteral("InboxSuggestionEntity(id: %1, summary: %2, reason: %3, dateType: %4, reasonedBody: %5, "
                          "targetDate: %6, duration: %7, isAsap: %8, isDateOnly: %9)")
        .arg(id, optionalText(summary), enumToString(reason),
             dateType ? enumToString(*dateType) : QStringLiteral("null"), optionalText(reasonedBody),
             targetDate ? localIsoText(*targetDate) : QStringLiteral("null"), printable(duration), printable(isAsap),
             printable(isDateOnly));
}

// ---- state row ------------------------------------------------------------------------

bool InboxConfigEntity::operator==(const InboxConfigEntity &other) const
{
    // Times must agree in kind as well as in instant. Flags are compared as they stand, so an
    // unset `isRead` differs from false, whereas InboxEntity treats unset and false alike for its
    // own flags.
    return id == other.id && userId == other.userId && sameTime(dateTime, other.dateTime)
        && sameTime(updatedAt, other.updatedAt) && isRead == other.isRead && isDeleted == other.isDeleted
        && isTask == other.isTask && inboxId == other.inboxId;
}

QJsonObject InboxConfigEntity::toJson() const
{
    // `inboxId` is not written, and fromJson() does not set it, so a row that had one does not
    // compare equal to its copy read back.
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("user_id"), userId);
    json.insert(QStringLiteral("date_time"), utcIsoText(dateTime));
    json.insert(QStringLiteral("is_read"), orNull(isRead));
    json.insert(QStringLiteral("is_deleted"), orNull(isDeleted));
    json.insert(QStringLiteral("is_task"), orNull(isTask));
    json.insert(QStringLiteral("updated_at"), updatedAt ? QJsonValue(utcIsoText(*updatedAt)) : QJsonValue(QJsonValue::Null));
    return json;
}

InboxConfigEntity InboxConfigEntity::fromJson(const QJsonObject &json)
{
    InboxConfigEntity row;
    row.id = requireString(json, QStringLiteral("id"));
    row.userId = requireString(json, QStringLiteral("user_id"));
    // Both times are turned to local time; left in UTC, they would differ under sameTime() from
    // local ones at the same instant.
    row.dateTime = record::dateTimeFrom(json.value(QStringLiteral("date_time")), QStringLiteral("date_time")).toLocalTime();
    if (const auto updated = record::optionalDateTime(json, QStringLiteral("updated_at")))
        row.updatedAt = updated->toLocalTime();
    row.isRead = optionalBool(json, QStringLiteral("is_read"));
    row.isDeleted = optionalBool(json, QStringLiteral("is_deleted"));
    row.isTask = optionalBool(json, QStringLiteral("is_task"));
    return row;
}

QString InboxConfigEntity::toString() const
{
    return QStringLiteral("InboxConfigEntity(id: %1, userId: %2, dateTime: %3, updatedAt: %4, isRead: %5, "
                          "isDeleted: %6, isTask: %7, inboxId: %8)")
        .arg(id, userId, utcIsoText(dateTime), updatedAt ? utcIsoText(*updatedAt) : QStringLiteral("null"),
             printable(isRead), printable(isDeleted), printable(isTask), optionalText(inboxId));
}

// ---- item -----------------------------------------------------------------------------

bool InboxEntity::operator==(const InboxEntity &other) const
{
    // Title and description take no part: items that differ in those alone are equal, so a change
    // to them cannot be detected by comparing.
    return id == other.id && linkedMail == other.linkedMail && linkedMessage == other.linkedMessage
        && config == other.config && isPinned.value_or(false) == other.isPinned.value_or(false)
        && isSuggestion.value_or(false) == other.isSuggestion.value_or(false) && suggestion == other.suggestion;
}

size_t qHash(const InboxEntity &item, size_t seed)
{
    // Equal items have equal ids; the id alone is a hash that agrees with equality.
    return ::qHash(item.id, seed);
}

QJsonObject InboxEntity::toJson(bool local) const
{
    // `local` matters only to the linked mail and message, which receive it unchanged. fromJson()
    // reads both in the local form, so text meant to be read back here must be written with
    // `local` true.
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("title"), title);
    json.insert(QStringLiteral("description"), orNull(description));
    json.insert(QStringLiteral("linked_mail"),
                linkedMail ? QJsonValue(linkedMailToJson(*linkedMail, local)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("linked_message"),
                linkedMessage ? QJsonValue(linkedMessageToJson(*linkedMessage, local)) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("config"), config ? QJsonValue(config->toJson()) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("suggestion"), suggestion ? QJsonValue(suggestion->toJson()) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("is_pinned"), orNull(isPinned));
    json.insert(QStringLiteral("is_suggestion"), orNull(isSuggestion));
    return json;
}

InboxEntity InboxEntity::fromJson(const QJsonObject &json)
{
    InboxEntity item;
    item.id = requireString(json, QStringLiteral("id"));
    item.title = requireString(json, QStringLiteral("title"));
    item.description = optionalString(json, QStringLiteral("description"));
    item.isPinned = optionalBool(json, QStringLiteral("is_pinned"));
    item.isSuggestion = optionalBool(json, QStringLiteral("is_suggestion"));
    const QJsonValue mail = json.value(QStringLiteral("linked_mail"));
    // An absent part leaves its field empty, but one that is present and malformed throws and so
    // rejects the whole item.
    if (!record::isAbsent(mail)) {
        item.linkedMail = linkedMailFromJson(record::objectFrom(mail, QStringLiteral("linked_mail")), true);
        // With a fixed offset the date yields its instant without consulting the local zone's
        // rules again, which adds up over a long list.
        item.linkedMail->date = withFixedOffset(item.linkedMail->date);
    }
    const QJsonValue message = json.value(QStringLiteral("linked_message"));
    if (!record::isAbsent(message)) {
        item.linkedMessage = linkedMessageFromJson(record::objectFrom(message, QStringLiteral("linked_message")), true);
        item.linkedMessage->date = withFixedOffset(item.linkedMessage->date);
    }
    const QJsonValue config = json.value(QStringLiteral("config"));
    if (!record::isAbsent(config))
        item.config = InboxConfigEntity::fromJson(record::objectFrom(config, QStringLiteral("config")));
    const QJsonValue suggestion = json.value(QStringLiteral("suggestion"));
    if (!record::isAbsent(suggestion))
        item.suggestion = std::make_shared<const InboxSuggestionEntity>(
            InboxSuggestionEntity::fromJson(record::objectFrom(suggestion, QStringLiteral("suggestion"))));
    return item;
}

QString InboxEntity::toString() const
{
    return QStringLiteral("InboxEntity(id: %1, title: %2, config: %3, suggestion: %4, isPinned: %5, isSuggestion: %6)")
        .arg(id, title, config ? config->toString() : QStringLiteral("null"),
             suggestion ? suggestion->toString() : QStringLiteral("null"), printable(isPinned), printable(isSuggestion));
}

// ---- list -----------------------------------------------------------------------------

QJsonObject InboxListEntity::toJson() const
{
    QJsonArray items;
    for (const InboxEntity &item : inboxes)
        items.append(item.toJson(true));
    QJsonArray dates;
    for (const QDateTime &date : separator)
        dates.append(record::isoDateTime(date));
    return QJsonObject{{QStringLiteral("inboxes"), items}, {QStringLiteral("separator"), dates}};
}

InboxListEntity InboxListEntity::fromJson(const QJsonObject &json)
{
    // Both keys are required even when their arrays would be empty. Text lacking one is rejected
    // whole, so that unrelated JSON is not mistaken for a day without items.
    if (!json.contains(QStringLiteral("inboxes")))
        throw TypeError(QStringLiteral("an inbox list needs \"inboxes\""));
    if (!json.contains(QStringLiteral("separator")))
        throw TypeError(QStringLiteral("an inbox list needs \"separator\""));
    InboxListEntity list;
    const QJsonArray items = record::arrayFrom(json.value(QStringLiteral("inboxes")), QStringLiteral("inboxes"));
    list.inboxes.reserve(items.size());
    for (const QJsonValue &value : items) {
        // Entries that are not objects are skipped silently, so the list can be shorter than the
        // stored array.
        if (!value.isObject())
            continue;
        try {
            list.inboxes.append(InboxEntity::fromJson(value.toObject()));
        } catch (const std::exception &) {
            // An item that does not read is left out; the others stay in order.
        }
    }
    for (const QJsonValue &value : record::arrayFrom(json.value(QStringLiteral("separator")), QStringLiteral("separator"))) {
        // Anything but a string becomes an invalid date and is dropped below with the unreadable
        // ones, without failing the list.
        const QDateTime date = value.isString() ? record::parseIsoDateTime(value.toString()) : QDateTime();
        if (date.isValid())
            list.separator.append(date);
    }
    return list;
}

QString InboxListEntity::toString() const
{
    // Gives counts alone, which keeps the text short however many items the day has.
    return QStringLiteral("InboxListEntity(inboxes: %1 items, separator: %2 dates)")
        .arg(inboxes.size())
        .arg(separator.size());
}

} // namespace quorin::inbox
