/*
 * Checks the presets and captions of a repeat chooser and a reminder chooser against tables of
 * expected English texts. A start and a preset give a rule and a caption, and the way back from a
 * rule and a start to its preset is tested too. Rules that match no preset are put into words from
 * their parts, and reminder minutes are turned into captions. Where a text depends on the
 * machine's zone, the check runs while a LocalZone is held.
 */
#include "app/core/time/recurrence_options.h"

#include "tests/core/time/qt_printers.h"
#include "tests/support/local_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

using O = RecurrenceOptionType;

// Without a zone argument QDateTime takes Qt::LocalTime, so the date and hour read back as written
// here whichever zone the process runs in. The weekday and day of the month behind the expected
// rules therefore don't depend on the machine.
QDateTime local(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

QDateTime berlin(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Berlin"));
}

// Folds a missing rule into the text "none", so that doesNotRepeat and custom fit the same table
// column as the other presets. The text is the bare rule value, without the RRULE: prefix that
// toString() writes.
QString ruleOf(O option, const QDateTime &start)
{
    const std::optional<RecurrenceRule> rule = recurrenceRuleForOption(option, start);
    return rule ? rule->toRuleValue() : QStringLiteral("none");
}

} // namespace

// Each preset's rule and caption for starts that stress the weekday, the n-th weekday and
// the day of the month; the caption comes from the same rule, so both are checked together.
TEST(RecurrenceOptions, EveryPresetMakesTheRuleAndCaptionOfItsStart)
{
    struct Row {
        const char *name;
        QDateTime start;
        O option;
        const char *rule;
        const char *label;
    };
    // The n-th weekday follows from the day of the month alone: for the 15th, (15 - 1) / 7 + 1 = 3
    // in integer division, and for the 29th to 31st it is 5.
    const QDateTime monday = local(2025, 9, 15);   // the 3rd Monday
    const QDateTime saturday = local(2025, 9, 20); // the 3rd Saturday
    const QDateTime fifthFriday = local(2025, 10, 31);
    const QDateTime fifthWednesday = local(2025, 10, 29);
    const QDateTime leapDay = local(2024, 2, 29); // the 5th Thursday
    const QDateTime firstTuesday = local(2025, 4, 1);
    // Europe/Berlin jumps from 02:00 to 03:00 on Sunday 30 March 2025, the month's 5th Sunday.
    const QDateTime afterSpringChange = berlin(2025, 3, 30, 3, 30);
    // ...and falls back on Sunday 26 October 2025, the 4th Sunday.
    const QDateTime inRepeatedHour = berlin(2025, 10, 26, 2, 30);
    // The weekdays preset depends on the start: Monday to Friday for a start on a working day,
    // SA,SU for one on a weekend. In the autumn rows 02:30 happens twice on 26 October, but both
    // readings share the date, so the 4th Sunday and the 26th hold for either.
    const Row rows[] = {
        {"monday", monday, O::doesNotRepeat, "none", "Does not repeat"},
        {"monday", monday, O::daily, "FREQ=DAILY", "Every day"},
        {"monday", monday, O::weeklyByWeekDay, "FREQ=WEEKLY;BYDAY=MO", "Every week on Monday"},
        {"monday", monday, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=3MO", "Every month on the 3rd Monday"},
        {"monday", monday, O::monthlyByMonthDay, "FREQ=MONTHLY;BYMONTHDAY=15", "Every month on the 15th"},
        {"monday", monday, O::annualy, "FREQ=YEARLY;BYMONTHDAY=15;BYMONTH=9", "Annualy on Sep 15"},
        {"monday", monday, O::weekdays, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "Every weekday (Monday to Friday)"},
        {"monday", monday, O::custom, "none", "Custom..."},
        {"saturday", saturday, O::weeklyByWeekDay, "FREQ=WEEKLY;BYDAY=SA", "Every week on Saturday"},
        {"saturday", saturday, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=3SA", "Every month on the 3rd Saturday"},
        {"saturday", saturday, O::weekdays, "FREQ=WEEKLY;BYDAY=SA,SU", "Every weekend (Saturday to Sunday)"},
        {"31st", fifthFriday, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=5FR", "Every month on the 5th Friday"},
        {"31st", fifthFriday, O::monthlyByMonthDay, "FREQ=MONTHLY;BYMONTHDAY=31", "Every month on the 31st"},
        {"29th", fifthWednesday, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=5WE", "Every month on the 5th Wednesday"},
        {"1st", firstTuesday, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=1TU", "Every month on the 1st Tuesday"},
        {"1st", firstTuesday, O::monthlyByMonthDay, "FREQ=MONTHLY;BYMONTHDAY=1", "Every month on the 1st"},
        {"29 Feb", leapDay, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=5TH", "Every month on the 5th Thursday"},
        {"29 Feb", leapDay, O::annualy, "FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2", "Annualy on Feb 29"},
        {"29 Feb", leapDay, O::weekdays, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "Every weekday (Monday to Friday)"},
        {"spring change", afterSpringChange, O::weeklyByWeekDay, "FREQ=WEEKLY;BYDAY=SU", "Every week on Sunday"},
        {"spring change", afterSpringChange, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=5SU", "Every month on the 5th Sunday"},
        {"spring change", afterSpringChange, O::annualy, "FREQ=YEARLY;BYMONTHDAY=30;BYMONTH=3", "Annualy on Mar 30"},
        {"spring change", afterSpringChange, O::weekdays, "FREQ=WEEKLY;BYDAY=SA,SU", "Every weekend (Saturday to Sunday)"},
        {"autumn change", inRepeatedHour, O::monthlyByWeekDay, "FREQ=MONTHLY;BYDAY=4SU", "Every month on the 4th Sunday"},
        {"autumn change", inRepeatedHour, O::monthlyByMonthDay, "FREQ=MONTHLY;BYMONTHDAY=26", "Every month on the 26th"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(int(row.option)));
        EXPECT_EQ(ruleOf(row.option, row.start), QString::fromUtf8(row.rule));
        EXPECT_EQ(recurrenceOptionLabel(row.option, row.start), QString::fromUtf8(row.label));
    }
}

// The day of a rule is the start's own calendar day as the caller gives it: one instant
// read in UTC is a Saturday, read in Berlin already a Sunday.
TEST(RecurrenceOptions, TheDayComesFromTheStartAsGiven)
{
    // Berlin is still at +01:00 at this instant, as its clocks change at 01:00 UTC on the 30th:
    // 23:30 UTC on the 29th is 00:30 on the 30th there. The rule must come from the value's own
    // date, not from a conversion to UTC or to the machine's zone.
    const QDateTime utc(QDate(2025, 3, 29), QTime(23, 30), Qt::UTC);
    const QDateTime sameInstantInBerlin = utc.toTimeZone(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(ruleOf(O::weeklyByWeekDay, utc), QStringLiteral("FREQ=WEEKLY;BYDAY=SA"));
    EXPECT_EQ(ruleOf(O::weeklyByWeekDay, sameInstantInBerlin), QStringLiteral("FREQ=WEEKLY;BYDAY=SU"));
    EXPECT_EQ(ruleOf(O::monthlyByMonthDay, sameInstantInBerlin), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=30"));
}

// The ordinal counts seven-day blocks from the 1st, whatever weekday the month begins with: days 1
// to 7 give 1, day 8 gives 2, day 28 gives 4 and day 29 gives 5.
TEST(RecurrenceOptions, WeekdayOrdinalCountsWeeksFromTheFirstOfTheMonth)
{
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(weekdayOrdinalInMonth(QDate(2025, 10, day)), (day - 1) / 7 + 1) << day;
    EXPECT_EQ(weekdayOrdinalInMonth(QDate(2024, 2, 29)), 5);
    EXPECT_EQ(weekdayOrdinalInMonth(QDate(2025, 2, 28)), 4);
}

// Goes the other way round: the rule made for a preset and a start must be recognised as that
// preset for the same start. A rule that equals none of them falls back to doesNotRepeat although
// it does repeat, so this answer alone doesn't tell a custom rule from no rule.
TEST(RecurrenceOptions, ARuleIsThePresetItEqualsForTheStartElseDoesNotRepeat)
{
    const QDateTime saturday = local(2025, 9, 20);
    for (O option : kRecurrenceOptionTypes) {
        // The custom preset has no rule of its own, so an empty optional goes in and can't be told
        // from doesNotRepeat on the way back.
        const O expected = option == O::custom ? O::doesNotRepeat : option;
        EXPECT_EQ(currentRecurrenceOption(recurrenceRuleForOption(option, saturday), saturday), expected)
            << int(option);
    }
    // Readable rules that come close to a preset of 20 September but must not be taken for one;
    // -1SA, for instance, names the 27th that month, while the preset has 3SA.
    const struct {
        const char *rule;
        const char *why;
    } others[] = {
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SA", "another interval"},
        {"FREQ=DAILY;COUNT=3", "a count"},
        {"FREQ=DAILY;UNTIL=20251231", "an end date"},
        {"FREQ=WEEKLY;BYDAY=SA,SU,MO", "other days"},
        {"FREQ=MONTHLY;BYDAY=-1SA", "the last weekday"},
        {"FREQ=WEEKLY;BYDAY=FR", "the preset of another start"},
    };
    for (const auto &other : others)
        EXPECT_EQ(currentRecurrenceOption(RecurrenceRule::fromString(QString::fromUtf8(other.rule)), saturday),
                  O::doesNotRepeat)
            << other.why;
    EXPECT_EQ(currentRecurrenceOption(std::nullopt, saturday), O::doesNotRepeat);
}

// The label is chosen in steps: "Repeat" while there is no rule or the flag is false, then the
// preset's caption if the rule equals a preset for this start, and the rule's own words otherwise.
// The start matters because the match is made against it.
TEST(RecurrenceOptions, TheRepeatChooserReadsRepeatUntilItHasARuleAndItsTexts)
{
    const QDateTime monday = local(2025, 9, 15);
    const auto rule = [](const char *text) { return RecurrenceRule::fromString(QString::fromUtf8(text)); };
    EXPECT_EQ(repeatChooserLabel(std::nullopt, true, monday), QStringLiteral("Repeat"));
    EXPECT_EQ(repeatChooserLabel(rule("FREQ=DAILY"), false, monday), QStringLiteral("Repeat"));
    EXPECT_EQ(repeatChooserLabel(rule("FREQ=DAILY"), true, monday), QStringLiteral("Every day"));
    EXPECT_EQ(repeatChooserLabel(recurrenceRuleForOption(O::annualy, monday), true, monday),
              QStringLiteral("Annualy on Sep 15"));
    EXPECT_EQ(repeatChooserLabel(recurrenceRuleForOption(O::weekdays, monday), true, monday),
              QStringLiteral("Every weekday (Monday to Friday)"));
    // A rule made in the custom dialog: its own words.
    EXPECT_EQ(repeatChooserLabel(rule("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO"), true, monday),
              QStringLiteral("Every 2 weeks on Monday"));
    // The annualy preset of an earlier start is no preset any more once the start moved.
    EXPECT_EQ(repeatChooserLabel(recurrenceRuleForOption(O::annualy, monday), true, local(2025, 9, 16)),
              QStringLiteral("Every year on September 15"));
}

// The words come from the rule alone, with no start given. Listed days and months come out in
// calendar order, not in the order of the rule: WE,MO reads Monday and Wednesday, and
// BYMONTHDAY=15,1 reads 1st and 15th.
TEST(RecurrenceOptions, RuleTextPutsTheRuleIntoWords)
{
    // "Every weekday" stands for Monday to Friday at interval 1; with INTERVAL=2 the five days are
    // spelled out. The 12th beside the 22nd pins the ordinal endings, where the last digit alone
    // would mislead.
    const struct {
        const char *rule;
        const char *text;
    } rows[] = {
        {"FREQ=DAILY", "Every day"},
        {"FREQ=DAILY;INTERVAL=3", "Every 3 days"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=WE,MO", "Every 2 weeks on Monday and Wednesday"},
        {"FREQ=WEEKLY;BYDAY=MO,WE,FR", "Every week on Monday, Wednesday and Friday"},
        {"FREQ=WEEKLY;BYDAY=FR,TH,WE,TU,MO", "Every weekday"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR", "Every 2 weeks on Monday, Tuesday, Wednesday, Thursday and Friday"},
        {"FREQ=WEEKLY;BYDAY=SA,SU", "Every week on Saturday and Sunday"},
        {"FREQ=WEEKLY", "Every week"},
        {"FREQ=MONTHLY;BYDAY=-1FR", "Every month on the last Friday"},
        {"FREQ=MONTHLY;BYDAY=-2FR", "Every month on the 2nd last Friday"},
        {"FREQ=MONTHLY;BYMONTHDAY=15,1", "Every month on the 1st and 15th"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", "Every month on the last day"},
        {"FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=21", "Every 2 months on the 21st"},
        {"FREQ=MONTHLY;BYMONTHDAY=12", "Every month on the 12th"},
        {"FREQ=MONTHLY;BYMONTHDAY=22", "Every month on the 22nd"},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=5", "Every year on March 5"},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "Every year on the 2nd Sunday of March"},
        {"FREQ=YEARLY;BYMONTH=6,1", "Every year in January and June"},
        {"FREQ=HOURLY;INTERVAL=6", "Every 6 hours"},
        {"FREQ=DAILY;COUNT=1", "Every day, once"},
        {"FREQ=DAILY;COUNT=5", "Every day, 5 times"},
        {"FREQ=WEEKLY;BYDAY=FR;UNTIL=20260305", "Every week on Friday, until Mar 5, 2026"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(recurrenceRuleText(RecurrenceRule::fromString(QString::fromUtf8(row.rule))), QString::fromUtf8(row.text))
            << row.rule;
}

// An end instant in UTC names the local day it falls on.
TEST(RecurrenceOptions, RuleTextShowsAnEndInstantOnItsLocalDay)
{
    // The rule is read once, before a zone is set, and shown under two zones, so the local day has
    // to be worked out when the text is made. 23:30 UTC on 4 March is 00:30 on 5 March in Berlin.
    const RecurrenceRule rule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;UNTIL=20260304T233000Z"));
    {
        const test::LocalZone zone("UTC");
        EXPECT_EQ(recurrenceRuleText(rule), QStringLiteral("Every day, until Mar 4, 2026"));
    }
    const test::LocalZone zone("Europe/Berlin");
    EXPECT_EQ(recurrenceRuleText(rule), QStringLiteral("Every day, until Mar 5, 2026"));
}

// A stored value is a number of minutes before the start; negative values lie after it, except -1
// and -2, which stand for custom and none. For an all-day item the count runs back from midnight
// of the event's day: 61 minutes gives the day before at 24:00 - 1:01 = 22:59.
TEST(ReminderOptions, StoredRemindersReadAsTheirOffsetForTimedAndAllDayItems)
{
    const TimeOfDayStyle us{QLocale(QLocale::English, QLocale::UnitedStates), false};
    const TimeOfDayStyle h24{QLocale(QLocale::English, QLocale::UnitedStates), true};
    // All-day values round up to whole days and then show the time left over: 2000 minutes is 2
    // days before at 2880 - 2000 = 880 minutes past midnight, 14:40. Seven days read as a week, so
    // 9360 minutes, six and a half days, becomes 1 week before at 10080 - 9360 = 720 minutes,
    // 12:00. An exact multiple of 1440 leaves 0 and reads midnight.
    const struct {
        qint64 minutes;
        const char *timed;
        const char *allDay;
        const char *allDay24;
    } rows[] = {
        {-2, "None", "None", "None"},
        {-1, "Custom...", "Custom...", "Custom..."},
        {0, "At the start of event", "At the start of event", "At the start of event"},
        {1, "1 minute before", "1 day before at 11:59 PM", "1 day before at 23:59"},
        {5, "5 minutes before", "1 day before at 11:55 PM", "1 day before at 23:55"},
        {60, "1 hour before", "1 day before at 11:00 PM", "1 day before at 23:00"},
        {61, "1 hour 1 minute before", "1 day before at 10:59 PM", "1 day before at 22:59"},
        {90, "1 hour 30 minutes before", "1 day before at 10:30 PM", "1 day before at 22:30"},
        {780, "13 hours before", "1 day before at 11:00 AM", "1 day before at 11:00"},
        {900, "15 hours before", "1 day before at 9:00 AM", "1 day before at 09:00"},
        {1440, "24 hours before", "1 day before at midnight", "1 day before at midnight"},
        {2880, "48 hours before", "2 day before at midnight", "2 day before at midnight"},
        {2000, "33 hours 20 minutes before", "2 day before at 2:40 PM", "2 day before at 14:40"},
        {9360, "156 hours before", "1 week before at 12:00 PM", "1 week before at 12:00"},
        {10080, "168 hours before", "1 week before at midnight", "1 week before at midnight"},
        {20160, "336 hours before", "2 week before at midnight", "2 week before at midnight"},
        {-540, "9 hours after", "On day of event at 9:00 AM", "On day of event at 09:00"},
        {-1439, "23 hours 59 minutes after", "On day of event at 11:59 PM", "On day of event at 23:59"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(reminderOptionLabel(false, row.minutes, us), QString::fromUtf8(row.timed));
        EXPECT_EQ(reminderOptionLabel(true, row.minutes, us), QString::fromUtf8(row.allDay));
        EXPECT_EQ(reminderOptionLabel(true, row.minutes, h24), QString::fromUtf8(row.allDay24));
    }
}

// The test process runs in the C locale, whose short time would carry seconds.
TEST(ReminderOptions, WithoutAStyleTimesReadAsEnglishHoursAndMinutes)
{
    EXPECT_EQ(formatTimeOfDayLabel(QTime(9, 0)), QStringLiteral("9:00 AM"));
    EXPECT_EQ(formatTimeOfDayLabel(QTime(23, 30)), QStringLiteral("11:30 PM"));
    EXPECT_EQ(reminderOptionLabel(true, 60), QStringLiteral("1 day before at 11:00 PM"));
}

TEST(ReminderOptions, PresetsCarryTheirMinutesAndCaptions)
{
    const TimeOfDayStyle us{QLocale(QLocale::English, QLocale::UnitedStates), false};
    using R = ReminderOptionType;
    // none and custom have a caption but no minutes, so an empty optional sets them apart from
    // atTheStart, whose 0 is a real offset.
    const struct {
        R option;
        std::optional<int> minutes;
        const char *timed;
        const char *allDay;
    } rows[] = {
        {R::none, std::nullopt, "None", "None"},
        {R::atTheStart, 0, "At the start of event", "At the start of event"},
        {R::fiveMinutesBefore, 5, "5 minutes before", "1 day before at 11:55 PM"},
        {R::tenMinutesBefore, 10, "10 minutes before", "1 day before at 11:50 PM"},
        {R::thirtyMinutesBefore, 30, "30 minutes before", "1 day before at 11:30 PM"},
        {R::hourBefore, 60, "1 hour before", "1 day before at 11:00 PM"},
        {R::thirteenHourBefore, 780, "13 hours before", "1 day before at 11:00 AM"},
        {R::dayBefore, 1440, "24 hours before", "1 day before at midnight"},
        {R::custom, std::nullopt, "Custom...", "Custom..."},
    };
    // Must stop the test on a mismatch, because the loop uses one index for both lists and could
    // otherwise read past the shorter one.
    ASSERT_EQ(std::size(rows), kReminderOptionTypes.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &row = rows[i];
        SCOPED_TRACE(int(row.option));
        EXPECT_EQ(kReminderOptionTypes[i], row.option) << "list order";
        EXPECT_EQ(reminderOptionMinutes(row.option), row.minutes);
        EXPECT_EQ(reminderOptionLabelOf(row.option, false, us), QString::fromUtf8(row.timed));
        EXPECT_EQ(reminderOptionLabelOf(row.option, true, us), QString::fromUtf8(row.allDay));
    }
}

// Day and time are read in the machine's zone, not in the zone of the value passed in: 23:30 UTC
// on Wednesday 17 September is 01:30 on Thursday the 18th in Berlin, at +02:00 in summer.
TEST(DayAndTimeLabels, ShowTheLocalDayAndTime)
{
    const QDateTime utc(QDate(2025, 9, 17), QTime(23, 30), Qt::UTC);
    {
        const test::LocalZone zone("UTC");
        EXPECT_EQ(formatDayLabel(utc), QStringLiteral("Wed, Sep 17"));
        EXPECT_EQ(formatTimeLabel(utc), QStringLiteral("11:30 PM"));
    }
    // These values are local already, so they read as written in the zone in force; midnight shows
    // as 12:00 AM on the 12-hour clock.
    EXPECT_EQ(formatTimeLabel(local(2025, 9, 17, 9, 5)), QStringLiteral("9:05 AM"));
    EXPECT_EQ(formatTimeLabel(local(2025, 9, 17, 0, 0)), QStringLiteral("12:00 AM"));
    EXPECT_EQ(formatDayLabel(local(2031, 1, 2)), QStringLiteral("Thu, Jan 2")) << "no year";
    const test::LocalZone zone("Europe/Berlin");
    EXPECT_EQ(formatDayLabel(utc), QStringLiteral("Thu, Sep 18"));
    EXPECT_EQ(formatTimeLabel(utc), QStringLiteral("1:30 AM"));
}
