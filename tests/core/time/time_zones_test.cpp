/*
 * Checks zone lookup, conversion, start of day, interval boundaries and reminder wording by
 * calling free functions and comparing the results with fixed dates and texts. Only the
 * device-zone test swaps process-wide state, using one scoped object that pins the system zone and
 * another that installs a fake plug-in. Checks on values tagged Qt::LocalTime compare instants or
 * other local values, so no local wall-clock text is written into them.
 */
#include "app/core/time/reminder_labels.h"
#include "app/core/time/time_zones.h"

#include "tests/core/time/fake_time_zone.h"
#include "tests/core/time/qt_printers.h"
#include "tests/support/local_zone.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace quorin;
using namespace std::chrono_literals;

TEST(TimeZones, LooksUpDatabaseNamesAndRejectsOthers)
{
    EXPECT_NO_THROW(loadTimeZoneDatabase());
    EXPECT_EQ(timeZoneLocation("America/New_York").id(), QByteArray("America/New_York"));
    // QTimeZone itself can build a zone from an offset id such as UTC+05:00, so that row shows the
    // lookup takes database names only. The last name differs from a real one by case and a
    // trailing space, and is not tidied into a match.
    for (const char *name : {"Mars/Olympus", "", "UTC+05:00", "europe/berlin "}) {
        SCOPED_TRACE(name);
        // A try block instead of EXPECT_THROW, because the message text is compared too. Any other
        // exception type escapes the catch and fails the test.
        try {
            timeZoneLocation(QString::fromLatin1(name));
            ADD_FAILURE() << "accepted";
        } catch (const TimeZoneError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Location with the name \"%1\" doesn't exist").arg(QLatin1String(name)));
        }
    }
}

// The device's zone is what the time-zone plug-in names, when the database knows it; else
// the system's (UTC here).
TEST(TimeZones, TheDevicesZoneIsThePluginsWhenItNamesAKnownOne)
{
    // Pins the fallback to UTC for the whole test, so the rows with an empty or unknown plug-in
    // name have a known answer on any machine.
    const test::LocalZone process("UTC");
    EXPECT_EQ(systemTimeZoneName(), QStringLiteral("UTC")) << "no plug-in: the system's";
    EXPECT_EQ(localTimeZone(), QTimeZone::systemTimeZone());
    const struct {
        const char *named;
        const char *expected;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"", "UTC"},
        {"Mars/Olympus", "UTC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        // Lives for one pass only: its destruction must unregister the plug-in, which the check
        // after the loop confirms.
        test::DeviceZone device(QString::fromLatin1(c.named));
        EXPECT_EQ(timeZonePlugin(), &device.plugin);
        EXPECT_EQ(systemTimeZoneName(), QString::fromLatin1(c.expected));
        EXPECT_EQ(localTimeZone().id(), QByteArray(c.expected));
    }
    EXPECT_EQ(timeZonePlugin(), nullptr);
}

