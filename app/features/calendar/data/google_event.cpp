/*
 * Wraps a Google Calendar event as its raw JSON and gives typed reads on top of it. Reading starts
 * in fromJson, which checks the known fields, throws on a wrong one and then hands the untouched
 * JSON to the constructor. The constructor works out the often-read values once, into a Read block
 * that copies of the event share. Changes go through with and without, which build a new event and
 * so a new Read, and this keeps the block in step with the JSON. toJson writes the dates in one
 * fixed form, on a copy.
 */
#include "app/features/calendar/data/google_event.h"

#include "app/core/record/enum_names.h"
#include "app/core/record/record_fields.h"
#include "app/features/calendar/data/calendar_enums.h"

#include <algorithm>

namespace quorin {

namespace {

using namespace record;

// fromJson is where a wrong type in these fields throws; text() just answers nullopt for a number
// or a list. A text field that must be refused when malformed has to be named here.
const char *const kTextKeys[] = {"id", "status", "summary", "description", "location", "colorId",
                                 "recurringEventId", "kind", "hangoutLink", "iCalUID"};
// Shared by fromJson, which checks these fields, and toJson, which rewrites them, so a key added
// here gets both.
const char *const kDateTimeKeys[] = {"start", "end", "originalStartTime"};

// Only checks: the parsed values are dropped, and dateTimeOf parses them again from the held JSON.
// All three members are optional, so an empty object passes, and so does one with both date and
// dateTime. `where` leads the path in the message, as in "start.date".
void checkDateTime(const QJsonValue &value, const QString &where)
{
    const QJsonObject object = objectFrom(value, where);
    const QJsonValue date = object.value(QLatin1String("date"));
    if (!isAbsent(date) && !QDate::fromString(stringFrom(date, where + QStringLiteral(".date")), Qt::ISODate).isValid())
        throw FormatError(QStringLiteral("\"%1.date\" is not a date").arg(where));
    const QJsonValue dateTime = object.value(QLatin1String("dateTime"));
    if (!isAbsent(dateTime))
        dateTimeFrom(dateTime, where + QStringLiteral(".dateTime"));
    const QJsonValue zone = object.value(QLatin1String("timeZone"));
    if (!isAbsent(zone))
        stringFrom(zone, where + QStringLiteral(".timeZone"));
}

// An absent list passes, while a single entry that is no object makes the whole read throw, with
// its position in the path.
void checkObjects(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (isAbsent(value))
        return;
    const QJsonArray items = arrayFrom(value, key);
    for (qsizetype i = 0; i < items.size(); ++i)
        objectFrom(items.at(i), itemPath(key, i));
}

// Rewrites members that are texts and leaves the rest, such as timeZone, as they are. A dateTime
// of 2024-05-01T10:00:00+02:00 becomes 2024-05-01T08:00:00.000Z: the same instant, without its
// offset.
QJsonValue normalisedDateTime(const QJsonValue &value)
{
    QJsonObject object = value.toObject();
    const QJsonValue date = object.value(QLatin1String("date"));
    if (date.isString()) {
        const QDate day = QDate::fromString(date.toString(), Qt::ISODate);
        object.insert(QStringLiteral("date"), day.toString(QStringLiteral("yyyy-MM-dd")));
    }
    const QJsonValue dateTime = object.value(QLatin1String("dateTime"));
    if (dateTime.isString())
        object.insert(QStringLiteral("dateTime"), isoDateTime(parseIsoDateTime(dateTime.toString()).toUTC()));
    return object;
}

} // namespace

// Held through a pointer to const, so copying an event shares these values instead of copying
// them. The constructor is the one place that fills them.
struct GoogleEvent::Read {
    std::optional<QString> id;
    std::optional<qint64> sequence;
    // False when "sequence" is there but no whole number: the accessor then fails as the
    // reading does.
    bool sequenceRead = true;
    std::optional<GoogleEventDateTime> start;
    std::optional<GoogleEventDateTime> end;
    bool everyAttendeeDeclined = false;
};

GoogleEvent::GoogleEvent(QJsonObject json) : m_json(std::move(json))
{
    auto read = std::make_shared<Read>();
    // text, dateTimeOf and array read m_json, so it must be set by now; m_read is assigned last,
    // once the block is complete.
    read->id = text(QStringLiteral("id"));
    const QJsonValue sequence = m_json.value(QLatin1String("sequence"));
    if (sequence.isDouble()) {
        // with() takes values unchecked, so a sequence such as 1.5 can arrive here. The error is
        // held back so that the event can still be built, and sequence() raises it when asked.
        try {
            read->sequence = intFrom(sequence, QStringLiteral("sequence"));
        } catch (...) {
            read->sequenceRead = false;
        }
    }
    read->start = dateTimeOf(QStringLiteral("start"));
    read->end = dateTimeOf(QStringLiteral("end"));
    const QJsonArray attendees = array(QStringLiteral("attendees"));
    // The empty list is tested apart because all_of is true for it. A missing or unknown
    // responseStatus counts as needsAction, so one such attendee makes the result false.
    read->everyAttendeeDeclined =
        !attendees.isEmpty() && std::all_of(attendees.cbegin(), attendees.cend(), [](const QJsonValue &item) {
            const QString status = item.toObject().value(QLatin1String("responseStatus")).toString();
            return enumFromName<EventAttendeeResponseStatus>(status).value_or(EventAttendeeResponseStatus::needsAction)
                == EventAttendeeResponseStatus::declined;
        });
    m_read = std::move(read);
}

std::optional<QString> GoogleEvent::id() const
{
    // A default-made event has no Read block, which is why the accessors test m_read first.
    return m_read ? m_read->id : std::nullopt;
}

bool GoogleEvent::everyAttendeeDeclined() const
{
    return m_read && m_read->everyAttendeeDeclined;
}

const QString *GoogleEvent::heldId() const
{
    // Points into the shared Read block, so it must not be kept after the last event holding that
    // block is gone or assigned over.
    return m_read && m_read->id ? &*m_read->id : nullptr;
}

std::optional<GoogleEventDateTime> GoogleEvent::start() const
{
    return m_read ? m_read->start : std::nullopt;
}

std::optional<GoogleEventDateTime> GoogleEvent::end() const
{
    return m_read ? m_read->end : std::nullopt;
}

GoogleEvent GoogleEvent::fromJson(const QJsonObject &json)
{
    for (const char *key : kTextKeys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (!isAbsent(value))
            stringFrom(value, QLatin1String(key));
    }
    for (const char *key : kDateTimeKeys) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (!isAbsent(value))
            checkDateTime(value, QLatin1String(key));
    }
    if (const QJsonValue value = json.value(QLatin1String("recurrence")); !isAbsent(value))
        stringListFrom(value, QStringLiteral("recurrence"));
    if (const QJsonValue value = json.value(QLatin1String("sequence")); !isAbsent(value))
        intFrom(value, QStringLiteral("sequence"));
    if (const QJsonValue value = json.value(QLatin1String("guestsCanModify")); !isAbsent(value))
        boolFrom(value, QStringLiteral("guestsCanModify"));
    for (const char *key : {"conferenceData", "organizer"}) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (!isAbsent(value))
            objectFrom(value, QLatin1String(key));
    }
    checkObjects(json, QStringLiteral("attendees"));
    checkObjects(json, QStringLiteral("attachments"));
    if (const QJsonValue value = json.value(QLatin1String("reminders")); !isAbsent(value)) {
        const QJsonObject reminders = objectFrom(value, QStringLiteral("reminders"));
        if (const QJsonValue useDefault = reminders.value(QLatin1String("useDefault")); !isAbsent(useDefault))
            boolFrom(useDefault, QStringLiteral("reminders.useDefault"));
        checkObjects(reminders, QStringLiteral("overrides"));
    }
    // The JSON goes in exactly as received; the checks above only decide whether it gets this far.
    return GoogleEvent(json);
}

