#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

namespace quorin::calendar_engine {

// The engine's own reading of RRULE text: FREQ (DAILY, WEEKLY, MONTHLY, YEARLY),
// INTERVAL, COUNT, UNTIL, BYDAY, BYMONTH, BYMONTHDAY and BYSETPOS, on wall-clock times of
// the view's zone. Weeks begin on Sunday; WKST is not read.

// Cuts at every "=", ";" and ",": empty tokens between two separators stay, a trailing
// separator adds none.
QStringList splitRecurrenceRule(const QString &rule);

// The 21 positional parts of a token list ("" when absent); see recurrence_expansion.cpp.
std::array<QString, 21> recurrenceRuleParts(const QStringList &tokens);

// "yyyyMMddTHHmmss" (local) or with "Z" (UTC, brought to local time); "yyyyMMdd" is that
// date at 23:59:59 local. Invalid when unreadable.
QDateTime parseUntilDate(const QString &value);

// 1 (Monday) to 7 (Sunday) for a BYDAY value such as "MO" or "2MO" from a fixed table of
// the RFC codes (never the locale's names); 0 for a value with no known code.
int weekdayOfByDay(const QString &value);

// Why the expansion cannot go on with this rule (INTERVAL below 1, a weekly day list with
// no weekday, a month day that never occurs, a yearly BYDAY month outside 1 to 12, a number
// that is not one), or none for a rule it can expand.
std::optional<QString> recurrenceRuleProblem(const QString &rule);

// At most this many candidates per expansion; a loop that would need more stops there.
inline constexpr int kMaxRecurrenceCandidates = 200'000;

// The occurrence starts of a rule from series start S with wall-clock duration D that
// reach into [R0, R1], in increasing order. An empty or unusable rule, or an invalid
// start or range end, gives none.
QList<QDateTime> recurrenceOccurrences(const QString &rule, const QDateTime &S, std::chrono::milliseconds D,
                                       const QDateTime &R1, const QDateTime &R0);

// One occurrence item of `item` starting at T (a reading of the view's zone).
CalendarItem makeOccurrence(const CalendarItem &item, const QDateTime &T, const std::optional<QString> &viewZone);

// Appends the item's occurrences within [rangeStart, rangeEnd] to `output`, leaving out
// the dates of its exception dates. An item whose rule cannot be expanded shows once, as
// a single item.
void expandItemRecurrence(const CalendarItem &item, QList<CalendarItem> &output, const QDateTime &rangeStart,
                          const QDateTime &rangeEnd, const std::optional<QString> &viewZone);

} // namespace quorin::calendar_engine
