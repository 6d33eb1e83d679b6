#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace quorin {

// Date operations of the calendar: plain local date-times, most comparisons at day
// precision, differences and additions on the wall clock wherever a change of the UTC
// offset could otherwise move a day boundary.

// Wall-clock difference from a to b: the elapsed time plus the change of UTC offset (a
// Saturday noon to Sunday noon across the spring change is 24 hours).
std::chrono::milliseconds dstAwareDifference(const QDateTime &a, const QDateTime &b);
// `from` moved by a wall-clock duration (the inverse of dstAwareDifference).
QDateTime addWallClock(const QDateTime &from, std::chrono::milliseconds duration);
// Whole days of a duration, truncated towards zero.
qint64 wholeDays(std::chrono::milliseconds duration);

// Equal, or both present on the same date; false when only one is present.
bool isSameDay(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);
// Equal (both absent included), or both present with the same date, hour and minute.
bool isSameDateTimeToMinute(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b);
// d's date at 23:59:59, local.
QDateTime endOfDay(const QDateTime &d);
// d no later than limit's date.
bool isSameOrBeforeDate(const QDateTime &limit, const QDateTime &d);
// d no earlier than limit's date.
bool isSameOrAfterDate(const QDateTime &limit, const QDateTime &d);
// d between the dates of a and b (in either order), both dates included.
bool isDateWithinRange(const QDateTime &a, const QDateTime &b, const std::optional<QDateTime> &d);
// The index of the first of `dates` on d's date, or -1 (also when d lies outside them).
int indexOfDateInView(const QList<QDateTime> &dates, const QDateTime &d);
// The index of the first of `dates` on d's date or after d, or -1 when d lies outside.
int indexOfDateOnOrAfter(const QList<QDateTime> &dates, const QDateTime &d);
// The item starts before the range and ends no later than the range end's date.
bool continuesFromBeforeRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                              const QDateTime &rangeEnd);
// The item starts no earlier than the range start's date and ends after the range end.
bool continuesPastRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                        const QDateTime &rangeEnd);
QDateTime clampDate(const QDateTime &min, const QDateTime &max, const QDateTime &d);
QDateTime previousMonthStart(const QDateTime &d);
QDateTime nextMonthStart(const QDateTime &d);
QDateTime lastDateOfMonth(const QDateTime &d);
// ISO 8601 week number.
int weekNumberOf(const QDateTime &d);
// The length of one time slot in minutes for a slot interval: a divisor of a day.
int minutesPerSlot(int intervalMinutes);
// Vertical offset of a time of day in the day views (the slots start at hour 0).
double timeToOffset(std::chrono::milliseconds timeOfDay, double minuteHeight);

// "h:mm a", or "h a" on the full hour, in the default formatting locale: "9 AM", "9:30 AM".
QString formatShortTime(const QDateTime &t);
// The wall reading of d formatted with a date pattern ("E, MMM d") in the default
// formatting locale.
QString formatDatePattern(const QDateTime &d, const QString &pattern);
// d formatted with a date pattern: an empty pattern gives "", a pattern that does not
// begin with an ASCII letter is a fixed label; patterns of numbers and times (beginning
// with h, H, d, D, y, c, m, s, S, k or K, or exactly "M" or "MM") use the default
// locale, the others (weekday and month names) the given one ("de", "en_US").
QString formatWithDatePattern(const QDateTime &d, const QString &pattern, const QString &locale);
QString joinFormattedDateParts(const QDateTime &d, const QStringList &patterns, const QString &locale);
// d formatted with the best pattern of a skeleton ("yMMMEd") in the default locale.
QString formatWithSkeleton(const QDateTime &d, const QString &skeleton);
// Right to left for "ar" only.
Qt::LayoutDirection textDirectionForLocale(const QString &languageCode);

} // namespace quorin
