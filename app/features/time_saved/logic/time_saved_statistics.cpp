/*
 * Turns a period into bucket start dates and a length in days, and switch counts into hours saved.
 * The current day or time is passed in by the caller, so none of these functions reads the clock.
 * Counts are kept per ordered pair of actions: a single switch is added to a list, or the lists of
 * several buckets are merged, with both matching pairs by userActionKey. Neither step sorts, so
 * publishableCounts does the filtering and ordering. The hours are plain sums over a list and
 * don't depend on its order.
 */
#include "app/features/time_saved/logic/time_saved_statistics.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorin {

namespace {

// Midnight in local time, the default of this QDateTime constructor, so buckets begin with the
// user's own calendar day.
QDateTime midnightOf(QDate date)
{
    return QDateTime(date, QTime(0, 0));
}

QDate firstOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

// Built once on the first call; the returned reference stays valid because the list is static.
const QList<TimeSavedViewType> &timeSavedViewTypes()
{
    static const QList<TimeSavedViewType> periods{
        TimeSavedViewType::last7days,    TimeSavedViewType::last14days, TimeSavedViewType::last28days,
        TimeSavedViewType::last12weeks,  TimeSavedViewType::last12months, TimeSavedViewType::thisWeek,
        TimeSavedViewType::thisMonth,    TimeSavedViewType::thisYear,   TimeSavedViewType::total};
    return periods;
}

QString timeSavedViewTypeLabel(TimeSavedViewType period)
{
    switch (period) {
    case TimeSavedViewType::last7days: return QStringLiteral("Last 7 days");
    case TimeSavedViewType::last14days: return QStringLiteral("Last 14 days");
    case TimeSavedViewType::last28days: return QStringLiteral("Last 28 days");
    case TimeSavedViewType::last12weeks: return QStringLiteral("Last 12 weeks");
    case TimeSavedViewType::last12months: return QStringLiteral("Last 12 months");
    case TimeSavedViewType::thisWeek: return QStringLiteral("This Week");
    case TimeSavedViewType::thisMonth: return QStringLiteral("This Month");
    case TimeSavedViewType::thisYear: return QStringLiteral("This Year");
    case TimeSavedViewType::total: return QStringLiteral("Total");
    }
    return {};
}

// Gives the bucket starts in ascending order, each at local midnight. Only the total period uses
// `reference`.
QList<QDateTime> timeSavedBucketDates(TimeSavedViewType period, QDate reference, QDate today)
{
    QList<QDateTime> dates;
    // Counts down to one step before today, so today starts no bucket: with 7 and 1 on 10 May the
    // dates run from 3 May to 9 May, with 12 and 7 the last is 3 May.
    const auto daysBack = [&](int count, int step) {
        for (int k = count; k >= 1; --k)
            dates.append(midnightOf(today.addDays(-qint64(k) * step)));
    };
    // `first` must be the first day of a month; the current month is included.
    const auto monthsFrom = [&](QDate first) {
        for (QDate month = first; month <= firstOfMonth(today); month = month.addMonths(1))
            dates.append(midnightOf(month));
    };
    switch (period) {
    case TimeSavedViewType::last7days: daysBack(7, 1); break;
    case TimeSavedViewType::last14days: daysBack(14, 1); break;
    case TimeSavedViewType::last28days: daysBack(28, 1); break;
    case TimeSavedViewType::last12weeks: daysBack(12, 7); break;
    // Eleven months back plus the current month makes twelve buckets.
    case TimeSavedViewType::last12months: monthsFrom(firstOfMonth(today).addMonths(-11)); break;
    case TimeSavedViewType::thisWeek:
        // dayOfWeek() is 1 for Monday and 7 for Sunday, so the week starts on Monday: on a
        // Wednesday this goes back 2 days and gives three dates.
        for (QDate day = today.addDays(1 - today.dayOfWeek()); day <= today; day = day.addDays(1))
            dates.append(midnightOf(day));
        break;
    case TimeSavedViewType::thisMonth:
        for (QDate day = firstOfMonth(today); day <= today; day = day.addDays(1))
            dates.append(midnightOf(day));
        break;
    case TimeSavedViewType::thisYear: monthsFrom(QDate(today.year(), 1, 1)); break;
    case TimeSavedViewType::total: {
        // Counts both end days, so a reference of today gives 1. A reference after today gives
        // zero or less, and the list stays empty.
        const qint64 n = reference.daysTo(today) + 1;
        if (n <= 0)
            break;
        if (n <= 7) {
            for (qint64 k = 0; k < n; ++k)
                dates.append(midnightOf(reference.addDays(k)));
        } else if (n <= 84) {
            // Rounds up so a partial week gets its own bucket: 8 days give 2 weeks, 84 give 12.
            // Weeks are counted from the reference date, not from Monday.
            const qint64 weeks = (n + 6) / 7;
            for (qint64 k = 0; k < weeks; ++k)
                dates.append(midnightOf(reference.addDays(7 * k)));
        } else {
            // The first bucket starts on the first of the reference's month, which may lie before
            // the reference itself.
            monthsFrom(firstOfMonth(reference));
        }
        break;
    }
    }
    return dates;
}

qint64 userAgeInDays(const std::optional<QDateTime> &createdAt, const QDateTime &now)
{
    if (!createdAt || !createdAt->isValid())
        return 1;
    // Compares local calendar dates, not elapsed hours: created at 23:59 yesterday and seen at
    // 00:01 today gives 2.
    return createdAt->toLocalTime().date().daysTo(now.toLocalTime().date()) + 1;
}

qint64 periodLengthInDays(TimeSavedViewType period, QDate reference, QDate today)
{
    qint64 days = 1;
    switch (period) {
    case TimeSavedViewType::last7days: days = 7; break;
    case TimeSavedViewType::last14days: days = 14; break;
    case TimeSavedViewType::last28days: days = 28; break;
    case TimeSavedViewType::last12weeks: days = 84; break;
    case TimeSavedViewType::last12months: days = 365; break;
    case TimeSavedViewType::thisWeek: days = today.dayOfWeek(); break;
    case TimeSavedViewType::thisMonth: days = today.day(); break;
    case TimeSavedViewType::thisYear: days = today.dayOfYear(); break;
    case TimeSavedViewType::total: days = reference.daysTo(today) + 1; break;
    }
    // Keeps the result at 1 or more, also for a total whose reference lies after today, so it can
    // serve as a divisor.
    return std::max<qint64>(1, days);
}

qint64 totalSwitchCount(const QList<UserActionSwitchCountEntity> &list)
{
    qint64 sum = 0;
    for (const UserActionSwitchCountEntity &entry : list)
        sum += entry.count;
    return sum;
}

double lowFocusHours(const QList<UserActionSwitchCountEntity> &list)
{
    double seconds = 0;
    for (const UserActionSwitchCountEntity &entry : list)
        seconds += entry.totalLowFocusDuration;
    return seconds / 3600.0;
}

double lowFocusHoursSaved(const QList<UserActionSwitchCountEntity> &list)
{
    return 0.15 * lowFocusHours(list);
}

double switchHoursSaved(const QList<UserActionSwitchCountEntity> &list)
{
    return double(totalSwitchCount(list)) * 5.0 / 3600.0;
}

// Adds 15% of the low-focus time to 5 seconds per switch: 7200 low-focus seconds and 720 switches
// give 0.3 + 1.0 = 1.3 hours.
double timeSavedHours(const QList<UserActionSwitchCountEntity> &list)
{
    return lowFocusHoursSaved(list) + switchHoursSaved(list);
}

qint64 lowFocusSeconds(const UserActionEntity &previous, const UserActionEntity &next)
{
    if (!previous.createdAt || !next.createdAt)
        return 0;
    const qint64 gapMs = previous.createdAt->msecsTo(*next.createdAt);
    // A gap of exactly 570000 ms still counts as 570 seconds; one millisecond more counts as a
    // flat 300.
    if (gapMs > 570000)
        return 300;
    // Drops the fraction of a second, and gives 0 when `next` is dated before `previous`.
    return std::max<qint64>(0, gapMs / 1000);
}

QList<UserActionSwitchCountEntity> publishableCounts(QList<UserActionSwitchCountEntity> list)
{
    list.removeIf([](const UserActionSwitchCountEntity &entry) {
        return isUnattributableAction(entry.prevAction) || isUnattributableAction(entry.nextAction);
    });
    // Highest count first; equal counts fall back to the id, so the order doesn't depend on how
    // the list was put together.
    std::stable_sort(list.begin(), list.end(), [](const UserActionSwitchCountEntity &a, const UserActionSwitchCountEntity &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.id() < b.id();
    });
    return list;
}

QList<UserActionSwitchCountEntity> withSwitchCounted(QList<UserActionSwitchCountEntity> list, const UserActionEntity &previous,
                                                     const UserActionEntity &next, qint64 seconds)
{
    const QString prevKey = userActionKey(previous);
    const QString nextKey = userActionKey(next);
    bool found = false;
    for (UserActionSwitchCountEntity &entry : list) {
        // Direction matters: a switch from A to B and one from B to A are separate entries.
        if (userActionKey(entry.prevAction) == prevKey && userActionKey(entry.nextAction) == nextKey) {
            entry.count += 1;
            entry.totalLowFocusDuration += double(seconds);
            found = true;
        }
    }
    if (!found)
        list.append(UserActionSwitchCountEntity{1, previous, next, double(seconds)});
    return list;
}

QList<UserActionSwitchCountEntity> aggregateCounts(const QList<QList<UserActionSwitchCountEntity>> &buckets)
{
    QList<UserActionSwitchCountEntity> merged;
    // Holds indexes into `merged` rather than pointers, since appending can move its elements.
    QHash<QString, qsizetype> positions;
    for (const QList<UserActionSwitchCountEntity> &bucket : buckets) {
        for (const UserActionSwitchCountEntity &entry : bucket) {
            const QString key = userActionKey(entry.prevAction) + QLatin1Char('-') + userActionKey(entry.nextAction);
            const auto found = positions.constFind(key);
            if (found == positions.constEnd()) {
                positions.insert(key, merged.size());
                merged.append(entry);
            } else {
                // The first entry met for a pair keeps its place and actions, and later ones add
                // only their numbers: counts of 2 and 3 in two buckets become 5.
                UserActionSwitchCountEntity &held = merged[*found];
                held.count += entry.count;
                held.totalLowFocusDuration += entry.totalLowFocusDuration;
            }
        }
    }
    return merged;
}

} // namespace quorin
