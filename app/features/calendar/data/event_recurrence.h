#pragma once

#include "app/core/time/recurrence_options.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDate>
#include <QString>

#include <optional>

namespace quorin {

// A Google rule line in the explicit form the calendar engine expands: a monthly rule
// without BYDAY and BYMONTHDAY gets the start's day, a yearly one the start's month and
// day, and a numbered BYDAY (2MO) becomes the weekday with a BYSETPOS.
QString normaliseRecurrenceRule(const QString &ruleLine, const QDateTime &start);
// The event's Google event with its first rule line normalised (and only that line), or
// none for an Outlook event.
std::optional<GoogleEvent> googleEventWithExplicitRule(const EventEntity &event);

// An Outlook pattern as a rule. Throws RecurrenceError for a weekday, first day of the
// week or (where it is used) index that has no name.
RecurrenceRule outlookRecurrenceToRule(const PatternedRecurrence &recurrence);
// A rule as an Outlook pattern with its range; `startDate` is "yyyy-MM-dd".
PatternedRecurrence ruleToOutlookRecurrence(const std::optional<QString> &timeZone, const RecurrenceRule &rule,
                                            const std::optional<QString> &startDate);
// The RRULE line of an event (an Outlook pattern rendered with UNTIL in UTC), or none.
std::optional<QString> recurrenceRuleLine(const EventEntity &event);

// The month and day of a day of the year (below 1 counts back from the year's end).
QDate yearDayToMonthDay(int dayOfYear, int year = 2025);
// The rule of a series whose occurrence moved from `before` to `after`: every BY value
// that named the old day, week, month or weekday names the new one.
RecurrenceRule reanchorRule(const RecurrenceRule &rule, QDate before, QDate after);

} // namespace quorin
