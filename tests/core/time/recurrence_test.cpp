/*
 * Checks how recurrence rules are parsed, written back and expanded into occurrences, with the
 * clock changes of Berlin and New York as the main source of hard cases. A rule and a start go
 * into expandRecurrence or a RecurrenceIterator, and most results are compared as ISO texts so
 * that offsets count. The last tests hold expandSimpleRecurrence, an arithmetic shortcut, to the
 * iterator's results. The process's TZ and the device plug-in are shared state, so tests change
 * them through guards that end with the test or the loop pass.
 */
#include "app/core/time/recurrence.h"
#include "app/core/time/time_zones.h"

#include "tests/core/time/fake_time_zone.h"
#include "tests/core/time/qt_printers.h"
#include "tests/support/local_zone.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <ctime>
#include <random>

using namespace quorin;

namespace {

QDateTime at(const char *zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
}

// Uses a QTimeZone for UTC and not Qt::UTC: occurrences take the start's time spec, and a zoned
// value prints +00:00, as the expected texts have it, where Qt::UTC would print Z.
QDateTime utcAt(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Comparing texts is stricter than comparing values, since QDateTime's == looks at the instant
// alone; here a wrong wall time or offset shows as well. Milliseconds don't appear in this format.
QStringList isoTexts(const QList<QDateTime> &values)
{
    QStringList texts;
    for (const QDateTime &value : values)
        texts << value.toString(Qt::ISODate);
    return texts;
}

// One expansion: the lines are parsed together, the start fixes wall time and zone, and a default
// window has no bounds, so such a case needs COUNT or UNTIL to end.
struct Case {
    const char *name;
    QStringList lines; // RRULE and EXDATE lines
    QDateTime start;
    RecurrenceWindow window;
    QStringList expected; // ISO 8601 with the zone's offset at each occurrence
};

// The flags say whether an occurrence exactly on a bound is kept. Bounds compare as instants and
// may be in another zone than the series; nullopt leaves that side open.
RecurrenceWindow window(std::optional<QDateTime> after, bool includeAfter, std::optional<QDateTime> before, bool includeBefore)
{
    RecurrenceWindow w;
    w.after = after;
    w.before = before;
    w.includeAfter = includeAfter;
    w.includeBefore = includeBefore;
    return w;
}

const char kBerlin[] = "Europe/Berlin";
const char kNewYork[] = "America/New_York";

// Some rows in numbers. EXDATE with COUNT=5: the rule gives 1, 3, 8, 10 and 15 January, the
// exceptions take out the 3rd and, as 08:00Z is 09:00 in Berlin, the 8th, and three are left, not
// refilled to five. UNTIL=20240105T120000Z is 07:00 in New York, so 09:00 on the 5th comes too
// late, although 09:00 looks earlier than 12:00.
QList<Case> cases()
{
    // Wall times are worked out for each day from the rule, not by adding to the previous result:
    // 02:30 is missing on 31 March in Berlin and moves to 03:30, yet the next day is back at
    // 02:30. Where an hour repeats, as 01:30 on 3 November in New York, the first one is taken, at
    // -04:00. BYSETPOS=-1 picks the last of the month's set, so March 2024, which ends on a
    // Sunday, gives Friday the 29th.
    return {
        {"daily 09:00 keeps its wall time across the Berlin spring change",
         {"RRULE:FREQ=DAILY;COUNT=3"}, at(kBerlin, 2024, 3, 30, 9, 0), {},
         {"2024-03-30T09:00:00+01:00", "2024-03-31T09:00:00+02:00", "2024-04-01T09:00:00+02:00"}},
        {"an occurrence in the Berlin gap moves forward for that day only",
         {"RRULE:FREQ=DAILY;COUNT=3"}, at(kBerlin, 2024, 3, 30, 2, 30), {},
         {"2024-03-30T02:30:00+01:00", "2024-03-31T03:30:00+02:00", "2024-04-01T02:30:00+02:00"}},
        {"daily across the New York spring change",
         {"RRULE:FREQ=DAILY;COUNT=3"}, at(kNewYork, 2024, 3, 9, 9, 0), {},
         {"2024-03-09T09:00:00-05:00", "2024-03-10T09:00:00-04:00", "2024-03-11T09:00:00-04:00"}},
        {"weekly on Sunday across the New York autumn change",
         {"RRULE:FREQ=WEEKLY;BYDAY=SU;COUNT=3"}, at(kNewYork, 2024, 10, 27, 9, 0), {},
         {"2024-10-27T09:00:00-04:00", "2024-11-03T09:00:00-05:00", "2024-11-10T09:00:00-05:00"}},
        {"an occurrence in the ambiguous New York hour is kept once",
         {"RRULE:FREQ=DAILY;COUNT=3"}, at(kNewYork, 2024, 11, 2, 1, 30), {},
         {"2024-11-02T01:30:00-04:00", "2024-11-03T01:30:00-04:00", "2024-11-04T01:30:00-05:00"}},
        {"all-day series stays at midnight across the Berlin change; a date UNTIL includes its day",
         {"RRULE:FREQ=DAILY;UNTIL=20240401"}, at(kBerlin, 2024, 3, 30, 0, 0), {},
         {"2024-03-30T00:00:00+01:00", "2024-03-31T00:00:00+01:00", "2024-04-01T00:00:00+02:00"}},
        {"all-day weekly series across the New York autumn change",
         {"RRULE:FREQ=WEEKLY;COUNT=3"}, at(kNewYork, 2024, 10, 28, 0, 0), {},
         {"2024-10-28T00:00:00-04:00", "2024-11-04T00:00:00-05:00", "2024-11-11T00:00:00-05:00"}},
        {"UNTIL in UTC ends a New York series by the instant, not by the wall time",
         {"RRULE:FREQ=DAILY;UNTIL=20240105T120000Z"}, at(kNewYork, 2024, 1, 2, 9, 0), {},
         {"2024-01-02T09:00:00-05:00", "2024-01-03T09:00:00-05:00", "2024-01-04T09:00:00-05:00"}},
        {"UNTIL in UTC that equals the last Berlin occurrence after the change includes it",
         {"RRULE:FREQ=DAILY;UNTIL=20240331T070000Z"}, at(kBerlin, 2024, 3, 29, 9, 0), {},
         {"2024-03-29T09:00:00+01:00", "2024-03-30T09:00:00+01:00", "2024-03-31T09:00:00+02:00"}},
        {"monthly on the 31st skips the shorter months",
         {"RRULE:FREQ=MONTHLY;BYMONTHDAY=31;COUNT=4"}, at(kBerlin, 2024, 1, 31, 10, 0), {},
         {"2024-01-31T10:00:00+01:00", "2024-03-31T10:00:00+02:00", "2024-05-31T10:00:00+02:00", "2024-07-31T10:00:00+02:00"}},
        {"the last weekday of each month",
         {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4"}, at(kNewYork, 2024, 1, 31, 9, 0), {},
         {"2024-01-31T09:00:00-05:00", "2024-02-29T09:00:00-05:00", "2024-03-29T09:00:00-04:00", "2024-04-30T09:00:00-04:00"}},
        {"the last Friday of each month",
         {"RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3"}, at(kBerlin, 2024, 1, 26, 9, 0), {},
         {"2024-01-26T09:00:00+01:00", "2024-02-23T09:00:00+01:00", "2024-03-29T09:00:00+01:00"}},
        {"the fourth Thursday of November, yearly",
         {"RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=2"}, at(kNewYork, 2024, 11, 28, 12, 0), {},
         {"2024-11-28T12:00:00-05:00", "2025-11-27T12:00:00-05:00"}},
        {"every second week on Tuesday and Thursday until a date",
         {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH;UNTIL=20240118"}, utcAt(2024, 1, 2, 8, 0), {},
         {"2024-01-02T08:00:00+00:00", "2024-01-04T08:00:00+00:00", "2024-01-16T08:00:00+00:00", "2024-01-18T08:00:00+00:00"}},
        {"EXDATE in the series zone and in UTC remove their occurrences; COUNT still counts them",
         {"RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=5", "EXDATE;TZID=Europe/Berlin:20240103T090000",
          "EXDATE:20240108T080000Z"},
         at(kBerlin, 2024, 1, 1, 9, 0), {},
         {"2024-01-01T09:00:00+01:00", "2024-01-10T09:00:00+01:00", "2024-01-15T09:00:00+01:00"}},
        {"EXDATE as a date removes that day of an all-day series",
         {"RRULE:FREQ=DAILY;COUNT=3", "EXDATE;VALUE=DATE:20240331"}, at(kBerlin, 2024, 3, 30, 0, 0), {},
         {"2024-03-30T00:00:00+01:00", "2024-04-01T00:00:00+02:00"}},
        {"EXDATE with the libical zone prefix",
         {"RRULE:FREQ=DAILY;COUNT=2", "EXDATE;TZID=/freeassociation.sourceforge.net/America/New_York:20240102T090000"},
         at(kNewYork, 2024, 1, 1, 9, 0), {},
         {"2024-01-01T09:00:00-05:00"}},
        {"bounds exclude occurrences on them by default",
         {"RRULE:FREQ=DAILY"}, utcAt(2024, 1, 1, 9, 0),
         window(utcAt(2024, 1, 3, 9, 0), false, utcAt(2024, 1, 6, 9, 0), false),
         {"2024-01-04T09:00:00+00:00", "2024-01-05T09:00:00+00:00"}},
        {"bounds include occurrences on them when asked",
         {"RRULE:FREQ=DAILY"}, utcAt(2024, 1, 1, 9, 0),
         window(utcAt(2024, 1, 3, 9, 0), true, utcAt(2024, 1, 5, 9, 0), true),
         {"2024-01-03T09:00:00+00:00", "2024-01-04T09:00:00+00:00", "2024-01-05T09:00:00+00:00"}},
        {"bounds in another zone compare as instants",
         {"RRULE:FREQ=DAILY"}, at(kBerlin, 2024, 1, 1, 9, 0),
         window(at(kNewYork, 2024, 1, 2, 3, 0), true, utcAt(2024, 1, 4, 8, 0), false),
         {"2024-01-02T09:00:00+01:00", "2024-01-03T09:00:00+01:00"}},
        {"a lower bound with COUNT still counts from the series start",
         {"RRULE:FREQ=DAILY;COUNT=5"}, utcAt(2024, 1, 1, 9, 0), window(utcAt(2024, 1, 3, 9, 0), true, std::nullopt, false),
         {"2024-01-03T09:00:00+00:00", "2024-01-04T09:00:00+00:00", "2024-01-05T09:00:00+00:00"}},
        {"seconds of the start are dropped from the occurrences",
         {"RRULE:FREQ=DAILY;COUNT=2"}, at(kBerlin, 2024, 6, 1, 9, 0, 30), {},
         {"2024-06-01T09:00:00+02:00", "2024-06-02T09:00:00+02:00"}},
    };
}

} // namespace

TEST(Recurrence, ExpandsTheTableOfCases)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const RecurrenceSet set = RecurrenceSet::fromLines(c.lines);
        const QList<QDateTime> occurrences = expandRecurrence(set, c.start, c.window);
        EXPECT_EQ(isoTexts(occurrences), c.expected);
        // The texts show the offset but not the kind of value, so the check that occurrences keep
        // the start's time spec is made apart.
        for (const QDateTime &occurrence : occurrences)
            EXPECT_EQ(occurrence.timeSpec(), c.start.timeSpec());
    }
}

TEST(Recurrence, ALocalStartFollowsTheMachineZone)
{
    // TZ belongs to the whole process, and tzset() makes the C library read it again after a
    // change. The destructor puts the saved text back even when an ASSERT leaves the test early.
    struct ZoneGuard {
        QByteArray saved = qgetenv("TZ");
        ZoneGuard() { qputenv("TZ", "Europe/Berlin"); tzset(); }
        ~ZoneGuard() { qputenv("TZ", saved); tzset(); }
    } guard;
    const QDateTime start(QDate(2024, 3, 30), QTime(9, 0), Qt::LocalTime);
    const QList<QDateTime> occurrences = expandRecurrence(RecurrenceRule::fromString("FREQ=DAILY;COUNT=3"), start);
    ASSERT_EQ(occurrences.size(), 3);
    for (const QDateTime &occurrence : occurrences) {
        EXPECT_EQ(occurrence.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(occurrence.time(), QTime(9, 0));
    }
    EXPECT_EQ(occurrences[0].date().daysTo(occurrences[2].date()), 2);
    // 24-hour steps would land on 10:00 after the change; the wall clock says 09:00.
    EXPECT_EQ(occurrences[0].secsTo(occurrences[1]), 23 * 3600);

    // A UTC start is read on the same local wall clock: 08:00Z is 09:00 in Berlin.
    const QDateTime utcStart(QDate(2024, 3, 30), QTime(8, 0), Qt::UTC);
    const QList<QDateTime> fromUtc = expandRecurrence(RecurrenceRule::fromString("FREQ=DAILY;COUNT=3"), utcStart);
    ASSERT_EQ(fromUtc.size(), 3);
    for (const QDateTime &occurrence : fromUtc) {
        EXPECT_EQ(occurrence.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(occurrence.time(), QTime(9, 0));
    }
    // The third occurrence is on 1 April, when 09:00 in Berlin is at +02:00, hence 07:00Z and not
    // the 08:00Z of the start.
    EXPECT_EQ(fromUtc[2].toUTC().time(), QTime(7, 0));
}

// With a time-zone plug-in, its zone is the wall clock of a local series, not the
// process's (UTC here): 09:00 UTC on 29 March is 10:00 in Berlin, and stays 10:00 there
// across the change to summer time. An exception made from a local instant means that
// instant.
TEST(Recurrence, TheDevicesZoneFromThePluginIsTheWallClockOfALocalSeries)
{
    // A series kept on the process's clock would stay at 09:00 UTC, which is 11:00 in Berlin from
    // 31 March on; the check for 10:00 on the four days tells the two clocks apart.
    const test::LocalZone process("UTC");
    test::DeviceZone device(QString::fromLatin1(kBerlin));
    const QDateTime start(QDate(2024, 3, 29), QTime(9, 0), Qt::LocalTime);
    const RecurrenceRule daily = RecurrenceRule::fromString("FREQ=DAILY;COUNT=4");
    const QList<QDateTime> occurrences = expandRecurrence(daily, start);
    ASSERT_EQ(occurrences.size(), 4);
    for (const QDateTime &occurrence : occurrences) {
        EXPECT_EQ(occurrence.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(occurrence.toTimeZone(QTimeZone(kBerlin)).time(), QTime(10, 0));
    }
    EXPECT_EQ(occurrences[1].secsTo(occurrences[2]), 23 * 3600);

    // COUNT=4 includes the excluded day, so three occurrences stay and no fifth day fills the gap.
    const QList<QDateTime> rest = expandRecurrence(daily, start, {}, {RecurrenceException::at(occurrences[1])});
    EXPECT_EQ(rest, (QList<QDateTime>{occurrences[0], occurrences[2], occurrences[3]}));
}

TEST(Recurrence, ALowerBoundGivesTheSameOccurrencesAsFilteringTheWholeSeries)
{
    // The iterator jumps close to a lower bound; it must land on the series' own phase.
    const QStringList rules = {
        "FREQ=DAILY;INTERVAL=3",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR",
        "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
        "FREQ=MONTHLY;BYMONTHDAY=31",
        "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
        "FREQ=HOURLY;INTERVAL=7",
    };
    const QDateTime start = at(kBerlin, 2020, 1, 31, 9, 0);
    // Late enough to hold 29 February 2028: bounds from 1 March 2024 on have passed that year's
    // leap day, and the yearly rule needs one more match.
    const QDateTime before = at(kBerlin, 2028, 6, 1, 0, 0);
    for (const QString &text : rules) {
      // Seven bounds five days apart, from 20 February to 21 March 2024, meet the intervals of the
      // rules at different points of their cycle.
      for (int shift = 0; shift < 7; ++shift) {
        const QDateTime after = at(kBerlin, 2024, 2, 20, 12, 0).addDays(shift * 5);
        SCOPED_TRACE(text.toStdString() + " after " + after.toString(Qt::ISODate).toStdString());
        const RecurrenceRule rule = RecurrenceRule::fromString(text);
        // Has no lower bound, so the expansion runs from the series start and serves as the
        // reference. The filter uses > because the window compared below excludes its lower bound.
        RecurrenceWindow whole;
        whole.before = before;
        QList<QDateTime> expected;
        for (const QDateTime &occurrence : expandRecurrence(rule, start, whole)) {
            if (occurrence > after)
                expected << occurrence;
        }
        ASSERT_FALSE(expected.isEmpty());
        // A wrong phase shows in the first occurrences after the bound, so three are compared; the
        // yearly rule has fewer, and mid() then takes what there is.
        EXPECT_EQ(isoTexts(expandRecurrence(rule, start, window(after, false, before, false))).mid(0, 3), isoTexts(expected).mid(0, 3));
      }
    }
}

TEST(Recurrence, BadRulesAndZonesFailClearly)
{
    const QStringList unreadable = {"", "FREQ=SOMETIMES", "FREQ=DAILY;COUNT=0", "FREQ=DAILY;INTERVAL=-2",
                                    "FREQ=DAILY;BYDAY=XX", "garbage", "FREQ=DAILY;UNTIL=2024"};
    for (const QString &text : unreadable) {
        SCOPED_TRACE(text.toStdString());
        // Written out by hand because the error itself is examined: its message must quote the
        // rule text it refused. Reaching the line after the call means that nothing was thrown.
        try {
            RecurrenceRule::fromString(text);
            ADD_FAILURE() << "accepted";
        } catch (const RecurrenceError &error) {
            EXPECT_TRUE(error.message().contains(text)) << error.toString().toStdString();
        }
    }
    const QDateTime start = utcAt(2024, 1, 1, 9, 0);
    EXPECT_THROW(expandRecurrence(RecurrenceRule::fromString("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"), start), RecurrenceError);
    EXPECT_THROW(expandRecurrence(RecurrenceRule::fromString("FREQ=DAILY"), QDateTime()), RecurrenceError);
    // EXDATE needs an RRULE beside it, RDATE is refused, and a date must be in the basic form
    // without hyphens.
    EXPECT_THROW(RecurrenceSet::fromLines({"EXDATE:20240101T090000Z"}), RecurrenceError);
    EXPECT_THROW(RecurrenceSet::fromLines({"RRULE:FREQ=DAILY", "RDATE:20240101T090000Z"}), RecurrenceError);
    EXPECT_THROW(RecurrenceSet::fromLines({"RRULE:FREQ=DAILY", "EXDATE:2024-01-01"}), RecurrenceError);
    EXPECT_THROW(RecurrenceSet::fromLines({"RRULE:FREQ=DAILY", "EXDATE;TZID=Mars/Olympus:20240101T090000"}), TimeZoneError);
}

// One timer runs over three kinds of endless work: a rule without end, a rule without matches and
// an iterator asked for ten values. The limit of ten seconds covers them together, so it catches
// runaway work and not small differences in speed.
TEST(Recurrence, EveryExpansionIsBounded)
{
    const QDateTime start = utcAt(2024, 1, 1, 9, 0);
    QElapsedTimer timer;
    timer.start();
    // No end at all: the step limit stops it with a failure.
    EXPECT_THROW(expandRecurrence(RecurrenceRule::fromString("FREQ=MINUTELY"), start), RecurrenceError);
    // A rule that matches nothing for ever ends instead of spinning.
    try {
        // April has no 31st. An empty list and a RecurrenceError are both accepted; what counts is
        // that the call comes back.
        EXPECT_TRUE(expandRecurrence(RecurrenceRule::fromString("FREQ=MONTHLY;BYMONTH=4;BYMONTHDAY=31"), start).isEmpty());
    } catch (const RecurrenceError &) {
    }
    // The lazy iterator of an endless series hands out occurrences one by one.
    RecurrenceIterator endless(RecurrenceRule::fromString("FREQ=SECONDLY"), start);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(endless.next().has_value());
    EXPECT_LT(timer.elapsed(), 10'000);
}

// The text written may order a list differently from the text read: weekdays are sorted, so
// -1FR,2MO,TU becomes 2MO,TU,-1FR. Reading that text again must still give an equal rule.
TEST(RecurrenceRule, ReadsAndWritesTheRuleParts)
{
    const RecurrenceRule rule = RecurrenceRule::fromString(
        "RRULE:FREQ=MONTHLY;UNTIL=20241231T225959Z;INTERVAL=2;BYDAY=-1FR,2MO,TU;BYMONTH=1,6;BYSETPOS=1;WKST=SU");
    EXPECT_EQ(rule.frequency, RecurrenceFrequency::monthly);
    ASSERT_TRUE(rule.until.has_value());
    EXPECT_EQ(rule.until->kind, RecurrenceUntil::Kind::utc);
    EXPECT_EQ(rule.until->date, QDate(2024, 12, 31));
    EXPECT_EQ(rule.until->time, QTime(22, 59, 59));
    EXPECT_EQ(rule.interval, 2);
    // Weekday first, with Monday as 1 and Sunday as 7, then the ordinal: {5, -1} is the last
    // Friday, and nullopt leaves the Tuesday unnumbered.
    const QList<RecurrenceWeekDay> days = {{1, 2}, {2, std::nullopt}, {5, -1}};
    EXPECT_EQ(rule.byWeekDays, days);
    EXPECT_EQ(rule.byMonths, (QList<int>{1, 6}));
    EXPECT_EQ(rule.bySetPositions, QList<int>{1});
    EXPECT_EQ(rule.weekStart, 7);
    EXPECT_EQ(rule.toString(),
              "RRULE:FREQ=MONTHLY;UNTIL=20241231T225959Z;INTERVAL=2;BYDAY=2MO,TU,-1FR;BYMONTH=1,6;BYSETPOS=1;WKST=SU");
    EXPECT_EQ(RecurrenceRule::fromString(rule.toString()), rule);

    const RecurrenceRule plain = RecurrenceRule::fromString("FREQ=DAILY;COUNT=5");
    // A part left out stays empty and isn't filled with a default, so toString() doesn't write an
    // INTERVAL or WKST that the text didn't have.
    EXPECT_FALSE(plain.interval.has_value());
    EXPECT_FALSE(plain.weekStart.has_value());
    EXPECT_EQ(plain.toString(), "RRULE:FREQ=DAILY;COUNT=5");
    EXPECT_EQ(RecurrenceRule::fromString("FREQ=DAILY;UNTIL=20240105").until, RecurrenceUntil::fromDate(QDate(2024, 1, 5)));
}

TEST(Recurrence, RulesThatRarelyOrNeverMatchEndWithinABound)
{
    struct Bounded {
        const char *rule;
        QStringList expected; // empty: no occurrence, or a clear failure
    };
    // Phases in numbers: from 00:00, steps of 24 hours stay on hour 0 and steps of 2 minutes on
    // even minutes, so BYHOUR=5 and BYMINUTE=1 aren't met. With BYMONTHDAY=30,-1 the two days
    // coincide in April, which leaves no second one to pick; March and May have both 30 and 31.
    const QList<Bounded> rules = {
        // Filters no day can meet: refused at once rather than stepped minute by minute.
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30", {}},
        {"FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30", {}},
        {"FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;UNTIL=20240301T000000Z", {}},
        {"FREQ=DAILY;BYMONTH=4,6;BYMONTHDAY=31", {}},
        // The 31st and the last day are one day in a month, never two; no month has a
        // 21st Friday.
        {"FREQ=MONTHLY;BYMONTHDAY=31,-1;BYSETPOS=2", {}},
        {"FREQ=MONTHLY;BYDAY=21FR", {}},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-6MO", {}},
        // Near misses that do match: the second of two set days, a fifth Friday.
        {"FREQ=MONTHLY;BYMONTHDAY=30,-1;BYSETPOS=2;COUNT=2", {"2024-03-31T00:00:00+00:00", "2024-05-31T00:00:00+00:00"}},
        {"FREQ=MONTHLY;BYDAY=5FR;COUNT=2", {"2024-03-29T00:00:00+00:00", "2024-05-31T00:00:00+00:00"}},
        // A phase that never meets the hour: the work inside one step is capped.
        {"FREQ=HOURLY;INTERVAL=24;BYHOUR=5", {}},
        {"FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1", {}},
        // Days that come once in four years are reached by skipping, not by stepping.
        {"FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29;COUNT=2", {"2028-02-29T00:00:00+00:00", "2028-02-29T00:01:00+00:00"}},
        {"FREQ=SECONDLY;INTERVAL=7;BYMONTH=2;BYMONTHDAY=29;BYHOUR=23;BYMINUTE=59;BYSECOND=0;COUNT=2",
         {"2032-02-29T23:59:00+00:00", "2060-02-29T23:59:00+00:00"}},
    };
    // The start comes a day after 29 February 2024, so the next leap day is four years off. In the
    // SECONDLY rule with steps of 7, 23:59:00 on 29 February 2032 lies 2921 days and 86,340
    // seconds after the start, a multiple of 7 seconds; for 2028 the remainder is 5, and that day
    // is passed over.
    const QDateTime start = utcAt(2024, 3, 1, 0, 0);
    for (const Bounded &c : rules) {
        SCOPED_TRACE(c.rule);
        QElapsedTimer timer;
        timer.start();
        // Stays empty if the call throws, so a rule without matches may end either way, while a
        // rule with expected dates must return them.
        QStringList found;
        try {
            found = isoTexts(expandRecurrence(RecurrenceRule::fromString(c.rule), start));
        } catch (const RecurrenceError &) {
        }
        EXPECT_EQ(found, c.expected);
        EXPECT_LT(timer.elapsed(), 1'500);
    }
}

TEST(Recurrence, OccurrencesAroundADaylightSavingGapIncreaseStrictlyAndOnce)
{
    const QDateTime gapDay = at(kBerlin, 2024, 3, 31, 0, 0);
    struct GapCase {
        const char *name;
        const char *rule;
        QDateTime start;
        RecurrenceWindow window;
        QStringList expected;
    };
    // In the first row the steps 02:05, 02:30 and 02:55 don't exist and move to 03:05, 03:30 and
    // 03:55, while the next steps are 03:20 and 03:45. Results must therefore be put in order
    // before they are handed out, and the search can't stop at 03:55, the first one past the bound
    // of 01:50Z, which is 03:50 local, or it would lose 03:20 and 03:45.
    const QList<GapCase> cases = {
        {"25-minute steps: the shifted 02:xx times fall in between, a window loses none",
         "FREQ=MINUTELY;INTERVAL=25;COUNT=12", gapDay, window(std::nullopt, false, utcAt(2024, 3, 31, 1, 50), false),
         {"2024-03-31T00:00:00+01:00", "2024-03-31T00:25:00+01:00", "2024-03-31T00:50:00+01:00",
          "2024-03-31T01:15:00+01:00", "2024-03-31T01:40:00+01:00", "2024-03-31T03:05:00+02:00",
          "2024-03-31T03:20:00+02:00", "2024-03-31T03:30:00+02:00", "2024-03-31T03:45:00+02:00"}},
        {"an hour named twice is one occurrence", "FREQ=DAILY;BYHOUR=9,9;COUNT=3", at(kBerlin, 2024, 3, 30, 9, 0), {},
         {"2024-03-30T09:00:00+01:00", "2024-03-31T09:00:00+02:00", "2024-04-01T09:00:00+02:00"}},
        {"02:00 and 02:30 of the gap day land on 03:00 and 03:30, which are kept once",
         "FREQ=DAILY;BYHOUR=2,3;BYMINUTE=0,30;UNTIL=20240331T235959Z", at(kBerlin, 2024, 3, 31, 0, 0), {},
         {"2024-03-31T03:00:00+02:00", "2024-03-31T03:30:00+02:00"}},
        {"hourly over the gap", "FREQ=HOURLY;COUNT=4", at(kBerlin, 2024, 3, 31, 0, 30), {},
         {"2024-03-31T00:30:00+01:00", "2024-03-31T01:30:00+01:00", "2024-03-31T03:30:00+02:00",
          "2024-03-31T04:30:00+02:00"}},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QDateTime> occurrences = expandRecurrence(RecurrenceRule::fromString(c.rule), c.start, c.window);
        EXPECT_EQ(isoTexts(occurrences), c.expected);
        for (qsizetype i = 1; i < occurrences.size(); ++i)
            EXPECT_LT(occurrences[i - 1], occurrences[i]);
    }
}

TEST(Recurrence, RulesFinerThanADayKeepTheirPhaseAndSets)
{
    const QDateTime start = utcAt(2024, 1, 1, 9, 0);
    struct PhaseCase {
        const char *rule;
        QStringList expected;
    };
    // Steps are counted from the start, and the filters choose among them. Seven-second steps meet
    // second 0 again after 420 seconds, so seven minutes apart. Five-hour steps from 09:00 reach
    // 19:00 on the same day, and 04:00 after 115 hours, on 6 January. Ninety-minute steps reach
    // midnight of Saturday 6 January after 111 hours, at step 74.
    const QList<PhaseCase> cases = {
        {"FREQ=SECONDLY;INTERVAL=7;BYSECOND=0;COUNT=3", {"2024-01-01T09:00:00+00:00", "2024-01-01T09:07:00+00:00", "2024-01-01T09:14:00+00:00"}},
        {"FREQ=HOURLY;BYMINUTE=0,30;BYSETPOS=-1;COUNT=2", {"2024-01-01T09:30:00+00:00", "2024-01-01T10:30:00+00:00"}},
        {"FREQ=HOURLY;INTERVAL=5;BYHOUR=4,19;COUNT=3", {"2024-01-01T19:00:00+00:00", "2024-01-06T04:00:00+00:00", "2024-01-06T19:00:00+00:00"}},
        {"FREQ=MINUTELY;INTERVAL=90;BYDAY=SA;COUNT=2", {"2024-01-06T00:00:00+00:00", "2024-01-06T01:30:00+00:00"}},
    };
    for (const PhaseCase &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(isoTexts(expandRecurrence(RecurrenceRule::fromString(c.rule), start)), c.expected);
    }
    // A lower bound far away is reached without stepping there, on the same phase.
    RecurrenceWindow later = window(utcAt(2030, 6, 1, 0, 0), false, utcAt(2030, 6, 1, 1, 0), false);
    // The lower bound lies 3,373,380 minutes after the start, 5 more than a multiple of 25, so the
    // first step inside comes 20 minutes later, at 00:20.
    EXPECT_EQ(isoTexts(expandRecurrence(RecurrenceRule::fromString("FREQ=MINUTELY;INTERVAL=25"), start, later)),
              (QStringList{"2030-06-01T00:20:00+00:00", "2030-06-01T00:45:00+00:00"}));
    EXPECT_THROW(expandRecurrence(RecurrenceRule::fromString("FREQ=HOURLY;BYDAY=1MO"), start), RecurrenceError);
}

TEST(RecurrenceRule, RejectsAnUntilThatCannotBeWrittenBack)
{
    // What is wrong, in order: hour, minute and second out of range; minute 60; month 13; the year
    // 0, which QDate doesn't have; a time without seconds; a second Z.
    for (const char *text : {"FREQ=DAILY;UNTIL=20240110T259999Z", "FREQ=DAILY;UNTIL=20240110T236000Z",
                             "FREQ=DAILY;UNTIL=20241301", "FREQ=DAILY;UNTIL=00000101", "FREQ=DAILY;UNTIL=20240110T1200Z",
                             "FREQ=DAILY;UNTIL=20240110T120000ZZ"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RecurrenceRule::fromString(text), RecurrenceError);
    }
}

TEST(RecurrenceRule, WhatReadsWritesBackAndReadsAgainToTheSameRule)
{
    // Values at the edge of their range that must still be read: second 60, the years 1 and 9999,
    // an UNTIL without a zone, and the outermost positive and negative BYWEEKNO and BYYEARDAY.
    for (const char *text : {"FREQ=DAILY;UNTIL=20240110T235960Z", "FREQ=DAILY;UNTIL=99991231T235959Z",
                             "FREQ=YEARLY;UNTIL=00010101", "FREQ=WEEKLY;UNTIL=20240110T120000;WKST=SU",
                             "FREQ=MONTHLY;BYMONTHDAY=-1,1;BYSETPOS=-1", "FREQ=YEARLY;BYWEEKNO=-53,53;BYYEARDAY=-366,366",
                             "FREQ=SECONDLY;BYSECOND=0,60;BYMINUTE=59;BYHOUR=23", "FREQ=DAILY;INTERVAL=1;COUNT=1"}) {
        SCOPED_TRACE(text);
        const RecurrenceRule rule = RecurrenceRule::fromString(text);
        const QString written = rule.toString();
        // Compares rules, because the written text may order its parts differently from the input;
        // the next line then asks that the written form itself be stable.
        EXPECT_EQ(RecurrenceRule::fromString(written), rule) << written.toStdString();
        EXPECT_EQ(RecurrenceRule::fromString(written).toString(), written);
    }
}

TEST(RecurrenceRule, ARejectedCalendarScaleLeavesNothingBehind)
{
    // A rule without FREQ fails in libical after it copied the scale name out; a rule
    // with a scale is refused after parsing. Neither may keep the copy.
    const auto heapInUse = [] { return mallinfo2().uordblks; };
    // A hundred rounds before the first reading let one-time allocations happen, so they aren't
    // counted as growth.
    for (int i = 0; i < 100; ++i)
        EXPECT_THROW(RecurrenceRule::fromString("RSCALE=GREGORIAN"), RecurrenceError);
    const size_t before = heapInUse();
    // The number of rounds makes a small loss visible: one minimal glibc block of 32 bytes on a
    // 64-bit system, kept once a round, would add 640,000 bytes against the 40,000 allowed.
    for (int i = 0; i < 20'000; ++i) {
        try {
            RecurrenceRule::fromString("RSCALE=GREGORIAN");
        } catch (const RecurrenceError &) {
        }
        try {
            RecurrenceRule::fromString("RSCALE=GREGORIAN;FREQ=DAILY");
        } catch (const RecurrenceError &) {
        }
    }
    // The values are unsigned: if the heap has shrunk, taking the smaller reading as the base
    // gives about 0 and not a huge wrapped number.
    EXPECT_LT(heapInUse() - std::min(heapInUse(), before), 40'000u);
}

namespace {

// The rule engine's own answer: the iterator never takes the arithmetic path.
QList<QDateTime> engineOccurrences(const RecurrenceRule &rule, const QDateTime &start, const RecurrenceWindow &window,
                                   const QList<RecurrenceException> &exceptions)
{
    // Runs until next() gives nullopt, so the rule or the window must have an end; the windows
    // that the tests below pass in have an upper bound.
    RecurrenceIterator iterator(rule, start, window, exceptions);
    QList<QDateTime> occurrences;
    while (std::optional<QDateTime> next = iterator.next())
        occurrences << *next;
    return occurrences;
}

// Instant, zone and printed form (the offset) of every occurrence.
QStringList exactTexts(const QList<QDateTime> &values)
{
    QStringList texts;
    // Adds what an ISO text leaves open, the time spec and the zone's id, so that +01:00 from a
    // fixed offset and +01:00 from Berlin differ. The id is read for zoned values alone; others
    // get an empty one.
    for (const QDateTime &value : values) {
        texts << value.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + QString::number(value.toMSecsSinceEpoch()) + QLatin1Char(' ')
                + QString::number(int(value.timeSpec())) + QLatin1Char(' ')
                + QString::fromLatin1(value.timeSpec() == Qt::TimeZone ? value.timeZone().id() : QByteArray());
    }
    return texts;
}

// Meant for rules that the shortcut covers: an empty optional means that it declines, which is a
// failure here. The function must return void, as ASSERT_TRUE leaves it with a plain return before
// the optional is read.
void expectSameAsTheEngine(const RecurrenceRule &rule, const QDateTime &start, const RecurrenceWindow &window,
                           const QList<RecurrenceException> &exceptions = {})
{
    SCOPED_TRACE(rule.toRuleValue().toStdString() + " from " + start.toString(Qt::ISODate).toStdString() + " window "
                 + (window.after ? window.after->toString(Qt::ISODate).toStdString() : "-") + (window.includeAfter ? "[" : "(")
                 + " .. " + (window.before ? window.before->toString(Qt::ISODate).toStdString() : "-")
                 + (window.includeBefore ? "]" : ")") + " exceptions " + std::to_string(exceptions.size()));
    const std::optional<QList<QDateTime>> simple = expandSimpleRecurrence(rule, start, window, exceptions);
    ASSERT_TRUE(simple.has_value());
    EXPECT_EQ(exactTexts(*simple), exactTexts(engineOccurrences(rule, start, window, exceptions)));
}

} // namespace

TEST(RecurrenceFastPath, MatchesTheEngineOnTheTableOfSimpleRules)
{
    // Thirteen rules by six limits, ten starts and four windows make 3120 combinations, less those
    // skipped below. The BYMONTHDAY values stop at 28, so no month lacks one.
    const QStringList rules = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=3",
        "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
        "FREQ=DAILY;INTERVAL=2;BYDAY=SA,SU",
        "FREQ=WEEKLY",
        "FREQ=WEEKLY;BYDAY=MO,TH",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SA",
        "FREQ=WEEKLY;INTERVAL=3;WKST=SU;BYDAY=SU,MO",
        "FREQ=MONTHLY",
        "FREQ=MONTHLY;BYMONTHDAY=15",
        "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=1,28,3",
        "FREQ=YEARLY",
        "FREQ=YEARLY;INTERVAL=2",
    };
    // Starts on both sides of the spring and autumn changes, in the gap and in the
    // repeated hour, at midnight and with seconds.
    const QList<QDateTime> starts = {
        at(kBerlin, 2024, 3, 30, 9, 0),   at(kBerlin, 2024, 3, 29, 2, 30), at(kBerlin, 2024, 10, 26, 2, 30),
        at(kBerlin, 2021, 1, 31, 0, 0),   at(kNewYork, 2024, 3, 9, 2, 30), at(kNewYork, 2024, 11, 2, 1, 30),
        at(kNewYork, 2019, 7, 4, 23, 59), at(kBerlin, 2024, 6, 1, 9, 0, 30), utcAt(2024, 1, 2, 8, 0),
        QDateTime(QDate(2024, 3, 30), QTime(9, 0), Qt::OffsetFromUTC, 3600),
    };
    // Windows around the changes of 2024 and 2025, open and closed at either end.
    const QList<RecurrenceWindow> windows = {
        window(at(kBerlin, 2024, 3, 25, 0, 0), true, at(kBerlin, 2024, 4, 15, 0, 0), false),
        window(at(kNewYork, 2024, 10, 20, 9, 0), false, at(kNewYork, 2025, 3, 20, 9, 0), true),
        window(at(kBerlin, 2025, 3, 1, 0, 0), true, at(kBerlin, 2025, 11, 1, 0, 0), false),
        window(std::nullopt, false, at(kBerlin, 2024, 12, 31, 0, 0), false),
    };
    for (const QString &text : rules) {
        // The limits cover no end, a count, and UNTIL as a UTC instant, as a date and as a time
        // without a zone. 07:00Z on 10 April 2024 is 09:00 in Berlin, so it falls exactly on an
        // occurrence of the daily 09:00 series, and 3 November is the day of the New York change.
        for (const QString &limit : {QString(), QStringLiteral(";COUNT=7"), QStringLiteral(";COUNT=40"),
                                     QStringLiteral(";UNTIL=20240410T070000Z"), QStringLiteral(";UNTIL=20241103"),
                                     QStringLiteral(";UNTIL=20250310T093000")}) {
            const RecurrenceRule rule = RecurrenceRule::fromString(text + limit);
            for (const QDateTime &start : starts) {
                // A monthly rule on the 29th to 31st skips months, and a weekly rule with an
                // interval whose start is off its weekdays has libical's own first week: both
                // are the engine's.
                const QDate wallDay = start.timeSpec() == Qt::TimeZone || start.timeSpec() == Qt::OffsetFromUTC
                                          ? start.date()
                                          : start.toLocalTime().date();
                if (text == "FREQ=MONTHLY" && wallDay.day() > 28)
                    continue;
                // For INTERVAL=2;BYDAY=TU,SA the start on Saturday 30 March 2024 stays, and the
                // one on Friday 29 March is skipped.
                if (rule.frequency == RecurrenceFrequency::weekly && rule.interval.value_or(1) > 1
                    && std::none_of(rule.byWeekDays.begin(), rule.byWeekDays.end(),
                                    [&](const RecurrenceWeekDay &day) { return day.weekday == wallDay.dayOfWeek(); }))
                    continue;
                for (const RecurrenceWindow &bounds : windows)
                    expectSameAsTheEngine(rule, start, bounds);
            }
        }
    }
}

TEST(RecurrenceFastPath, MatchesTheEngineForLocalSeriesOnTheDevicesZone)
{
    struct ZoneGuard {
        QByteArray saved = qgetenv("TZ");
        ZoneGuard() { qputenv("TZ", "America/New_York"); tzset(); }
        ~ZoneGuard() { qputenv("TZ", saved); tzset(); }
    } guard;
    // Made after the guard, as startOfDay() reads the zone in force: both bounds are midnights in
    // New York.
    const RecurrenceWindow bounds = window(QDate(2024, 3, 1).startOfDay(Qt::LocalTime), true,
                                           QDate(2024, 12, 1).startOfDay(Qt::LocalTime), false);
    for (const char *text : {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=MO,TH", "FREQ=MONTHLY;BYMONTHDAY=15"}) {
        const RecurrenceRule rule = RecurrenceRule::fromString(text);
        const QDateTime local(QDate(2019, 9, 13), QTime(2, 30), Qt::LocalTime);
        expectSameAsTheEngine(rule, local, bounds);
        expectSameAsTheEngine(rule, local.toUTC(), bounds);
        // The plug-in's zone, not the process's, is the wall clock.
        test::DeviceZone device(QString::fromLatin1(kBerlin));
        // Under the plug-in the start's instant, 06:30 UTC, reads 08:30 in Berlin, so the same
        // input gets another wall time than the 02:30 of New York. The guard ends with the loop
        // pass, and the next rule begins on the process's zone again.
        expectSameAsTheEngine(rule, local, bounds);
    }
}

// Seeded random simple rules: limits that end before, inside and after the window,
// starts and bounds across the changes of both zones, and excluded occurrences given as
// instants (as task records keep them) and as days.
TEST(RecurrenceFastPath, MatchesTheEngineOnSeededRandomRules)
{
    // A fixed seed repeats the same rounds from run to run with one standard library, so a failure
    // can be reproduced. Adding or removing a call to pick() changes the rounds that follow.
    std::mt19937 random(20241027);
    const auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    static const char *const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int round = 0; round < 600; ++round) {
        const char *zone = pick(0, 1) ? kBerlin : kNewYork;
        const QDate windowStart = QDate(2023, 1, 1).addDays(pick(0, 900));
        const QDateTime after = QDateTime(windowStart, QTime(pick(0, 23), pick(0, 1) * 30), QTimeZone(zone));
        const QDateTime before = after.addDays(pick(1, 120));
        // Up to five years before the window, a little after its start.
        const QDate startDay = windowStart.addDays(-pick(-10, 5 * 366));
        // About one start in four is at 02:30, which falls into the missing or the repeated hour
        // in Berlin, and into the missing one in New York, where the hour from 01:00 is the one
        // that repeats.
        const QTime startTime = pick(0, 3) == 0 ? QTime(2, 30) : QTime(pick(0, 23), pick(0, 59), pick(0, 3) == 0 ? 15 : 0);
        const QDateTime start(startDay, startTime, QTimeZone(zone));
        if (!start.isValid() || !after.isValid())
            continue; // a wall time in a gap is no start

        const int interval = pick(0, 1) ? pick(2, 5) : 1;
        QString text;
        // The branches are kept to rules that the shortcut covers, since a declined rule counts as
        // a failure. A continue in here gives up the round, while a break just leaves the switch.
        switch (pick(0, 3)) {
        case 0:
            text = "FREQ=DAILY";
            if (pick(0, 2) == 0) {
                QStringList days;
                for (int d = 0; d < 7; ++d) {
                    if (pick(0, 1))
                        days << kDays[d];
                }
                if (!days.isEmpty())
                    text += ";BYDAY=" + days.join(',');
            }
            break;
        case 1: {
            text = "FREQ=WEEKLY";
            QStringList days;
            for (int d = 0; d < 7; ++d) {
                if (pick(0, 2) == 0)
                    days << kDays[d];
            }
            // With an interval, a start off the weekdays is the engine's (see LeavesOtherRulesToTheEngine).
            if (interval > 1 && !days.isEmpty() && !days.contains(kDays[start.date().dayOfWeek() - 1]))
                days << kDays[start.date().dayOfWeek() - 1];
            if (!days.isEmpty())
                text += ";BYDAY=" + days.join(',');
            // 6 * pick(0, 1) is 0 or 6, so with an interval the week starts on Monday or Sunday;
            // WKST=SA with an interval is left to the engine, as the last test shows. At interval
            // 1 no week is skipped, so the week's start makes no difference and may be any day.
            if (pick(0, 2) == 0)
                text += QString(";WKST=") + (interval > 1 ? kDays[6 * pick(0, 1)] : kDays[pick(0, 6)]);
            break;
        }
        case 2: {
            text = "FREQ=MONTHLY";
            QStringList days;
            // Days up to 28 exist in each month, and one may be drawn twice. If none is drawn, the
            // start's own day counts and has to be 28 or less too.
            for (int n = pick(0, 3); n > 0; --n)
                days << QString::number(pick(1, 28));
            if (!days.isEmpty())
                text += ";BYMONTHDAY=" + days.join(',');
            else if (start.date().day() > 28)
                continue;
            break;
        }
        default:
            if (start.date().month() == 2 && start.date().day() == 29)
                continue;
            text = "FREQ=YEARLY";
            break;
        }
        if (interval > 1)
            text += ";INTERVAL=" + QString::number(interval);
        // An end before, inside or after the window.
        const QDateTime end = after.addDays(pick(-60, 180)).addSecs(pick(0, 86'399));
        // About one round in five gets no limit and ends by the window. COUNT runs from the series
        // start, up to five years back, so it may be used up before the window, inside it or after
        // it.
        switch (pick(0, 4)) {
        case 0: text += ";COUNT=" + QString::number(pick(1, 2000)); break;
        case 1: text += ";UNTIL=" + end.toUTC().toString("yyyyMMdd'T'HHmmss'Z'"); break;
        case 2: text += ";UNTIL=" + end.date().toString("yyyyMMdd"); break;
        case 3: text += ";UNTIL=" + end.toString("yyyyMMdd'T'HHmmss"); break;
        default: break;
        }
        const RecurrenceRule rule = RecurrenceRule::fromString(text);
        const RecurrenceWindow bounds = window(after, pick(0, 1), before, pick(0, 1));
        // Exclusions: some of the window's own occurrences, and one whole day.
        QList<RecurrenceException> exceptions;
        // Exceptions are drawn from the engine's own results, so they hit real occurrences; a
        // random instant would seldom remove anything.
        const QList<QDateTime> all = engineOccurrences(rule, start, bounds, {});
        for (const QDateTime &occurrence : all) {
            if (pick(0, 4) == 0)
                exceptions << RecurrenceException::at(occurrence);
        }
        if (!all.isEmpty() && pick(0, 1))
            exceptions << RecurrenceException::onDay(all.at(pick(0, int(all.size()) - 1)).date());
        expectSameAsTheEngine(rule, start, bounds, exceptions);
        if (HasFatalFailure() || HasNonfatalFailure())
            break; // one readable failure rather than hundreds
    }
}

// Everything the arithmetic does not cover goes to the engine.
TEST(RecurrenceFastPath, LeavesOtherRulesToTheEngine)
{
    // 31 January 2024 is a Wednesday, which the list relies on: FREQ=MONTHLY takes day 31,
    // BYDAY=MO,FR leaves the start off the weekdays, and seven-day steps don't reach a Monday.
    // With BYDAY=WE the start does fit, so there the week start of Saturday is what the shortcut
    // declines.
    const QDateTime start = at(kBerlin, 2024, 1, 31, 9, 0);
    const RecurrenceWindow bounds = window(start, true, at(kBerlin, 2024, 12, 31, 0, 0), false);
    for (const char *text : {"FREQ=HOURLY", "FREQ=DAILY;BYHOUR=9,17", "FREQ=MONTHLY", "FREQ=MONTHLY;BYMONTHDAY=-1",
                             "FREQ=MONTHLY;BYMONTHDAY=29", "FREQ=MONTHLY;BYDAY=2TU", "FREQ=WEEKLY;BYMONTH=3",
                             "FREQ=MONTHLY;BYDAY=MO,FR;BYSETPOS=-1", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", "FREQ=DAILY;INTERVAL=7;BYDAY=MO",
                             "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", "FREQ=WEEKLY;INTERVAL=2;WKST=SA;BYDAY=WE"}) {
        SCOPED_TRACE(text);
        // An empty optional says that the shortcut declines; an empty list would claim that there
        // are no occurrences.
        EXPECT_FALSE(expandSimpleRecurrence(RecurrenceRule::fromString(text), start, bounds).has_value());
    }
    EXPECT_FALSE(expandSimpleRecurrence(RecurrenceRule::fromString("FREQ=YEARLY"), at(kBerlin, 2024, 2, 29, 9, 0), bounds).has_value());
    // No end at all: the engine decides.
    EXPECT_FALSE(expandSimpleRecurrence(RecurrenceRule::fromString("FREQ=DAILY"), start, {}).has_value());
}
