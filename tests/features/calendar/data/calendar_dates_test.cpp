// Date operations of the calendar in Europe/Berlin: day precision, wall-clock steps over
// daylight-saving changes, week numbers, slots and formatting.

#include "app/core/time/calendar_dates.h"
#include "app/core/time/zone_names.h"
#include "tests/features/calendar/data/pinned_zone.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// Qt::LocalTime ties each value to the process zone, so the daylight-saving expectations below
// hold only while that zone is Europe/Berlin.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace

TEST(CalendarDates, WallClockDifferencesOverDaylightSavingChanges)
{
    // Clocks jump from 02:00 to 03:00 on 30 March 2025, so noon to noon is 24 hours on the wall
    // clock but only 23 elapsed hours, as the msecsTo check shows.
    EXPECT_EQ(dstAwareDifference(at(2025, 3, 29, 12), at(2025, 3, 30, 12)), 24h);
    EXPECT_EQ(at(2025, 3, 29, 12).msecsTo(at(2025, 3, 30, 12)), 23 * 3600 * 1000);
    EXPECT_EQ(dstAwareDifference(at(2025, 10, 25, 12), at(2025, 10, 26, 12)), 24h);
    EXPECT_EQ(addWallClock(at(2025, 3, 29, 12), 24h), at(2025, 3, 30, 12));
    // -47 hours is about -1.96 days; cutting towards zero gives -1, where rounding down would give
    // -2.
    EXPECT_EQ(wholeDays(-47h), -1);
}

TEST(CalendarDates, DayPrecisionComparisons)
{
    EXPECT_FALSE(isSameDay(std::nullopt, at(2025, 5, 1)));
    EXPECT_TRUE(isSameDay(std::nullopt, std::nullopt));
    EXPECT_TRUE(isSameDay(at(2025, 5, 1, 1), at(2025, 5, 1, 23)));
    EXPECT_TRUE(isSameDateTimeToMinute(at(2025, 5, 1, 9, 30).addSecs(59), at(2025, 5, 1, 9, 30)));
    EXPECT_FALSE(isSameDateTimeToMinute(at(2025, 5, 1, 9, 30), at(2025, 5, 1, 9, 31)));
    EXPECT_TRUE(isDateWithinRange(at(2025, 5, 31), at(2025, 5, 1), at(2025, 5, 31, 23)));
    // A missing end gives false although the date lies after the start, so a null bound does not
    // mean an open-ended range.
    EXPECT_FALSE(isDateWithinRange(at(2025, 5, 31), at(2025, 5, 1), std::nullopt));
    EXPECT_TRUE(isSameOrBeforeDate(at(2025, 5, 2), at(2025, 5, 2, 23)));
    // The second argument is tested against the first: 1 May is not on or after 2 May. Read the
    // other way round, the answer would be true.
    EXPECT_FALSE(isSameOrAfterDate(at(2025, 5, 2, 12), at(2025, 5, 1, 23)));
    EXPECT_EQ(endOfDay(at(2025, 5, 2, 9)), QDateTime(QDate(2025, 5, 2), QTime(23, 59, 59), Qt::LocalTime));
    // The value to clamp comes last, after the lower and upper bounds; one equal to a bound or
    // between them comes back unchanged.
    EXPECT_EQ(clampDate(at(2025, 1, 1), at(2025, 2, 1), at(2025, 1, 1)), at(2025, 1, 1));
    EXPECT_EQ(clampDate(at(2025, 1, 1), at(2025, 2, 1), at(2025, 2, 1)), at(2025, 2, 1));
    EXPECT_EQ(clampDate(at(2025, 1, 1), at(2025, 2, 1), at(2025, 1, 5)), at(2025, 1, 5));
    EXPECT_TRUE(continuesFromBeforeRange(at(2025, 1, 1), at(2025, 1, 3), at(2025, 1, 2), at(2025, 1, 8)));
    EXPECT_TRUE(continuesPastRange(at(2025, 1, 7), at(2025, 1, 9), at(2025, 1, 2), at(2025, 1, 8)));
}

TEST(CalendarDates, IndexesInAViewAcrossTheAutumnChange)
{
    const QList<QDateTime> week = {at(2025, 10, 25), at(2025, 10, 26), at(2025, 10, 27)};
    EXPECT_EQ(indexOfDateInView(week, at(2025, 10, 26, 23)), 1);
    EXPECT_EQ(indexOfDateInView(week, at(2025, 10, 28)), -1);
    EXPECT_EQ(indexOfDateOnOrAfter(week, at(2025, 10, 27, 23, 30)), 2);
    // The last day of this view has 25 hours.
    const QList<QDateTime> weekend = {at(2025, 10, 25), at(2025, 10, 26)};
    // With the repeated hour, 23:30 on 26 October is 24.5 hours after midnight. A day taken as 24
    // hours would put it past the view and give -1.
    EXPECT_EQ(indexOfDateOnOrAfter(weekend, at(2025, 10, 26, 23, 30)), 1);
    EXPECT_EQ(indexOfDateOnOrAfter(week, at(2025, 10, 28)), -1);
    EXPECT_EQ(indexOfDateOnOrAfter(week, at(2025, 10, 24, 23)), -1);
}

