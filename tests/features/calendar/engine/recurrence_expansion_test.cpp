/*
 * Checks how the calendar engine turns recurrence rules into occurrence starts and how it converts
 * between time zones. One table of rules, kGolden, feeds three tests: its listed starts are
 * compared directly, each range is compared with a slice of a wider one, and the same rules are
 * run through expandRecurrence, with the accepted differences listed in kDivergences. Lists of
 * dates are compared as printed text, so order and count matter too. The later tests cover the
 * reading of rule text, the expansion of whole items and wall clock arithmetic. Expected values
 * presume a local zone with Berlin's rules.
 */
#include "app/core/errors.h"
#include "app/core/time/recurrence.h"
#include "app/features/calendar/engine/core/recurrence_expansion.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

// Read as local time, since the texts carry no offset. A text that does not parse gives an invalid
// QDateTime.
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

std::string printed(const QStringList &starts) { return starts.join(QLatin1Char(' ')).toStdString(); }

// Prints in the same form as the texts in the table, so both overloads give comparable strings and
// a failure shows readable dates. Seconds are cut off, so a difference below a minute does not
// show.
std::string printed(const QList<QDateTime> &starts)
{
    QStringList out;
    for (const QDateTime &t : starts)
        out << t.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    return printed(out);
}

// One rule seen through one range. The same rule may appear in several rows, since the range
// changes which occurrences are listed but not where the series starts or how its COUNT runs.
struct GoldenRow {
    const char *rule;
    const char *start;
    // Decides which occurrences reach into the range from before it: 240 minutes from 22:00 end at
    // 02:00 the next day, so the night before the range counts as well.
    std::chrono::minutes duration;
    const char *rangeFirst; // a date: the range runs from its 00:00
    const char *rangeLast;  // to 23:59:59 of this date
    // In time order; an empty list means no occurrence. Every second day three times from 1
    // January ends on 5 January, so a range from 6 January on is empty though the rule is valid.
    QStringList starts;
};

