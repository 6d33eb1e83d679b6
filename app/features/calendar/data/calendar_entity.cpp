/*
 * Converts reminders and calendars to and from JSON, prints them and hashes them. A field table
 * for each type ties every member to its JSON key and value kind, and reading, writing and
 * printing all use that one table. Hashing does not: it lists the members by hand. The calendar
 * table reaches the reminder table through an adapter, for its list of default reminders.
 */
#include "app/features/calendar/data/calendar_entity.h"

#include "app/core/record/field_table.h"

namespace quorin {

namespace {

using namespace record;

const Field<EventReminderEntity> kReminderFields[] = {
    field<&EventReminderEntity::method, Text>("method", "method"),
    field<&EventReminderEntity::minutes, Optional<Integer>>("minutes", "minutes"),
};

// Lets a reminder be an element of a list field. It delegates to the free reminder functions, so a
// reminder inside a calendar has the same JSON as one on its own.
struct ReminderItem {
    static EventReminderEntity read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return eventReminderFromJson(objectFrom(value, where)); });
    }
    static QJsonValue write(const EventReminderEntity &reminder) { return eventReminderToJson(reminder); }
    static QString print(const EventReminderEntity &reminder) { return reminder.toString(); }
};

// A calendar's JSON names Microsoft "outlook", unlike the event record's "calendarType".
struct CalendarTypeItem {
    static CalendarEntityType read(const QJsonValue &value, const QString &where)
    {
        if (value.isString()) {
            if (value.toString() == QLatin1String("google"))
                return CalendarEntityType::google;
            if (value.toString() == QLatin1String("outlook"))
                return CalendarEntityType::microsoft;
        }
        // Values that are not text and unknown texts both end here, including "microsoft", which
        // is the enum's own name. The call must not return, because the function has no value to
        // give after it.
        unknownEnumValue(where, value, QStringLiteral("google, outlook"));
    }
    static QJsonValue write(CalendarEntityType type)
    {
        return type == CalendarEntityType::google ? QStringLiteral("google") : QStringLiteral("outlook");
    }
    static QString print(CalendarEntityType type) { return enumToString(type); }
};

// The first text of a row is the member's name and the second its JSON key, as with
// "backgroundColor" and "background_color". A new member needs a row here, or it is lost from the
// JSON and so from the cache, and it also has to be added to qHash below.
const Field<CalendarEntity> kCalendarFields[] = {
    field<&CalendarEntity::id, RequiredText>("id", "id"),
    field<&CalendarEntity::name, RequiredText>("name", "name"),
    field<&CalendarEntity::email, Text>("email", "email"),
    field<&CalendarEntity::backgroundColor, RequiredText>("backgroundColor", "background_color"),
    field<&CalendarEntity::foregroundColor, RequiredText>("foregroundColor", "foreground_color"),
    field<&CalendarEntity::defaultReminders, Optional<ListOf<ReminderItem>>>("defaultReminders",
                                                                             "default_reminders"),
    field<&CalendarEntity::owned, Flag>("owned", "owned"),
    field<&CalendarEntity::modifiable, Flag>("modifiable", "modifiable"),
    field<&CalendarEntity::shareable, Flag>("shareable", "shareable"),
    field<&CalendarEntity::removable, Flag>("removable", "removable"),
    field<&CalendarEntity::type, Optional<CalendarTypeItem>>("type", "type"),
};

} // namespace

QString EventReminderEntity::toString() const
{
    return printFields<EventReminderEntity>("EventReminderEntity", kReminderFields, *this);
}

size_t qHash(const EventReminderEntity &reminder, size_t seed) noexcept
{
    return hashFields(seed, reminder.method, reminder.minutes);
}

EventReminderEntity eventReminderFromJson(const QJsonObject &json)
{
    EventReminderEntity reminder;
    readFields<EventReminderEntity>(kReminderFields, json, reminder);
    return reminder;
}

QJsonObject eventReminderToJson(const EventReminderEntity &reminder)
{
    return writeFields<EventReminderEntity>(kReminderFields, reminder);
}

QString CalendarEntity::toString() const
{
    return printFields<CalendarEntity>("CalendarEntity", kCalendarFields, *this);
}

// Only an absent argument keeps the old colour; a present but empty text replaces it.
CalendarEntity CalendarEntity::withColors(const std::optional<QString> &background,
                                          const std::optional<QString> &foreground) const
{
    CalendarEntity copy = *this;
    if (background)
        copy.backgroundColor = *background;
    if (foreground)
        copy.foregroundColor = *foreground;
    return copy;
}

// Covers the same members as the defaulted operator==, so equal calendars have equal hashes. A
// changed name or colour therefore makes a different hash key, while calendarKey stays the same.
size_t qHash(const CalendarEntity &c, size_t seed) noexcept
{
    return hashFields(seed, c.id, c.name, c.email, c.backgroundColor, c.foregroundColor, c.defaultReminders, c.owned,
                      c.modifiable, c.shareable, c.removable, c.type);
}

CalendarEntity calendarFromJson(const QJsonObject &json)
{
    // The fields are read into a local object, so an exception from a bad field leaves nothing
    // half-read with the caller.
    CalendarEntity calendar;
    readFields<CalendarEntity>(kCalendarFields, json, calendar);
    return calendar;
}

QJsonObject calendarToJson(const CalendarEntity &calendar)
{
    return writeFields<CalendarEntity>(kCalendarFields, calendar);
}

// The same calendar id read through two accounts gives two different keys. The id "team" without
// an e-mail gives "teamnull".
QString calendarKey(const CalendarEntity &calendar)
{
    return calendar.id + calendar.email.value_or(QStringLiteral("null"));
}

} // namespace quorin