TEST(CalendarDates, MonthsAndWeeks)
{
    EXPECT_EQ(previousMonthStart(at(2024, 1, 15)), at(2023, 12, 1));
    EXPECT_EQ(nextMonthStart(at(2024, 12, 31)), at(2025, 1, 1));
    EXPECT_EQ(lastDateOfMonth(at(2024, 2, 10)), at(2024, 2, 29));
    // ISO weeks belong to the year of their Thursday: 31 December 2024 shares a week with Thursday
    // 2 January 2025, hence week 1, while 1 January 2021 is a Friday in week 53 of 2020.
    EXPECT_EQ(weekNumberOf(at(2024, 12, 31)), 1);
    EXPECT_EQ(weekNumberOf(at(2021, 1, 1)), 53);
    EXPECT_EQ(weekNumberOf(at(2023, 1, 1)), 52);
    // This Monday is 91 calendar days after the start of week 1, so 13 full weeks have passed.
    // Counting elapsed hours would lose one to the March change and give 90 days, and so week 13.
    EXPECT_EQ(weekNumberOf(at(2025, 3, 31)), 14);
}

TEST(CalendarDates, SlotsAndOffsets)
{
    // Up to 100, each expected length is the smallest divisor of the 1440-minute day not below the
    // input, so 7 gives 8 and 50 gives 60. The out-of-range 2000 and -5 give 60.
    const std::pair<int, int> cases[] = {{60, 60}, {45, 45}, {7, 8}, {25, 30}, {50, 60}, {100, 120}, {2000, 60}, {-5, 60}};
    for (const auto &[interval, minutes] : cases)
        EXPECT_EQ(minutesPerSlot(interval), minutes) << interval;
    // Only whole minutes count: 90 times 2.0 is 180, and the 59 seconds add nothing.
    EXPECT_DOUBLE_EQ(timeToOffset(90min + 59s, 2.0), 180.0);
}

TEST(CalendarDates, Formatting)
{
    EXPECT_EQ(formatShortTime(at(2025, 9, 17, 9)), QStringLiteral("9 AM"));
    EXPECT_EQ(formatShortTime(at(2025, 9, 17, 21, 30)), QStringLiteral("9:30 PM"));
    EXPECT_EQ(formatWithDatePattern(at(2025, 9, 17), QStringLiteral("1st"), QStringLiteral("de")), QStringLiteral("1st"));
    EXPECT_EQ(formatWithDatePattern(at(2025, 9, 17), QString(), QStringLiteral("de")), QString());
    EXPECT_EQ(formatWithDatePattern(at(2025, 9, 17), QStringLiteral("EE"), QStringLiteral("de")), QStringLiteral("Mi."));
    EXPECT_EQ(formatWithDatePattern(at(2025, 9, 17), QStringLiteral("d"), QStringLiteral("de")), QStringLiteral("17"));
    // Each part is formatted alone and joined in the given order, so the month stays ahead of the
    // day even in German.
    EXPECT_EQ(joinFormattedDateParts(at(2025, 9, 17), {QStringLiteral("MMM"), QStringLiteral(" "), QStringLiteral("d")},
                                     QStringLiteral("de")),
              QStringLiteral("Sept. 17"));
    EXPECT_EQ(textDirectionForLocale(QStringLiteral("ar")), Qt::RightToLeft);
    EXPECT_EQ(textDirectionForLocale(QStringLiteral("he")), Qt::LeftToRight);
}

TEST(ZoneNames, IanaAndWindowsNamesWithoutThrowing)
{
    EXPECT_EQ(ianaNameForProviderZone(QStringLiteral("Europe/Lisbon")), QStringLiteral("Europe/Lisbon"));
    EXPECT_EQ(ianaNameForProviderZone(QStringLiteral("W. Europe Standard Time")), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(ianaNameForProviderZone(QStringLiteral("Pacific Standard Time")), QStringLiteral("America/Los_Angeles"));
    // Unknown names and bare offsets give no value, so callers have to handle the empty result
    // instead of an exception.
    EXPECT_EQ(ianaNameForProviderZone(QStringLiteral("Mars Standard Time")), std::nullopt);
    EXPECT_EQ(ianaNameForProviderZone(QStringLiteral("UTC+05:00")), std::nullopt);
    EXPECT_EQ(ianaNameForProviderZone(QString()), std::nullopt);
}