// rule, start, duration, range -> occurrence starts.
const GoldenRow kGolden[] = {
    {"FREQ=DAILY;INTERVAL=2;COUNT=3", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-07",
     {"2024-01-01T09:00", "2024-01-03T09:00", "2024-01-05T09:00"}},
    {"FREQ=DAILY;INTERVAL=2;COUNT=3", "2024-01-01T09:00", 60min, "2024-01-06", "2024-01-12", {}},
    {"RRULE:FREQ=DAILY;UNTIL=20240104", "2024-01-01T09:00", 30min, "2023-12-01", "2024-01-31",
     {"2024-01-01T09:00", "2024-01-02T09:00", "2024-01-03T09:00", "2024-01-04T09:00"}},
    // Across the spring change the clock time stays.
    {"FREQ=DAILY;COUNT=3", "2024-03-30T10:00", 60min, "2024-03-25", "2024-04-07",
     {"2024-03-30T10:00", "2024-03-31T10:00", "2024-04-01T10:00"}},
    // A night event that began the day before still reaches into the range.
    {"FREQ=DAILY", "2024-01-01T22:00", 240min, "2024-01-10", "2024-01-10",
     {"2024-01-09T22:00", "2024-01-10T22:00"}},
    // A daily rule with BYDAY keeps those weekdays (2024-01-06 and 07 are a weekend); its
    // COUNT counts only them, also from a range far after the start.
    {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "2024-01-04T15:30", 15min, "2024-01-04", "2024-01-09",
     {"2024-01-04T15:30", "2024-01-05T15:30", "2024-01-08T15:30", "2024-01-09T15:30"}},
    {"FREQ=DAILY;BYDAY=SA,SU", "2023-06-01T08:00", 60min, "2024-01-01", "2024-01-08",
     {"2024-01-06T08:00", "2024-01-07T08:00"}},
    {"FREQ=DAILY;BYDAY=MO,FR;COUNT=3", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31",
     {"2024-01-01T09:00", "2024-01-05T09:00", "2024-01-08T09:00"}},
    {"FREQ=DAILY;INTERVAL=2;BYDAY=MO,TU,WE;COUNT=2", "2024-01-01T09:00", 60min, "2024-01-05", "2024-01-31",
     {}},
    {"FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10", "2024-01-01T10:00", 60min, "2024-01-29", "2024-02-10",
     {"2024-01-29T10:00", "2024-01-31T10:00"}},
    {"FREQ=WEEKLY", "2024-01-02T08:00", 60min, "2024-01-01", "2024-01-31",
     {"2024-01-02T08:00", "2024-01-09T08:00", "2024-01-16T08:00", "2024-01-23T08:00", "2024-01-30T08:00"}},
    {"FREQ=WEEKLY;BYDAY=TU", "2024-01-01T08:00", 60min, "2024-01-01", "2024-01-14",
     {"2024-01-02T08:00", "2024-01-09T08:00"}},
    {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", "2024-01-01T12:00", 60min, "2024-01-01", "2024-01-31",
     {"2024-01-01T12:00", "2024-01-05T12:00", "2024-01-15T12:00", "2024-01-19T12:00", "2024-01-29T12:00"}},
    {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", "2024-01-01T12:00", 60min, "2024-01-20", "2024-02-04",
     {"2024-01-29T12:00", "2024-02-02T12:00"}},
    {"FREQ=MONTHLY;BYMONTHDAY=31", "2024-01-31T09:00", 60min, "2024-01-01", "2024-12-31",
     {"2024-01-31T09:00", "2024-03-31T09:00", "2024-05-31T09:00", "2024-07-31T09:00", "2024-08-31T09:00",
      "2024-10-31T09:00", "2024-12-31T09:00"}},
    {"FREQ=MONTHLY;BYMONTHDAY=-1", "2024-01-31T09:00", 60min, "2024-01-01", "2024-04-30",
     {"2024-01-31T09:00", "2024-02-29T09:00", "2024-03-31T09:00", "2024-04-30T09:00"}},
    {"FREQ=MONTHLY;COUNT=3;BYDAY=2MO", "2024-01-08T09:00", 60min, "2024-01-01", "2024-12-31",
     {"2024-01-08T09:00", "2024-02-12T09:00", "2024-03-11T09:00"}},
    {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1", "2024-01-26T09:00", 60min, "2024-01-01", "2024-03-31",
     {"2024-01-26T09:00", "2024-02-23T09:00", "2024-03-29T09:00"}},
    {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-2", "2024-01-19T09:00", 60min, "2024-01-01", "2024-03-31",
     {"2024-01-19T09:00", "2024-02-16T09:00", "2024-03-22T09:00"}},
    // A signed ordinal counts from the month's end, like a negative BYSETPOS.
    {"FREQ=MONTHLY;BYDAY=-1FR", "2024-01-26T09:00", 60min, "2024-01-01", "2024-03-31",
     {"2024-01-26T09:00", "2024-02-23T09:00", "2024-03-29T09:00"}},
    // A fifth Monday that February (or March) lacks lands on the next month's first Monday.
    {"FREQ=MONTHLY;BYDAY=5MO", "2024-01-29T09:00", 60min, "2024-01-01", "2024-04-30",
     {"2024-01-29T09:00", "2024-03-04T09:00", "2024-04-01T09:00", "2024-04-29T09:00"}},
    // Viewed two years on, candidates begin at a whole number of intervals after the start.
    {"FREQ=MONTHLY;INTERVAL=5;BYMONTHDAY=10", "2022-01-10T09:00", 60min, "2024-01-01", "2024-12-31",
     {"2024-02-10T09:00", "2024-07-10T09:00", "2024-12-10T09:00"}},
    {"FREQ=YEARLY;BYMONTH=5;BYDAY=2SU", "2022-05-08T10:00", 60min, "2022-01-01", "2024-12-31",
     {"2022-05-08T10:00", "2023-05-14T10:00", "2024-05-12T10:00"}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2024-02-29T10:00", 60min, "2024-01-01", "2027-12-31",
     {"2024-02-29T10:00", "2025-03-01T10:00", "2026-03-01T10:00", "2027-03-01T10:00"}},
    // Viewed in a later leap year, the series is still on the 1 March it rolled over to.
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2024-01-10T10:00", 60min, "2028-01-01", "2028-12-31",
     {"2028-03-01T10:00"}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2023-03-07T04:40", 60min, "2024-02-05", "2024-03-16",
     {"2024-03-01T04:40"}},
    // The last day of February after a start past it in a common year is the leap day.
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "2023-03-07T02:30", 60min, "2023-12-26", "2025-03-31",
     {"2024-02-29T02:30", "2025-02-28T02:30"}},
    {"FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=4;COUNT=2", "2024-07-04T10:00", 60min, "2024-01-01", "2030-12-31",
     {"2024-07-04T10:00", "2025-07-04T10:00"}},
    // Rules the expansion cannot go on with give no dates, and every one of them ends.
    {"FREQ=DAILY;INTERVAL=0", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
    {"FREQ=WEEKLY;INTERVAL=0;BYDAY=MO", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
    {"FREQ=WEEKLY;COUNT=3;BYDAY=", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
    {"FREQ=WEEKLY;COUNT=3;BYDAY=XX", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
    {"FREQ=MONTHLY;COUNT=2;INTERVAL=12;BYMONTHDAY=31", "2024-04-30T09:00", 60min, "2024-01-01", "2030-12-31", {}},
    {"FREQ=MONTHLY;COUNT=2;BYMONTHDAY=40", "2024-04-30T09:00", 60min, "2024-01-01", "2030-12-31", {}},
    {"FREQ=YEARLY;COUNT=2;BYMONTH=13;BYDAY=1MO", "2024-01-01T09:00", 60min, "2024-01-01", "2030-12-31", {}},
    {"FREQ=MONTHLY;BYDAY=-300MO", "2024-01-01T09:00", 60min, "2024-01-01", "2024-03-31", {}},
    {"FREQ=MONTHLY;COUNT=2;BYDAY=6MO", "2024-01-01T09:00", 60min, "2024-01-01", "2030-12-31", {}},
    {"FREQ=YEARLY;BYMONTHDAY=16", "2023-12-31T09:00", 60min, "2023-01-01", "2025-12-31", {}},
    {"FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31", "2024-04-01T09:00", 60min, "2024-01-01", "2025-12-31", {}},
    {"FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=-40331", "2024-01-02T08:53", 60min, "2023-11-01", "2023-11-30", {}},
    // A last start beyond any calendar: the series simply runs on.
    {"FREQ=DAILY;INTERVAL=780002;COUNT=780002", "2024-01-01T09:00", 60min, "2023-12-01", "2024-01-31",
     {"2024-01-01T09:00"}},
    {"FREQ=WEEKLY;BYDAY=MO;COUNT=2000000000", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-14",
     {"2024-01-01T09:00", "2024-01-08T09:00"}},
    {"FREQ=DAILY;COUNT=5;UNTIL=20240102", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
    {"FREQ=HOURLY;COUNT=3", "2024-01-01T09:00", 60min, "2024-01-01", "2024-01-31", {}},
};

QDateTime rangeStart(const GoldenRow &row) { return QDateTime(QDate::fromString(row.rangeFirst, Qt::ISODate), QTime(0, 0)); }
QDateTime rangeEnd(const GoldenRow &row)
{
    // The last second of the day keeps the whole last date inside the range. With midnight here,
    // an occurrence at 09:00 on that date would fall outside.
    return QDateTime(QDate::fromString(row.rangeLast, Qt::ISODate), QTime(23, 59, 59));
}

// The function takes the end of the range before its start; swapping the two would still compile.
// COUNT runs from the start of the series, not of the range: ten Mondays and Wednesdays from 1
// January end on 31 January, so a range from 29 January shows just the last two.
QList<QDateTime> engineStarts(const GoldenRow &row)
{
    return recurrenceOccurrences(QString::fromLatin1(row.rule), at(row.start), row.duration, rangeEnd(row),
                                 rangeStart(row));
}

TEST(EngineRecurrence, GoldenTableGivesTheListedStarts)
{
    for (const GoldenRow &row : kGolden)
        EXPECT_EQ(printed(engineStarts(row)), printed(row.starts)) << row.rule << " from " << row.start << " in "
                                                           << row.rangeFirst << ".." << row.rangeLast;
}

// A range gives exactly the occurrences of a wider range that reach into it.
TEST(EngineRecurrence, ARangeIsTheSameSliceOfAWiderRange)
{
    for (const GoldenRow &row : kGolden) {
        const QString rule = QString::fromLatin1(row.rule);
        const QDateTime S = at(row.start);
        // Forty days on each side give room for windows that begin before the row's own range or
        // end after it. The wide result then serves as the reference for all of them.
        const QDateTime wideStart = rangeStart(row).addDays(-40);
        const QDateTime wideEnd = rangeEnd(row).addDays(40);
        const QList<QDateTime> wide = recurrenceOccurrences(rule, S, row.duration, wideEnd, wideStart);
        for (QDate first = wideStart.date(); first < wideEnd.date(); first = first.addDays(9)) {
            // Windows of 1, 7 and 31 days, since the last date is included, begin every 9 days, so
            // their edges fall on changing weekdays and days of the month.
            for (int length : {0, 6, 30}) {
                const QDateTime R0(first, QTime(0, 0));
                const QDateTime R1(first.addDays(length), QTime(23, 59, 59));
                // The wide list ends at wideEnd, so it cannot say what a window reaching past it
                // should hold.
                if (R1 > wideEnd)
                    continue;
                QList<QDateTime> expected;
                for (const QDateTime &t : wide) {
                    // An occurrence belongs to a window if its dates touch it, whatever the time
                    // of day. One from 22:00 on 9 January with 240 minutes ends on 10 January and
                    // so counts for a window that begins that day.
                    const QDateTime end = addWallClockDuration(t, row.duration);
                    if (t.date() <= R1.date() && end.date() >= R0.date())
                        expected << t;
                }
                EXPECT_EQ(printed(recurrenceOccurrences(rule, S, row.duration, R1, R0)), printed(expected))
                    << row.rule << " from " << row.start << " in " << qPrintable(R0.toString(Qt::ISODate)) << ".."
                    << qPrintable(R1.toString(Qt::ISODate));
            }
        }
    }
}

// Rule and start together name a row, because the 29 February rule appears with three starts and a
// different outcome for each. The range is not part of the key, so an entry applies to every row
// with that rule and start.
struct Divergence {
    const char *rule;
    const char *start;
    QStringList libical; // what libical gives instead
};

// Where the engine's reading deliberately differs from RFC 5545 as libical expands it.
// Rules either side cannot expand count as giving no dates.
const Divergence kDivergences[] = {
    // A missing fifth Monday moves into the next month instead of being skipped.
    {"FREQ=MONTHLY;BYDAY=5MO", "2024-01-29T09:00", {"2024-01-29T09:00", "2024-04-29T09:00"}},
    // 29 February continues on 1 March in common years instead of waiting for leap years,
    // and stays there in later leap years.
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2024-02-29T10:00", {"2024-02-29T10:00"}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2024-01-10T10:00", {"2028-02-29T10:00"}},
    {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", "2023-03-07T04:40", {"2024-02-29T04:40"}},
    // A yearly month day needs its month: libical takes the start's, the engine none.
    {"FREQ=YEARLY;BYMONTHDAY=16", "2023-12-31T09:00", {"2024-12-16T09:00", "2025-12-16T09:00"}},
    // libical refuses an interval this long; the engine shows the start.
    {"FREQ=DAILY;INTERVAL=780002;COUNT=780002", "2024-01-01T09:00", {}},
    // Only DAILY to YEARLY are read.
    {"FREQ=HOURLY;COUNT=3", "2024-01-01T09:00", {"2024-01-01T09:00", "2024-01-01T10:00", "2024-01-01T11:00"}},
};

TEST(EngineRecurrence, LibicalAgreesOnTheGoldenTableExceptTheListedDivergences)
{
    for (const GoldenRow &row : kGolden) {
        const QString rule = QString::fromLatin1(row.rule);
        // Stays empty when the rule is refused with an Error below, which puts a refused rule on a
        // par with one that has no dates in the range. Other exceptions are not caught and fail
        // the test.
        QList<QDateTime> libical;
        try {
            RecurrenceWindow window;
            window.after = rangeStart(row);
            window.before = rangeEnd(row);
            // Both ends count, to match the engine's range: an occurrence exactly at 00:00 of the
            // first day must not be lost on this side alone.
            window.includeAfter = true;
            window.includeBefore = true;
            libical = expandRecurrence(RecurrenceRule::fromString(rule), at(row.start), window);
        } catch (const Error &) {
        }
        // Occurrences that begin before the range and reach into it are the engine's own.
        QList<QDateTime> engine;
        // The window above selects by start time alone, while the engine also returns occurrences
        // still running when the range begins. Those are dropped before comparing: for 10 January,
        // the one from 22:00 on 9 January goes and the one on 10 January stays.
        for (const QDateTime &t : engineStarts(row)) {
            if (t >= rangeStart(row))
                engine << t;
        }
        const auto divergence = std::find_if(std::begin(kDivergences), std::end(kDivergences),
                                             [&](const Divergence &d) {
                                                 return rule == QLatin1String(d.rule) &&
                                                        QLatin1String(row.start) == QLatin1String(d.start);
                                             });
        if (divergence != std::end(kDivergences)) {
            // A listed row must really differ, so an entry that has become needless fails here
            // instead of hiding agreement. The next check also pins what libical gives, so a
            // change on that side is noticed too.
            EXPECT_NE(printed(engine), printed(libical)) << row.rule << " no longer diverges";
            EXPECT_EQ(printed(libical), printed(divergence->libical)) << row.rule;
        } else {
            EXPECT_EQ(printed(engine), printed(libical)) << row.rule << " from " << row.start;
        }
    }
}

TEST(EngineRecurrence, RuleTextIsCutAndReadByPosition)
{
    // The text is cut at semicolons, equals signs and commas alike. The empty piece between two
    // semicolons is kept, which shifts the positions after it, but the one after a closing
    // semicolon is dropped.
    EXPECT_EQ(splitRecurrenceRule(QStringLiteral("FREQ=WEEKLY;;BYDAY=MO,WE;")),
              (QStringList{"FREQ", "WEEKLY", "", "BYDAY", "MO", "WE"}));
    EXPECT_EQ(splitRecurrenceRule(QStringLiteral("DAILY")), QStringList{"DAILY"});
    // The pieces are FREQ, MONTHLY, BYDAY, 2MO, 3TU, COUNT and 4. Position 0 holds the value after
    // COUNT and 3 the one after FREQ, whatever their order in the rule; 13 holds the first of the
    // two BYDAY values. Numbers stay text.
    const auto parts = recurrenceRuleParts(splitRecurrenceRule(QStringLiteral("FREQ=MONTHLY;BYDAY=2MO,3TU;COUNT=4")));
    EXPECT_EQ(parts[0], "4");
    EXPECT_EQ(parts[3], "MONTHLY");
    EXPECT_EQ(parts[6], "1");
    EXPECT_EQ(parts[13], "2MO");
    EXPECT_EQ(parts[20], "2");
    EXPECT_EQ(parts[19], "0");
}

TEST(EngineRecurrence, WeekdayCodesComeFromAFixedTableWhateverTheLocale)
{
    // Default construction copies the current default locale. It is global to the process, so it
    // has to be put back at the end or later tests would run in German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    const struct {
        const char *value;
        int weekday;
    } cases[] = {{"MO", 1}, {"2TU", 2}, {"WE", 3}, {"TH", 4}, {"FR", 5}, {"-1SA", 6}, {"SU", 7}, {"DI", 0}, {"", 0}};
    // A leading ordinal or sign is skipped: 2TU is Tuesday and -1SA Saturday. Codes outside the
    // table give 0, also DI, the German short form of Tuesday, which a lookup by locale would
    // accept here.
    for (const auto &c : cases)
        EXPECT_EQ(weekdayOfByDay(QString::fromLatin1(c.value)), c.weekday) << c.value;
    // A weekly rule without BYDAY repeats on the start's weekday in any locale (Tuesday
    // reads "Di." in German).
    EXPECT_EQ(printed(recurrenceOccurrences(QStringLiteral("FREQ=WEEKLY;COUNT=2"), at("2024-01-02T08:00"), 1h,
                                            at("2024-01-31T23:59:59"), at("2024-01-01T00:00"))),
              "2024-01-02T08:00 2024-01-09T08:00");
    // The checks above are EXPECT, not ASSERT, so the test reaches this line even after one of
    // them has failed.
    QLocale::setDefault(before);
}

TEST(EngineRecurrence, UntilIsReadAsLocalUtcOrAWholeDay)
{
    // Berlin is one hour ahead of UTC in January, so 08:00 with a Z becomes 09:00 local. The same
    // digits without the Z are taken as local already.
    EXPECT_EQ(parseUntilDate(QStringLiteral("20240105T080000Z")), at("2024-01-05T09:00"));
    EXPECT_EQ(parseUntilDate(QStringLiteral("20240105T080000")), at("2024-01-05T08:00"));
    // A bare date lasts until its final second, so UNTIL=20240104 still admits the 09:00
    // occurrence on 4 January.
    EXPECT_EQ(parseUntilDate(QStringLiteral("20240105")), at("2024-01-05T23:59:59"));
    EXPECT_FALSE(parseUntilDate(QStringLiteral("2024-01")).isValid());
}

// All three pairs of times get the same reading, so a test can check any of them against the texts
// passed in.
CalendarItem seriesItem(const char *start, const char *end, const char *rule)
{
    CalendarItem item;
    item.startTime = item.actualStartTime = item.exactStartTime = at(start);
    item.endTime = item.actualEndTime = item.exactEndTime = at(end);
    item.recurrenceRule = QString::fromLatin1(rule);
    item.subject = QStringLiteral("Stand-up");
    return item;
}

TEST(EngineRecurrence, ItemOccurrencesLeaveOutExceptionDaysAndKeepWholeMinutes)
{
    // The item lasts 90 minutes and 30 seconds. Occurrences are built with whole minutes, so they
    // end at 10:30:00, in exactEndTime as well as in actualEndTime.
    CalendarItem item = seriesItem("2024-01-01T09:00:00", "2024-01-01T10:30:30", "FREQ=DAILY");
    // The exception's time of day plays no part.
    item.recurrenceExceptionDates = QList<QDateTime>{at("2024-01-03T17:45")};
    QList<CalendarItem> out;
    // The range covers 2, 3 and 4 January. The exception is matched by its date, so 17:45 on 3
    // January removes the 09:00 occurrence of that day and two are left.
    expandItemRecurrence(item, out, at("2024-01-02T00:00"), at("2024-01-04T23:59:59"), std::nullopt);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].actualStartTime, at("2024-01-02T09:00"));
    EXPECT_EQ(out[0].actualEndTime, at("2024-01-02T10:30"));
    EXPECT_EQ(out[0].exactEndTime, out[0].actualEndTime);
    EXPECT_EQ(out[1].startTime, at("2024-01-04T09:00"));
    EXPECT_EQ(out[1].subject, "Stand-up");
}

// recurrenceOccurrences gives an empty list for a rule like INTERVAL=0, but the item must not
// disappear from the calendar for that. It is returned once, at its own start.
TEST(EngineRecurrence, AnItemWhoseRuleCannotBeExpandedShowsOnce)
{
    for (const char *rule : {"FREQ=DAILY;INTERVAL=0", "FREQ=WEEKLY;COUNT=5;BYDAY=", "FREQ=YEARLY;BYMONTH=14;BYDAY=MO"}) {
        const CalendarItem item = seriesItem("2024-01-02T09:00", "2024-01-02T10:00", rule);
        QList<CalendarItem> out;
        expandItemRecurrence(item, out, at("2024-01-01T00:00"), at("2024-01-31T23:59:59"), std::nullopt);
        ASSERT_EQ(out.size(), 1) << rule;
        EXPECT_EQ(out[0].actualStartTime, item.actualStartTime) << rule;
    }
}

TEST(EngineRecurrence, AStartQtCannotReadGivesNothing)
{
    // 02:52 on 26 March 2023 lies in Berlin's gap; Qt makes the local date-time invalid.
    const QDateTime inGap(QDate(2023, 3, 26), QTime(2, 52));
    // Checks the precondition of the test: in a local zone without this gap the time would be
    // valid and the expectation below would not be about an unreadable start.
    ASSERT_FALSE(inGap.isValid());
    EXPECT_TRUE(recurrenceOccurrences(QStringLiteral("FREQ=DAILY"), inGap, 60min, at("2023-01-09T23:59:59"),
                                      at("2023-01-09T00:00"))
                    .isEmpty());
}

TEST(EngineRecurrence, ASeriesThatStartsAfterTheRangeGivesNothing)
{
    // The rule itself is fine, so an empty result here is final. The single showing for rules that
    // cannot be expanded does not apply to a series that has not begun yet.
    const CalendarItem item = seriesItem("2024-02-02T09:00", "2024-02-02T10:00", "FREQ=DAILY");
    QList<CalendarItem> out;
    expandItemRecurrence(item, out, at("2024-01-01T00:00"), at("2024-01-31T23:59:59"), std::nullopt);
    EXPECT_TRUE(out.isEmpty());
}

TEST(EngineTimeZones, ConvertsWithTheOffsetAtTheInstant)
{
    // An unset zone means local time, and both Windows and IANA names are accepted. For example
    // 12:00 in London in July is 11:00 UTC, which is 04:00 in Pacific time; with winter offsets it
    // would be 12:00 UTC and again 04:00, so the rows through UTC are the ones that tell the
    // seasons apart.
    struct Case {
        const char *t;
        std::optional<QString> source;
        std::optional<QString> target;
        const char *expected;
    };
    const Case cases[] = {
        {"2024-01-10T10:00", std::nullopt, QStringLiteral("Tokyo Standard Time"), "2024-01-10T18:00"},
        {"2024-01-10T18:00", QStringLiteral("Tokyo Standard Time"), std::nullopt, "2024-01-10T10:00"},
        {"2024-01-10T10:00", QStringLiteral("Dateline Standard Time"), std::nullopt, "2024-01-10T23:00"},
        {"2024-01-31T23:00", QStringLiteral("Dateline Standard Time"), std::nullopt, "2024-02-01T12:00"},
        {"2024-01-10T23:00", std::nullopt, QStringLiteral("Dateline Standard Time"), "2024-01-10T10:00"},
        {"2024-01-10T10:00", std::nullopt, QStringLiteral("America/New_York"), "2024-01-10T04:00"},
        // A winter reading keeps the winter offset whatever the season of the machine's clock.
        {"2024-01-10T12:00", QStringLiteral("UTC"), std::nullopt, "2024-01-10T13:00"},
        {"2024-07-10T12:00", QStringLiteral("UTC"), std::nullopt, "2024-07-10T14:00"},
        {"2024-07-10T12:00", QStringLiteral("GMT Standard Time"), QStringLiteral("Pacific Standard Time"),
         "2024-07-10T04:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convertTimeZone(at(c.t), c.source, c.target), at(c.expected)) << c.t;
    // The milliseconds show whether a conversion took place. With no target, or with the same zone
    // on both sides, the value comes back untouched and keeps its 250; a real conversion rebuilds
    // it from whole seconds, even to the zone the machine is in.
    const QDateTime withMs = at("2024-01-10T10:00:00.250");
    EXPECT_EQ(convertTimeZone(withMs, std::nullopt, QString()).time().msec(), 250);
    EXPECT_EQ(convertTimeZone(withMs, QStringLiteral("Pacific Standard Time"), QStringLiteral("Pacific Standard Time"))
                  .time()
                  .msec(),
              250);
    EXPECT_EQ(convertTimeZone(withMs, std::nullopt, QStringLiteral("Europe/Berlin")).time().msec(), 0);
    // A misspelt zone name throws instead of falling back to local time, which would shift the
    // item without notice.
    EXPECT_THROW((void)convertTimeZone(withMs, std::nullopt, QStringLiteral("Europe/Berln")), Error);
}

TEST(EngineTimeZones, AddingADayAcrossTheSpringChangeKeepsTheClockTime)
{
    // The day across the spring change has 23 hours and the one in October 25. Adding 24 elapsed
    // hours would give 11:00 and 09:00; counting on the clock gives 10:00 both times.
    EXPECT_EQ(addWallClockDuration(at("2024-03-30T10:00"), 24h), at("2024-03-31T10:00"));
    EXPECT_EQ(addWallClockDuration(at("2024-10-26T10:00"), 24h), at("2024-10-27T10:00"));
    EXPECT_EQ(addWallClockDuration(at("2024-01-10T10:00"), 90min), at("2024-01-10T11:30"));
}

} // namespace