QJsonObject GoogleEvent::toJson() const
{
    QJsonObject json = m_json;
    for (const char *key : kDateTimeKeys) {
        const QString name = QLatin1String(key);
        if (json.value(name).isObject())
            json.insert(name, normalisedDateTime(json.value(name)));
    }
    return json;
}

std::optional<QString> GoogleEvent::text(const QString &key) const
{
    const QJsonValue value = m_json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> GoogleEvent::flag(const QString &key) const
{
    const QJsonValue value = m_json.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint64> GoogleEvent::sequence() const
{
    // A number that failed in the constructor goes on to the second intFrom call below, which
    // throws to the caller. A default-made event goes the same way and gets nullopt, as its JSON
    // is empty.
    if (m_read && m_read->sequenceRead)
        return m_read->sequence;
    const QJsonValue value = m_json.value(QLatin1String("sequence"));
    if (!value.isDouble())
        return std::nullopt;
    return intFrom(value, QStringLiteral("sequence"));
}

std::optional<QStringList> GoogleEvent::recurrence() const
{
    const QJsonValue value = m_json.value(QLatin1String("recurrence"));
    if (!value.isArray())
        return std::nullopt;
    return stringListFrom(value, QStringLiteral("recurrence"));
}

std::optional<GoogleEventDateTime> GoogleEvent::dateTimeOf(const QString &key) const
{
    const QJsonValue value = m_json.value(key);
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    GoogleEventDateTime result;
    // A text that is no date gives a set optional holding an invalid QDate, not nullopt. fromJson
    // refuses such a text, but with() does not.
    if (const QJsonValue date = object.value(QLatin1String("date")); date.isString())
        result.date = QDate::fromString(date.toString(), Qt::ISODate);
    if (const QJsonValue dateTime = object.value(QLatin1String("dateTime")); dateTime.isString())
        result.dateTime = parseIsoDateTime(dateTime.toString());
    if (const QJsonValue zone = object.value(QLatin1String("timeZone")); zone.isString())
        result.timeZone = zone.toString();
    return result;
}

GoogleEvent GoogleEvent::with(const QString &key, const QJsonValue &value) const
{
    QJsonObject json = m_json;
    // The new value skips the checks of fromJson. An undefined value removes the key, as
    // QJsonObject::insert does.
    json.insert(key, value);
    return GoogleEvent(json);
}

GoogleEvent GoogleEvent::without(const QString &key) const
{
    QJsonObject json = m_json;
    json.remove(key);
    return GoogleEvent(json);
}

QJsonObject googleEventDateTimeToJson(const GoogleEventDateTime &value)
{
    QJsonObject json;
    if (value.date)
        json.insert(QStringLiteral("date"), value.date->toString(QStringLiteral("yyyy-MM-dd")));
    if (value.dateTime)
        json.insert(QStringLiteral("dateTime"), isoDateTime(value.dateTime->toUTC()));
    if (value.timeZone)
        json.insert(QStringLiteral("timeZone"), *value.timeZone);
    return json;
}

GoogleEvent copyGoogleEvent(const GoogleEvent &event, const QJsonObject &replacements, bool removeConference)
{
    GoogleEvent copy = event;
    // This drops the old event's values and runs before the replacements, so a replacement naming
    // one of these keys is still put in.
    for (const char *key : {"birthdayProperties", "focusTimeProperties", "outOfOfficeProperties"})
        copy = copy.without(QLatin1String(key));
    for (auto it = replacements.begin(); it != replacements.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue &value = it.value();
        // Empty means "remove" for these keys alone: {"id": "", "summary": ""} drops the id but
        // keeps an empty summary.
        const bool clearingText = (key == QLatin1String("id") || key == QLatin1String("iCalUID")
                                   || key == QLatin1String("recurringEventId"))
            && value.isString() && value.toString().isEmpty();
        const bool clearingRecurrence = key == QLatin1String("recurrence") && value.isArray() && value.toArray().isEmpty();
        copy = clearingText || clearingRecurrence ? copy.without(key) : copy.with(key, value);
    }
    // Runs last, so it wins over a "conferenceData" among the replacements.
    if (removeConference)
        copy = copy.without(QStringLiteral("conferenceData"));
    return copy;
}

} // namespace quorin