TEST(TimeZones, ConvertKeepsTheInstantAndChecksTheName)
{
    const QDateTime wall(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(convertToTimeZone(wall), wall);
    EXPECT_EQ(convertToTimeZone(wall).timeSpec(), Qt::UTC);
    // The result is tagged Qt::LocalTime even though a zone was named, so the instant is what gets
    // compared, in epoch milliseconds.
    const QDateTime converted = convertToTimeZone(wall, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(converted.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(converted.toMSecsSinceEpoch(), wall.toMSecsSinceEpoch());
    EXPECT_THROW(convertToTimeZone(wall, QStringLiteral("Nowhere/Else")), TimeZoneError);
}

TEST(TimeZones, StartOfDayKeepsTheValuesOwnZone)
{
    const QDateTime local(QDate(2024, 3, 10), QTime(15, 45), Qt::LocalTime);
    EXPECT_EQ(startOfDay(local), QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(startOfDay(local).timeSpec(), Qt::LocalTime);
    const QDateTime utc(QDate(2024, 3, 10), QTime(15, 45), Qt::UTC);
    EXPECT_EQ(startOfDay(utc).toString(Qt::ISODate), "2024-03-10T00:00:00Z");
    // Berlin moved to summer time this day: 15:45 is +02:00 but midnight was still +01:00. Taking
    // 15 h 45 min off the instant would land on 23:00 of the day before.
    const QDateTime zoned(QDate(2024, 3, 31), QTime(15, 45), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(startOfDay(zoned).toString(Qt::ISODate), "2024-03-31T00:00:00+01:00");
    // Santiago skipped midnight on 2024-09-08: the day starts at 01:00.
    const QDateTime noMidnight(QDate(2024, 9, 8), QTime(12, 0), QTimeZone("America/Santiago"));
    EXPECT_EQ(startOfDay(noMidnight).toString(Qt::ISODate), "2024-09-08T01:00:00-03:00");
}

TEST(TimeZones, NextIntervalBoundaryIsStrictlyLater)
{
    const auto utc = [](int h, int m, int s, int ms) {
        return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), Qt::UTC);
    };
    struct Row {
        QDateTime from;
        std::chrono::milliseconds period;
        QDateTime expected;
    };
    // A time already on a boundary moves a full period on, so 10:15 with 15 minutes gives 10:30.
    // The 1969 row is -30,000 ms: division that rounds towards zero would give 00:01, while
    // rounding down gives 00:00.
    const Row rows[] = {
        {utc(10, 0, 0, 0), 1min, utc(10, 1, 0, 0)},
        {utc(10, 0, 30, 0), 1min, utc(10, 1, 0, 0)},
        {utc(10, 7, 0, 1), 15min, utc(10, 15, 0, 0)},
        {utc(10, 15, 0, 0), 15min, utc(10, 30, 0, 0)},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 30), Qt::UTC), 1min, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.from.toString(Qt::ISODateWithMs).toStdString());
        const QDateTime next = nextIntervalBoundary(row.from, row.period);
        EXPECT_EQ(next, row.expected);
        // The inputs are UTC but the result is local; the equality above still holds because
        // QDateTime compares instants.
        EXPECT_EQ(next.timeSpec(), Qt::LocalTime);
    }
    EXPECT_THROW(nextIntervalBoundary(utc(10, 0, 0, 0), 0ms), RangeError);
    EXPECT_THROW(nextIntervalBoundary(utc(10, 0, 0, 0), -15min), RangeError);
}

TEST(ReminderLabels, ReadPlainlyForEveryOption)
{
    const TimeOfDayStyle us{QLocale(QLocale::English, QLocale::UnitedStates), false};
    const TimeOfDayStyle h24{QLocale(QLocale::English, QLocale::UnitedStates), true};
    struct Row {
        TaskReminderOptionType option;
        const char *timed;
        const char *allDay;
        const char *allDay24;
    };
    using T = TaskReminderOptionType;
    // All-day labels count from midnight at the start of the day: 15 hours before is 9:00 the
    // previous day, and 9 hours after is 9:00 on the day itself. Exactly one day before reads as
    // midnight in both clock styles.
    const Row rows[] = {
        {T::none, "None", "None", "None"},
        {T::atTheStart, "At the start of event", "At the start of event", "At the start of event"},
        {T::fiveMinutesBefore, "5 minutes before", "1 day before at 11:55 PM", "1 day before at 23:55"},
        {T::tenMinutesBefore, "10 minutes before", "1 day before at 11:50 PM", "1 day before at 23:50"},
        {T::thirtyMinutesBefore, "30 minutes before", "1 day before at 11:30 PM", "1 day before at 23:30"},
        {T::hourBefore, "1 hour before", "1 day before at 11:00 PM", "1 day before at 23:00"},
        {T::fifteenHoursBefore, "15 hours before", "1 day before at 9:00 AM", "1 day before at 09:00"},
        {T::nineHoursAfter, "9 hours after", "On day of event at 9:00 AM", "On day of event at 09:00"},
        {T::dayBefore, "1 day before", "1 day before at midnight", "1 day before at midnight"},
        {T::custom, "Custom...", "Custom...", "Custom..."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(toString(row.option).toStdString());
        EXPECT_EQ(reminderOffsetLabel(row.option, false, us), QString::fromUtf8(row.timed));
        EXPECT_EQ(reminderOffsetLabel(row.option, true, us), QString::fromUtf8(row.allDay));
        EXPECT_EQ(reminderOffsetLabel(row.option, true, h24), QString::fromUtf8(row.allDay24));
        EXPECT_EQ(taskReminderOptionTypeFromName(toString(row.option)), row.option);
    }
    // Offsets count minutes before the start, so nine hours after is -(9 * 60) = -540. The custom
    // option has no fixed offset and gives no value.
    EXPECT_EQ(reminderOffsetMinutes(T::nineHoursAfter), -540);
    EXPECT_EQ(reminderOffsetMinutes(T::custom), std::nullopt);
    EXPECT_EQ(taskReminderOptionTypeFromName("fifteenHourBefore"), std::nullopt);
}
