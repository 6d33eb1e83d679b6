// Rule lines of events: Google normalisation, Outlook patterns to RRULE and back, each
// checked against libical's own expansion of the RRULE across leap years and
// daylight-saving changes, and the re-anchoring of a moved occurrence.

#include "app/features/calendar/data/event_recurrence.h"
#include "tests/features/calendar/data/pinned_zone.h"

#include <libical/ical.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;

namespace {

// libical's expansion of an RRULE from a start in Berlin: the wall-clock dates and times
// of the first `limit` occurrences.
QStringList icalExpansion(const QString &rruleLine, const QDateTime &start, int limit)
{
    // The reader wants only the value, so the text up to the first colon is dropped. With no colon
    // indexOf gives -1, mid(0) keeps the whole text, and a bare rule works too. The named byte
    // array keeps the characters alive while the C function reads them.
    const QByteArray value = rruleLine.mid(rruleLine.indexOf(QLatin1Char(':')) + 1).toUtf8();
    icalrecurrencetype rule = icalrecurrencetype_from_string(value.constData());
    // A start in the zone of the tests, so that the UTC UNTIL is compared as an instant.
    const icaltimetype dtstart = icaltime_convert_to_zone(icaltime_from_timet_with_zone(start.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone()),
                                       icaltimezone_get_builtin_timezone("Europe/Berlin"));
    QStringList out;
    icalrecur_iterator *it = icalrecur_iterator_new(rule, dtstart);
    // libical gives no iterator for a rule it cannot expand. The single text entry then makes a
    // comparison with expected dates fail readably, and there is nothing to free on this path.
    if (!it)
        return {QStringLiteral("no iterator")};
    // A rule with COUNT or UNTIL ends with a null time. One without an end never does, so `limit`
    // is what stops it.
    for (icaltimetype next = icalrecur_iterator_next(it); !icaltime_is_null_time(next) && out.size() < limit;
         next = icalrecur_iterator_next(it)) {
        // The fields are in the zone of dtstart, so a 09:00 series reads 09:00 before and after a
        // clock change. Zero padding keeps the first ten characters a valid ISO date, which the
        // index test below cuts out and parses.
        out << QStringLiteral("%1-%2-%3 %4:%5")
                   .arg(next.year, 4, 10, QLatin1Char('0'))
                   .arg(next.month, 2, 10, QLatin1Char('0'))
                   .arg(next.day, 2, 10, QLatin1Char('0'))
                   .arg(next.hour, 2, 10, QLatin1Char('0'))
                   .arg(next.minute, 2, 10, QLatin1Char('0'));
    }
    icalrecur_iterator_free(it);
    return out;
}

// Text that is not valid JSON becomes an empty object here and raises no error, so a typing slip
// in a test's pattern shows up only as a pattern with nothing in it.
PatternedRecurrence patterned(const char *json)
{
    return patternedRecurrenceFromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

// A rule that leaves its day to the start gets it written out: FREQ=MONTHLY from 31 January gains
// BYMONTHDAY=31, and FREQ=YEARLY from 15 March gains month and day. An ordinal in front of a
// single weekday moves to BYSETPOS, so 2MO becomes MO with position 2. Rules that already name
// their days come back unchanged.
TEST(NormaliseRecurrenceRule, MakesGoogleRulesExplicit)
{
    // The 31st differs from the days named in the rules, so a rule with BYMONTHDAY=5 shows that an
    // explicit day wins over the start's.
    const QDateTime on31st(QDate(2025, 1, 31), QTime(9, 0), Qt::LocalTime);
    const QDateTime march15(QDate(2025, 3, 15), QTime(9, 0), Qt::LocalTime);
    struct Case {
        const char *in;
        QDateTime start;
        const char *out;
    };
    // The results are compared as text, so the place of a new part counts too: BYSETPOS goes
    // directly behind BYDAY and ahead of the COUNT that followed it.
    const Case cases[] = {
        {"RRULE:FREQ=MONTHLY", on31st, "RRULE:FREQ=MONTHLY;BYMONTHDAY=31"},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=5", on31st, "RRULE:FREQ=MONTHLY;BYMONTHDAY=5"},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO", on31st, "RRULE:FREQ=WEEKLY;BYDAY=MO"},
        {"RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", on31st, "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15"},
        {"RRULE:FREQ=YEARLY", march15, "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15"},
        {"RRULE:FREQ=MONTHLY;BYDAY=2MO", on31st, "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2"},
        {"RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", on31st, "RRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;COUNT=3"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO", on31st, "RRULE:FREQ=MONTHLY;BYDAY=MO"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO,WE", on31st, "RRULE:FREQ=MONTHLY;BYDAY=MO,WE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normaliseRecurrenceRule(QLatin1String(c.in), c.start), QLatin1String(c.out)) << c.in;
}

// Contrasts two readers of one event: googleEventWithExplicitRule gives an event with the
// normalised rule, recurrenceRuleLine gives the line as Google sent it.
TEST(NormaliseRecurrenceRule, ExplicitGoogleEventKeepsOnlyTheRuleLine)
{
    EventEntity event;
    event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(
        R"({"start":{"dateTime":"2025-09-09T08:00:00Z"},"recurrence":["RRULE:FREQ=MONTHLY;BYDAY=2TU","EXDATE:20251014T080000Z"]})").object());
    // The EXDATE line is gone from the result and 2TU is split. The next check still finds 2TU in
    // `event`, so the explicit form is a separate event and the argument keeps its own lines.
    EXPECT_EQ(googleEventWithExplicitRule(event)->recurrence(), QStringList{"RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2"});
    EXPECT_EQ(recurrenceRuleLine(event), QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=2TU"));
    // An Outlook event without any Outlook data: neither function has a rule to give, and both
    // answer with nullopt instead of throwing.
    EventEntity outlook;
    outlook.calendarType = CalendarEntityType::microsoft;
    EXPECT_EQ(googleEventWithExplicitRule(outlook), std::nullopt);
    EXPECT_EQ(recurrenceRuleLine(outlook), std::nullopt);
}

// Each pattern: its RRULE, the occurrences libical expands from the start (wall clock in
// Berlin), and the pattern it converts back to.
TEST(OutlookRecurrence, PatternsBecomeRulesThatExpandAsGraphMeansThem)
{
    // `start` has to be an occurrence of its own pattern, since each expected list begins with it.
    struct Case {
        const char *what;
        const char *pattern;
        QDateTime start;
        const char *rrule;
        QStringList occurrences;
    };
    // The Monday before the clocks go forward on 30 March 2025, so the weekly case has two
    // occurrences on either side of the change.
    const QDateTime monday(QDate(2025, 3, 24), QTime(9, 0), Qt::LocalTime);
    // An end date becomes the last second of that day in Berlin, written in UTC with the offset of
    // the end date itself: 2 April is in summer time and gives 21:59:59Z, while 28 October gives
    // 22:59:59Z although its series starts in summer time. Dates that do not exist are skipped,
    // not shifted: 29 February goes from 2024 to 2028, and the 31st leaves out November. The last
    // Friday of October 2025 is the fifth one, which tells -1FR from 4FR.
    const Case cases[] = {
        {"weekly over the spring change; the index Graph always sends adds nothing",
         R"({"pattern":{"type":"weekly","interval":1,"daysOfWeek":["monday","wednesday"],"firstDayOfWeek":"monday","index":"first"},)"
         R"("range":{"type":"endDate","startDate":"2025-03-24","endDate":"2025-04-02"}})",
         monday, "RRULE:FREQ=WEEKLY;UNTIL=20250402T215959Z;INTERVAL=1;BYDAY=MO,WE;WKST=MO",
         {"2025-03-24 09:00", "2025-03-26 09:00", "2025-03-31 09:00", "2025-04-02 09:00"}},
        {"absolute yearly on 1 March, also in a leap year",
         R"({"pattern":{"type":"absoluteYearly","interval":1,"month":3,"dayOfMonth":1,"index":"first"},"range":{"type":"numbered","numberOfOccurrences":4}})",
         QDateTime(QDate(2027, 3, 1), QTime(9, 0), Qt::LocalTime), "RRULE:FREQ=YEARLY;COUNT=4;INTERVAL=1;BYMONTHDAY=1;BYMONTH=3",
         {"2027-03-01 09:00", "2028-03-01 09:00", "2029-03-01 09:00", "2030-03-01 09:00"}},
        {"absolute yearly on 29 February",
         R"({"pattern":{"type":"absoluteYearly","interval":1,"month":2,"dayOfMonth":29},"range":{"type":"numbered","numberOfOccurrences":2}})",
         QDateTime(QDate(2024, 2, 29), QTime(9, 0), Qt::LocalTime), "RRULE:FREQ=YEARLY;COUNT=2;INTERVAL=1;BYMONTHDAY=29;BYMONTH=2",
         {"2024-02-29 09:00", "2028-02-29 09:00"}},
        {"relative monthly on the last Friday",
         R"({"pattern":{"type":"relativeMonthly","interval":1,"daysOfWeek":["friday"],"index":"last"},"range":{"type":"numbered","numberOfOccurrences":3}})",
         QDateTime(QDate(2025, 9, 26), QTime(15, 0), Qt::LocalTime), "RRULE:FREQ=MONTHLY;COUNT=3;INTERVAL=1;BYDAY=-1FR",
         {"2025-09-26 15:00", "2025-10-31 15:00", "2025-11-28 15:00"}},
        {"relative yearly on the second Monday of March",
         R"({"pattern":{"type":"relativeYearly","interval":1,"month":3,"daysOfWeek":["monday"],"index":"second"},"range":{"type":"numbered","numberOfOccurrences":2}})",
         QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::LocalTime), "RRULE:FREQ=YEARLY;COUNT=2;INTERVAL=1;BYDAY=2MO;BYMONTH=3",
         {"2025-03-10 09:00", "2026-03-09 09:00"}},
        {"absolute monthly on the 31st skips short months",
         R"({"pattern":{"type":"absoluteMonthly","interval":1,"dayOfMonth":31,"index":"first"},"range":{"type":"numbered","numberOfOccurrences":3}})",
         QDateTime(QDate(2025, 10, 31), QTime(9, 0), Qt::LocalTime), "RRULE:FREQ=MONTHLY;COUNT=3;INTERVAL=1;BYMONTHDAY=31",
         {"2025-10-31 09:00", "2025-12-31 09:00", "2026-01-31 09:00"}},
        {"daily every other day across the autumn change",
         R"({"pattern":{"type":"daily","interval":2},"range":{"type":"endDate","endDate":"2025-10-28"}})",
         QDateTime(QDate(2025, 10, 24), QTime(8, 30), Qt::LocalTime), "RRULE:FREQ=DAILY;UNTIL=20251028T225959Z;INTERVAL=2",
         {"2025-10-24 08:30", "2025-10-26 08:30", "2025-10-28 08:30"}},
    };
    for (const Case &c : cases) {
        const PatternedRecurrence recurrence = patterned(c.pattern);
        const RecurrenceRule rule = outlookRecurrenceToRule(recurrence);
        EXPECT_EQ(rule.toString(), QLatin1String(c.rrule)) << c.what;
        // The limit of 10 is above the longest expected list, so a rule that runs past its COUNT
        // or UNTIL yields extra entries and fails.
        EXPECT_EQ(icalExpansion(rule.toString(), c.start, 10), c.occurrences) << c.what;

        // Back to a pattern, and again to the same rule: a saved series does not drift.
        const PatternedRecurrence back = ruleToOutlookRecurrence(QStringLiteral("W. Europe Standard Time"), rule,
                                                                 c.start.date().toString(Qt::ISODate));
        // The index is not compared here, because weekly and absolute patterns may carry one that
        // their rule does not hold. The next test compares it for relative patterns, where it has
        // a meaning.
        EXPECT_EQ(back.pattern->type, recurrence.pattern->type) << c.what;
        EXPECT_EQ(back.pattern->daysOfWeek, recurrence.pattern->daysOfWeek) << c.what;
        EXPECT_EQ(back.range->type, recurrence.range->type) << c.what;
        // Numbered ranges have no end date to compare; their count is part of the rule checked
        // below.
        if (recurrence.range->type == QLatin1String("endDate")) {
            EXPECT_EQ(back.range->endDate, recurrence.range->endDate) << c.what;
        }
        EXPECT_EQ(outlookRecurrenceToRule(back), rule) << c.what;
    }
}

// The expected dates are not written out. They come from a plain day count that knows nothing of
// RRULE, so a mistake in the conversion cannot repeat itself in the expectation.
TEST(OutlookRecurrence, EveryIndexOfARelativePatternHasItsOccurrences)
{
    // Each index of Graph's relative patterns, one weekday or several, expanded by libical:
    // a rule that asked for the ordinal twice (BYDAY=2MO;BYSETPOS=2) would have none.
    struct Index {
        const char *name;
        int ordinal; // -1: the last
    };
    const Index indexes[] = {{"first", 1}, {"second", 2}, {"third", 3}, {"fourth", 4}, {"last", -1}};
    // Walks the month from its first day for a positive ordinal, or backwards from its last day
    // for -1, and returns the day on which enough matches were seen. For the second Monday of
    // January 2025 it passes the 6th and returns the 13th; for the last Monday of March 2025 it
    // starts on the 31st and returns at once.
    const auto nthOfMonth = [](QDate date, int ordinal, const std::function<bool(QDate)> &counts) {
        QDate probe = ordinal > 0 ? QDate(date.year(), date.month(), 1) : QDate(date.year(), date.month(), date.daysInMonth());
        int seen = 0;
        for (; probe.month() == date.month(); probe = probe.addDays(ordinal > 0 ? 1 : -1)) {
            if (counts(probe) && ++seen == std::abs(ordinal))
                return probe;
        }
        // The month ran out of matches. An invalid date equals no real occurrence, so the
        // comparison fails instead of passing by accident.
        return QDate();
    };
    const auto isMonday = [](QDate day) { return day.dayOfWeek() == 1; };
    // Qt counts Monday as 1 and Sunday as 7, so up to 5 means Monday to Friday.
    const auto isWeekday = [](QDate day) { return day.dayOfWeek() <= 5; };
    for (const Index &index : indexes) {
        const QString name = QString::fromLatin1(index.name);
        // 1 January 2025 is a Wednesday. It is the first weekday of its month, so that series
        // begins on the start itself, while the Monday series must begin later.
        const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::LocalTime);
        // None of these patterns has a range, so their rules never end and the limit of six given
        // to icalExpansion cuts them off.
        const struct {
            QString pattern;
            std::function<bool(QDate)> counts;
            bool yearly;
        } cases[] = {
            {QStringLiteral(R"({"pattern":{"type":"relativeMonthly","interval":1,"daysOfWeek":["monday"],"index":"%1"}})")
                 .arg(name), isMonday, false},
            {QStringLiteral(R"({"pattern":{"type":"relativeMonthly","interval":1,"daysOfWeek":["monday","tuesday",)"
                            R"("wednesday","thursday","friday"],"index":"%1"}})").arg(name), isWeekday, false},
            {QStringLiteral(R"({"pattern":{"type":"relativeYearly","interval":1,"month":3,"daysOfWeek":["monday"],"index":"%1"}})")
                 .arg(name), isMonday, true},
        };
        for (const auto &c : cases) {
            const RecurrenceRule rule = outlookRecurrenceToRule(patterned(c.pattern.toUtf8().constData()));
            const std::string what = c.pattern.toStdString() + " as " + rule.toString().toStdString();
            const QStringList occurrences = icalExpansion(rule.toString(), start, 6);
            // This has to stop the test: with no occurrences the loop below would check nothing
            // and pass.
            ASSERT_EQ(occurrences.size(), 6) << what;
            QDate previous;
            for (const QString &occurrence : occurrences) {
                const QDate date = QDate::fromString(occurrence.left(10), Qt::ISODate);
                EXPECT_EQ(date, nthOfMonth(date, index.ordinal, c.counts)) << what << ": " << occurrence.toStdString();
                if (c.yearly) {
                    EXPECT_EQ(date.month(), 3) << what;
                    // The first occurrence has no predecessor, hence the validity test. From then
                    // on each year must follow the one before, so a skipped year is caught even if
                    // its neighbours are right.
                    EXPECT_TRUE(!previous.isValid() || date.year() == previous.year() + 1) << what;
                } else {
                    // addMonths shortens the day where needed, so 31 January leads to 28 February
                    // and the comparison of months holds for late days too.
                    EXPECT_TRUE(!previous.isValid() || previous.addMonths(1).month() == date.month()) << what;
                }
                previous = date;
            }
            // Saved back to Graph, the series keeps its index.
            const PatternedRecurrence back = ruleToOutlookRecurrence(QStringLiteral("Europe/Berlin"), rule, QStringLiteral("2025-01-01"));
            EXPECT_EQ(back.pattern->index, name) << what;
        }
    }
}

// Starts from rules written by hand, including forms that outlookRecurrenceToRule is not shown to
// produce in the tests above. The ordinal may stand in BYSETPOS=2 or in 2MO; both must be named
// "second".
TEST(OutlookRecurrence, BackConversionNamesIndexesAndRanges)
{
    const auto toOutlook = [](const char *line) {
        return ruleToOutlookRecurrence(QStringLiteral("Europe/Berlin"), RecurrenceRule::fromString(QLatin1String(line)),
                                       QStringLiteral("2025-09-01"));
    };
    PatternedRecurrence p = toOutlook("RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2");
    EXPECT_EQ(p.pattern->type, QStringLiteral("relativeMonthly"));
    EXPECT_EQ(p.pattern->index, QStringLiteral("second"));
    p = toOutlook("RRULE:FREQ=MONTHLY;BYDAY=MO");
    EXPECT_EQ(p.pattern->index, QStringLiteral("first"));
    p = toOutlook("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2MO");
    EXPECT_EQ(p.pattern->type, QStringLiteral("relativeYearly"));
    EXPECT_EQ(p.pattern->index, QStringLiteral("second"));
    EXPECT_EQ(p.pattern->month, 3);
    p = toOutlook("RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15");
    EXPECT_EQ(p.pattern->type, QStringLiteral("absoluteYearly"));
    EXPECT_EQ(p.pattern->dayOfMonth, 15);
    // The year day is turned into a month and a day: January and February have 31 + 28 = 59 days
    // in a common year, so day 60 is 1 March.
    p = toOutlook("RRULE:FREQ=YEARLY;BYYEARDAY=60");
    EXPECT_EQ(p.pattern->month, 3);
    EXPECT_EQ(p.pattern->dayOfMonth, 1);
    // A rule with both an end and a count (libical's text reader refuses that pair).
    RecurrenceRule both = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20241231T225959Z"));
    // With both limits set the end date decides the range type, yet the count is still carried
    // over. The rule has no interval, which a pattern states as 1. The UNTIL of 22:59:59Z is the
    // last second of 31 December in Berlin, so that is the end date, even though it lies before
    // the start date given.
    both.count = 4;
    p = ruleToOutlookRecurrence(QStringLiteral("Europe/Berlin"), both, QStringLiteral("2025-09-01"));
    EXPECT_EQ(p.pattern->interval, 1);
    EXPECT_EQ(p.range->type, QStringLiteral("endDate"));
    EXPECT_EQ(p.range->endDate, QStringLiteral("2024-12-31"));
    EXPECT_EQ(p.range->numberOfOccurrences, 4);
    EXPECT_EQ(p.range->recurrenceTimeZone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(p.range->startDate, QStringLiteral("2025-09-01"));
    EXPECT_EQ(toOutlook("RRULE:FREQ=WEEKLY;COUNT=2").range->type, QStringLiteral("numbered"));
    EXPECT_EQ(toOutlook("RRULE:FREQ=WEEKLY").range->type, QStringLiteral("noEnd"));
    // There is no index name for a fifth occurrence, so the field stays empty and no neighbouring
    // name is used in its place.
    EXPECT_EQ(toOutlook("RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=5").pattern->index, std::nullopt);
}

// Misspelt names must raise RecurrenceError, as a dropped weekday would quietly change the series.
// The patterns here lack interval and range; the case that must not throw lacks them too, so it is
// the names that cause the failures.
TEST(OutlookRecurrence, UnknownNamesFail)
{
    EXPECT_THROW(outlookRecurrenceToRule(patterned(R"({"pattern":{"type":"weekly","daysOfWeek":["funday"]}})")), RecurrenceError);
    EXPECT_THROW(outlookRecurrenceToRule(patterned(R"({"pattern":{"type":"weekly","firstDayOfWeek":"someday"}})")), RecurrenceError);
    EXPECT_THROW(outlookRecurrenceToRule(patterned(R"({"pattern":{"type":"relativeMonthly","daysOfWeek":["monday"],"index":"fifth"}})")),
                 RecurrenceError);
    // An index on a pattern that does not use it is not read.
    EXPECT_NO_THROW(outlookRecurrenceToRule(patterned(R"({"pattern":{"type":"weekly","daysOfWeek":["monday"],"index":"fifth"}})")));
    // An unknown pattern type is treated differently from an unknown name: it does not throw but
    // yields a daily rule without an interval.
    const RecurrenceRule none = outlookRecurrenceToRule(patterned(R"({"pattern":{"type":"hourly"}})"));
    EXPECT_EQ(none.frequency, RecurrenceFrequency::daily);
    EXPECT_EQ(none.interval, std::nullopt);
}

// The ordinal depends on the day of the month alone: days 1 to 7 are the first of their weekday
// and 29 to 31 the fifth, so the 15th is (15 - 1) / 7 + 1 = 3. Negative year days count back from
// 31 December, and without a year the result falls in 2025.
TEST(RecurrenceHelpers, OrdinalsAndYearDays)
{
    EXPECT_EQ(weekdayOrdinalInMonth(QDate(2024, 1, 15)), 3);
    for (int day : {29, 30, 31})
        EXPECT_EQ(weekdayOrdinalInMonth(QDate(2025, 10, day)), 5) << day;
    EXPECT_EQ(weekdayOrdinalInMonth(QDate(2025, 10, 1)), 1);
    EXPECT_EQ(yearDayToMonthDay(-1), QDate(2025, 12, 31));
    EXPECT_EQ(yearDayToMonthDay(60), QDate(2025, 3, 1));
    EXPECT_EQ(yearDayToMonthDay(-1, 2024), QDate(2024, 12, 31));
}

// reanchorRule takes the occurrence's old date and then its new one, and rewrites only the parts
// that the rule already has.
TEST(RecurrenceHelpers, ReanchoringFollowsTheMovedOccurrence)
{
    // 9 September 2025 is the second Tuesday and the 24th the fourth Wednesday, so 2TU becomes
    // 4WE. That Wednesday is also the last of its month, but the ordinal stays counted from the
    // front.
    const RecurrenceRule monthly = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=2TU"));
    const RecurrenceRule moved = reanchorRule(monthly, QDate(2025, 9, 9), QDate(2025, 9, 24));
    EXPECT_EQ(moved.toString(), QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=4WE"));
    // Every date part moves along: 2 April 2025 is day 2 of month 4 and lies in ISO week 14. A
    // part left behind would contradict the others and the rule would match no day.
    const RecurrenceRule yearly = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15;BYWEEKNO=11"));
    EXPECT_EQ(reanchorRule(yearly, QDate(2025, 3, 15), QDate(2025, 4, 2)).toString(),
              QStringLiteral("RRULE:FREQ=YEARLY;BYMONTHDAY=2;BYWEEKNO=14;BYMONTH=4"));
    // The moved Monday becomes a Tuesday, while Friday is not the moved day and stays.
    const RecurrenceRule weekly = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,FR"));
    EXPECT_EQ(reanchorRule(weekly, QDate(2025, 9, 15), QDate(2025, 9, 16)).toString(),
              QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=TU,FR"));
}

TEST(OutlookRecurrence, EventRuleLineCarriesUtcUntil)
{
    // The end date lies after the clocks go back on 26 October 2025, so the day ends at 22:59:59Z.
    // The pattern gives neither interval nor first day of the week, and the line has neither
    // INTERVAL nor WKST.
    EventEntity event;
    event.calendarType = CalendarEntityType::microsoft;
    event.msEvent = OutlookEventEntity();
    event.msEvent->recurrence = patterned(R"({"pattern":{"type":"weekly","daysOfWeek":["tuesday"]},"range":{"type":"endDate","endDate":"2025-10-30"}})");
    EXPECT_EQ(recurrenceRuleLine(event), QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20251030T225959Z;BYDAY=TU"));
    EXPECT_EQ(recurrenceRule(event)->byWeekDays.size(), 1);
}
