// The date rules of the calendar toolbars: quarter hours, week starts and the steps of
// Previous, Next and the arrow keys, which count calendar days.

#include "app/features/calendar/view/calendar_navigation.h"
#include "calendar_view_test_support.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_view;

namespace {

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

TEST(CalendarNavigation, QuarterHoursRoundAsTheScreensStart)
{
    const struct {
        const char *time;
        const char *next;
        const char *floor;
    } cases[] = {
        {"2026-03-04T10:00:00", "2026-03-04T10:15:00", "2026-03-04T10:00:00"},
        {"2026-03-04T10:59:40", "2026-03-04T11:00:00", "2026-03-04T10:45:00"},
        {"2026-03-07T23:50:00", "2026-03-08T00:00:00", "2026-03-07T23:45:00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(nextQuarterHour(at(c.time)), at(c.next)) << c.time;
        EXPECT_EQ(floorToQuarterHour(at(c.time)), at(c.floor)) << c.time;
    }
}

TEST(CalendarNavigation, WeekStartAlignmentLandsOnTheStartDayOnOrBefore)
{
    const struct {
        const char *date;
        int start;
        const char *aligned;
    } cases[] = {
        {"2026-03-04T09:15:00", 1, "2026-03-02T09:15:00"}, // Wednesday, Monday start
        {"2026-03-08T09:15:00", 1, "2026-03-02T09:15:00"}, // a Sunday goes six days back
        {"2026-03-05T09:00:00", 7, "2026-03-01T09:00:00"}, // Thursday, Sunday start
        {"2026-03-08T00:00:00", 7, "2026-03-08T00:00:00"}, // a Sunday stays
        {"2026-03-08T00:00:00", 0, "2026-03-01T00:00:00"}, // unset: a Sunday goes a week back
        {"2026-03-04T00:00:00", 0, "2026-03-01T00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(weekStartAlignment(at(c.date), c.start), at(c.aligned)) << c.date << " " << c.start;
}

TEST(CalendarNavigation, MonthStepsCarryTheYear)
{
    EXPECT_EQ(periodTarget(CalendarType::month, true, std::nullopt, at("2025-12-01T00:00:00")), at("2026-01-01T00:00:00"));
    EXPECT_EQ(periodTarget(CalendarType::month, false, std::nullopt, at("2026-01-17T00:00:00")),
              at("2025-12-01T00:00:00"));
    EXPECT_FALSE(periodTarget(CalendarType::week, true, std::nullopt, at("2026-01-01T00:00:00")));
    EXPECT_EQ(periodTarget(CalendarType::threeDays, true, at("2026-03-04T09:00:00"), {}), at("2026-03-07T09:00:00"));
    EXPECT_EQ(periodTarget(CalendarType::day, false, at("2026-03-04T09:00:00"), {}), at("2026-03-03T09:00:00"));
}

TEST(CalendarNavigation, ArrowKeysKeepTheFirstVisibleTime)
{
    EXPECT_EQ(dayKeepingTimeTarget(true, at("2026-03-04T00:00:00"), at("2026-03-04T08:30:00")), at("2026-03-05T08:30:00"));
    EXPECT_EQ(dayKeepingTimeTarget(false, at("2026-03-04T00:00:00"), at("2026-03-04T08:30:00")), at("2026-03-03T08:30:00"));
    EXPECT_FALSE(dayKeepingTimeTarget(true, std::nullopt, at("2026-03-04T08:30:00")));
    EXPECT_FALSE(dayKeepingTimeTarget(true, at("2026-03-04T00:00:00"), std::nullopt));
}

// Steps across the clock changes keep the time of day: a day is a calendar day, not 24
// hours (which would land on 10:00 after the spring change and 08:00 after the autumn one).
TEST(CalendarNavigation, StepsAcrossDaylightSavingChangesKeepTheTimeOfDay)
{
    quorin::test::ZonePin berlin("Europe/Berlin");
    // Clocks go forward on 29 March 2026 and back on 25 October 2026.
    const struct {
        CalendarType type;
        bool next;
        const char *from;
        const char *to;
    } periods[] = {
        {CalendarType::week, true, "2026-03-23T09:00:00", "2026-03-30T09:00:00"},
        {CalendarType::day, true, "2026-03-28T09:00:00", "2026-03-29T09:00:00"},
        {CalendarType::threeDays, false, "2026-03-31T09:00:00", "2026-03-28T09:00:00"},
        {CalendarType::week, true, "2026-10-19T09:00:00", "2026-10-26T09:00:00"},
        {CalendarType::fiveDays, false, "2026-10-28T09:00:00", "2026-10-23T09:00:00"},
    };
    for (const auto &c : periods) {
        const std::optional<QDateTime> target = periodTarget(c.type, c.next, at(c.from), {});
        ASSERT_TRUE(target) << c.from;
        EXPECT_EQ(target->toString(Qt::ISODate), at(c.to).toString(Qt::ISODate)) << c.from;
    }
    const std::optional<QDateTime> right =
        dayKeepingTimeTarget(true, at("2026-03-28T00:00:00"), at("2026-03-28T08:30:00"));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->toString(Qt::ISODate), QStringLiteral("2026-03-29T08:30:00"));
    const std::optional<QDateTime> left =
        dayKeepingTimeTarget(false, at("2026-10-26T00:00:00"), at("2026-10-26T08:30:00"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->toString(Qt::ISODate), QStringLiteral("2026-10-25T08:30:00"));
}

TEST(CalendarNavigation, TypesMapToTheirLabelsAndStoredIndexes)
{
    EXPECT_EQ(calendarTypeAt(std::nullopt), CalendarType::week);
    EXPECT_EQ(calendarTypeAt(-1), CalendarType::day);
    EXPECT_EQ(calendarTypeAt(9), CalendarType::month);
    EXPECT_EQ(viewTypeLabel(CalendarType::threeDays), QStringLiteral("3 Days"));
    EXPECT_EQ(viewTypeLabel(CalendarType::week), QStringLiteral("Week"));
    EXPECT_EQ(periodShortcutLabel(CalendarType::twoDays, false), QStringLiteral("Previous 2 days"));
    EXPECT_EQ(periodShortcutLabel(CalendarType::month, true), QStringLiteral("Next month"));
    EXPECT_FALSE(periodShortcutLabel(CalendarType::day, true));
    EXPECT_EQ(calendarViewOf(CalendarType::twoDays), quorin::calendar_engine::CalendarView::twoDays);
}

} // namespace
