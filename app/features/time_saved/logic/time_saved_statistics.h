#pragma once

// The periods, their chart buckets and the formulas that turn switch counts into hours
// and money saved.

#include "app/core/time_saved_view_type.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

inline constexpr double kDefaultHourlyWage = 50;

// The nine periods in declaration order.
const QList<TimeSavedViewType> &timeSavedViewTypes();
// "Last 7 days", ..., "This Week", ..., "Total".
QString timeSavedViewTypeLabel(TimeSavedViewType period);

// The start of every chart bucket of `period`, oldest first; `reference` is the date the
// user was created (today when unknown). Days are calendar days at local midnight.
QList<QDateTime> timeSavedBucketDates(TimeSavedViewType period, QDate reference, QDate today = QDate::currentDate());

// Whole days from the user's creation to now, plus one; one for a user without a date.
// The savings sentence, the share card and the title-bar button all count with it.
qint64 userAgeInDays(const std::optional<QDateTime> &createdAt, const QDateTime &now = QDateTime::currentDateTime());

// The days a period spans, for the share of a working week the savings make up. At least
// one, so a period that has not begun yet divides by a whole day.
qint64 periodLengthInDays(TimeSavedViewType period, QDate reference, QDate today = QDate::currentDate());

qint64 totalSwitchCount(const QList<UserActionSwitchCountEntity> &list);
double lowFocusHours(const QList<UserActionSwitchCountEntity> &list);
double lowFocusHoursSaved(const QList<UserActionSwitchCountEntity> &list);
double switchHoursSaved(const QList<UserActionSwitchCountEntity> &list);
double timeSavedHours(const QList<UserActionSwitchCountEntity> &list);

// The low-focus time a switch costs: the gap between the two actions, at most 9.5
// minutes; a longer gap counts as 5 minutes. Whole seconds, truncated.
qint64 lowFocusSeconds(const UserActionEntity &previous, const UserActionEntity &next);

// The list sorted by count, highest first (ties by pair id), without pairs that have an
// unattributable action.
QList<UserActionSwitchCountEntity> publishableCounts(QList<UserActionSwitchCountEntity> list);
// Adds one switch of the pair to the list: the pair's entry gains one and the seconds,
// or a new entry with count one stands at the end.
QList<UserActionSwitchCountEntity> withSwitchCounted(QList<UserActionSwitchCountEntity> list, const UserActionEntity &previous,
                                                     const UserActionEntity &next, qint64 seconds);
// One entry per pair over all buckets, in order of first appearance, counts and seconds
// summed.
QList<UserActionSwitchCountEntity> aggregateCounts(const QList<QList<UserActionSwitchCountEntity>> &buckets);

} // namespace quorin
